// Cutting a raw capture to one revolution, choosing its start, and aligning a disk.
#pragma once

#include <cstdint>
#include <vector>

#include "cycle.h"
#include "disk.h"

// Captures drift in speed; unless told otherwise (cap_min_ignore), revolutions this
// much shorter than the zone's minimum capacity are accepted.
constexpr int CAPACITY_MARGIN = 150;

// Scratch memory of the extraction, owned by the caller and used for one track after
// another: the cycle searches' workspace and the cycle found, twice in a row (any
// rotation of it is then a contiguous run of its length). Results never depend on
// what an earlier extraction left in it.
struct TrackWorkspace {
    CycleWorkspace cycle;
    std::vector<uint8_t> doubled_cycle = std::vector<uint8_t>(2 * RAW_TRACK_SIZE);
};

// Cuts the 8192-byte `capture` to one revolution starting at a defined place and
// writes it to `destination` (at least 8192 bytes), working in `workspace`. Records
// the method used in `alignment`. Returns the length written; 0 for an unformatted
// capture (then nothing is written and `alignment` keeps its value). `track` indexes
// align_map. Prints "!" from the byte-wise search and, with `verbose`, its notes.
int extract_GCR_track(TrackWorkspace& workspace, uint8_t* destination, const uint8_t* capture,
                      uint8_t& alignment, int track, int min_capacity, int max_capacity);

// Runs the extraction in place over every index in range of `disk`, setting lengths
// and `alignment`; prints "\nAligning tracks...\n" and one line per track. Returns 1.
// Makes one workspace for all the tracks.
int align_tracks(DiskImage& disk, AlignmentRecord& alignment);

// Start finders on the cycle twice in a row (`length` bytes each, as in TrackWorkspace).
// They return a position 0..length-1, or NOT_FOUND.
constexpr int NOT_FOUND = -1;
int find_sector0(const uint8_t* buffer, int length, int& count);
int find_sector_gap(const uint8_t* buffer, int length, int& longest);
int find_long_sync(const uint8_t* buffer, int length);
int find_bad_gap(const uint8_t* buffer, int length);
int auto_gap(const uint8_t* buffer, int length);
