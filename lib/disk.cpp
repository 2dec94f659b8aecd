/*
 * Defines the layout tables declared in disk.h, and lookups that check a track number or alignment
 * code before indexing them, giving 0 or "" outside the table.
 */
#include "disk.h"

#include <algorithm>

// Row 5 names no code and reads "", so alignment_name returns "" for it just as for ALIGN_RAW (8).
const char alignments[][20] = {"NONE", "GAP", "SEC0", "SYNC", "BADGCR", "", "AUTO"};

// Tracks 1-17: 21 sectors in zone 3, 18-24: 19 in zone 2, 25-30: 18 in zone 1, 31-42: 17 in zone 0.
const uint8_t sector_map[TRACK_TABLE_SIZE] = {
    0,  21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 19, 19, 19, 19,
    19, 19, 19, 18, 18, 18, 18, 18, 18, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17};

const uint8_t speed_map[TRACK_TABLE_SIZE] = {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                             3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,
                                             1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Indexed by speed zone; revolution_of passes a track's zone entries to find_track_cycle as its
// minimum and maximum capacity.
const uint32_t capacity_min[4] = {6188, 6600, 7072, 7616};
const uint32_t capacity_max[4] = {6313, 6734, 7215, 7770};

int clamp_track_length(int length) { return std::clamp(length, 0, RAW_TRACK_SIZE); }

uint8_t sectors_of_track(int track) {
    return (track >= 0 && track < TRACK_TABLE_SIZE) ? sector_map[track] : 0;
}

uint8_t zone_of_track(int track) {
    return (track >= 0 && track < TRACK_TABLE_SIZE) ? speed_map[track] : 0;
}

const char* alignment_name(uint8_t code) { return code < ALIGNMENT_NAMES ? alignments[code] : ""; }
