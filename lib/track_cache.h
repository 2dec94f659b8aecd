// The last revolutions the sector decoder worked on, kept with what it learned from
// them: the track twice in a row, its sync ends with the header behind each, and the
// sectors already decoded. A track is looked up by its bytes (compared in full), so a
// track rewritten in between, or another one, is never served from an old entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk.h"
#include "sector.h"
#include "sector_blocks.h"
#include "sector_walk.h"

// What one decode of a sector left behind: its result, the record bytes it wrote
// (the first `written`), and the checksum mismatches it met, to be printed again.
struct DecodedSector {
    uint8_t result = 0;
    int written = 0;
    uint8_t record[SECTOR_RECORD_SIZE];  // only the first `written` bytes are set
    bool header_mismatch = false;
    uint8_t header_computed = 0;
    uint8_t header_stored = 0;
    bool data_mismatch = false;
    uint8_t data_computed = 0;
    uint8_t data_stored = 0;
};

// Sectors 0..MEMO_SECTORS-1 are remembered; others are decoded at every call.
constexpr int MEMO_SECTORS = MAX_TRACK_SECTORS;
constexpr int DOUBLED_SIZE = 2 * RAW_TRACK_SIZE;

struct CachedTrack {
    uint8_t bytes[DOUBLED_SIZE];
    size_t length = 0;  // of one copy; 0 while nothing is cached
    // The sync marks of both copies, found by the decoder when the entry is (re)filled.
    TrackMarks marks;
};
static_assert(MAX_SYNC_ENDS >= DOUBLED_SIZE / 2, "a doubled track's sync ends fit its marks");

// The entry holding the `length` bytes at `start` (1..8192) twice in a row. `fresh`
// is set when it was filled just now: then its analysis is empty and the caller
// fills it. Two entries are kept, the least recently used refilled:
// the comparison of two disks decodes the same sector of two tracks in turn.
CachedTrack& cached_track(const uint8_t* start, size_t length, bool& fresh);

// The decoded sectors of one revolution for one track number and disk ID. One is
// kept for every slot of two disks; each holds a copy of its revolution's bytes.
struct TrackMemo {
    const uint8_t* start = nullptr;  // where the revolution was found; a lookup hint
    size_t length = 0;
    int track = -1;
    uint8_t id[2] = {};
    uint8_t bytes[RAW_TRACK_SIZE];
    bool valid[MEMO_SECTORS] = {};
    DecodedSector sectors[MEMO_SECTORS];
};

// The memo of the `length` bytes at `start` (1..8192) for `track` and `id`: the one
// found there before when its copy still equals them byte for byte, else one that
// starts empty.
TrackMemo& track_memo(const uint8_t* start, size_t length, int track, const uint8_t* id);

// The remembered decode of `sector`, or nullptr; remember_sector stores one.
const DecodedSector* recall_sector(const TrackMemo& memo, int sector);
void remember_sector(TrackMemo& memo, int sector, const DecodedSector& decoded);
