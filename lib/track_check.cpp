#include "track_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk.h"
#include "gcr_code.h"
#include "sector.h"
#include "settings.h"

// Trimming a good byte is a caller's error that would silently destroy data: the
// checks on it stay active in every build type.
#undef NDEBUG
#include <cassert>

namespace {

// A slot is formatted once this many consecutive positions hold legal GCR.
constexpr int FORMATTED_GOOD_RUN = 16;

// A byte looks like sync when its seven low bits are all 1 (0x7F or 0xFF).
constexpr uint8_t SYNC_LIKE_MASK = 0x7F;
// A killer track has at most this many bytes among 0..length-2 that do not look
// like sync.
constexpr int KILLER_MARGIN = 3;

// The data bytes 1..255 of a freshly formatted sector hold this value; data byte 0
// (0x4B there) is not looked at.
constexpr uint8_t FORMAT_FILL_BYTE = 0x01;
constexpr int FIRST_FILL_RECORD_BYTE = 2;   // record byte of data byte 1
constexpr int LAST_FILL_RECORD_BYTE = 256;  // record byte of data byte 255

// Longest text of one "[E%dS%d]" or "%d-" entry, with room to spare.
constexpr int ENTRY_TEXT_SIZE = 32;

// The 10-bit word that the bad-GCR test looks at: the predecessor's two low bits,
// then the byte. The three-bit windows run from bits 9-7 (TOP) to bits 2-0 (BOTTOM).
constexpr unsigned TOP_WINDOW = 0x380;
constexpr unsigned BOTTOM_WINDOW = 0x007;
constexpr int WINDOW_COUNT = 8;

// The 10-bit word the trims look at: the predecessor's two low bits (the last byte's
// for position 0), then the byte.
unsigned gcr_word(const uint8_t* data, int length, int position) {
    uint8_t predecessor = position == 0 ? data[length - 1] : data[position - 1];
    return ((predecessor & 0x03u) << 8) | data[position];
}

bool is_bad(const uint8_t* data, int length, int position) {
    return is_bad_gcr(data, static_cast<size_t>(length), static_cast<size_t>(position)) != 0;
}

enum class RunState { none, first, run };

}  // namespace

bool is_empty_sector(const uint8_t* record) {
    for (int i = FIRST_FILL_RECORD_BYTE; i <= LAST_FILL_RECORD_BYTE; i++) {
        if (record[i] != FORMAT_FILL_BYTE) return false;
    }
    return true;
}

namespace {

// How many of the `count` bytes at data look like sync; eight bytes a step. With the
// top bit of each byte cleared, adding 1 carries into the top bit exactly where the
// seven low bits were all 1, and never into the next byte.
int count_sync_like(const uint8_t* data, int count) {
    constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t TOPS = 0x8080808080808080ull;
    int sync_like = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + i, sizeof word);
        // One 0/1 per byte; multiplying by ONES sums them into the top byte.
        const uint64_t flags = (((word & LOW_SEVEN) + ONES) & TOPS) >> 7;
        sync_like += static_cast<int>((flags * ONES) >> 56);
    }
    for (; i < count; i++) {
        if ((data[i] & SYNC_LIKE_MASK) == SYNC_LIKE_MASK) sync_like++;
    }
    return sync_like;
}

}  // namespace

int check_formatted(const uint8_t* slot) {
    // A run of FORMATTED_GOOD_RUN good positions covers at least one whole group of eight
    // starting at a multiple of eight, so only around a group without a bad byte is the
    // run counted byte by byte. Runs do not continue from the last byte to the first.
    constexpr int GROUP = 8;
    static_assert(FORMATTED_GOOD_RUN >= 2 * GROUP - 1 && RAW_TRACK_SIZE % GROUP == 0);
    for (int group = 0; group < RAW_TRACK_SIZE; group += GROUP) {
        const uint8_t predecessor = slot[group == 0 ? RAW_TRACK_SIZE - 1 : group - 1];
        if (any_bad_gcr(slot + group, GROUP, predecessor)) continue;
        int good_run = GROUP;
        for (int p = group - 1; p >= 0 && good_run < FORMATTED_GOOD_RUN; p--, good_run++) {
            if (is_bad(slot, RAW_TRACK_SIZE, p)) break;
        }
        for (int p = group + GROUP; p < RAW_TRACK_SIZE && good_run < FORMATTED_GOOD_RUN;
             p++, good_run++) {
            if (is_bad(slot, RAW_TRACK_SIZE, p)) break;
        }
        if (good_run >= FORMATTED_GOOD_RUN) return 1;
    }
    return 0;
}

uint8_t check_sync_flags(const uint8_t* data, uint8_t density, int length) {
    length = clamp_track_length(length);
    const int sync_like = count_sync_like(data, length - 1);
    if (sync_like == 0) return density | FLAG_NO_SYNC;
    if (sync_like >= length - KILLER_MARGIN) return density | FLAG_KILLER;
    return density;
}

namespace {

// Every sector of the track at halftrack, decoded once: the records, the results and
// how many sectors the track has.
struct TrackSectors {
    uint8_t records[MAX_TRACK_SECTORS][SECTOR_RECORD_SIZE];
    uint8_t results[MAX_TRACK_SECTORS];
    int count;
};

void decode_track_sectors(const uint8_t* data, int length, int halftrack, const uint8_t* id,
                          TrackSectors& track) {
    length = clamp_track_length(length);
    const int number = halftrack / 2;
    track.count = sectors_of_track(number);
    convert_GCR_track(data, data + length, number, id, track.count, track.records, track.results);
}

// Decodes the track and appends one entry to `text` (cleared first) for each sector
// `entry_of` writes one for (it returns false to pass a sector over); returns how many.
template <class EntryOf>
int list_sectors(const uint8_t* data, int length, int halftrack, const uint8_t* id,
                 std::string& text, EntryOf entry_of) {
    text.clear();
    TrackSectors track;
    decode_track_sectors(data, length, halftrack, id, track);
    char entry[ENTRY_TEXT_SIZE];
    int listed = 0;
    for (int sector = 0; sector < track.count; sector++) {
        if (!entry_of(track, sector, entry)) continue;
        listed++;
        text += entry;
    }
    return listed;
}

}  // namespace

int check_errors(const uint8_t* data, int length, int halftrack, const uint8_t* id,
                 std::string& text) {
    return list_sectors(data, length, halftrack, id, text,
                        [](const TrackSectors& track, int sector, char(&entry)[ENTRY_TEXT_SIZE]) {
                            if (track.results[sector] == ERR_OK) return false;
                            std::snprintf(entry, sizeof entry, "[E%dS%d]", track.results[sector],
                                          sector);
                            return true;
                        });
}

int check_empty(const uint8_t* data, int length, int halftrack, const uint8_t* id,
                std::string& text) {
    // The sector list is gathered in `text` itself and the count put in front of it
    // at the end, so that a caller reusing its string causes no allocation here.
    const int empty = list_sectors(
        data, length, halftrack, id, text,
        [](const TrackSectors& track, int sector, char(&entry)[ENTRY_TEXT_SIZE]) {
            if (track.results[sector] != ERR_OK || !is_empty_sector(track.records[sector]))
                return false;
            std::snprintf(entry, sizeof entry, "%d-", sector);
            return true;
        });
    char entry[ENTRY_TEXT_SIZE];
    if (empty == 0) {
        text.clear();
        return 0;
    }
    std::snprintf(entry, sizeof entry, "EMPTY:%d (", empty);
    text.insert(0, entry);
    text += ')';
    return empty;
}

int check_bad_gcr(uint8_t* data, int length) {
    length = clamp_track_length(length);
    // Without a bad byte among those looked at, nothing is counted or rewritten.
    if (length < 2 || !any_bad_gcr(data, static_cast<size_t>(length - 1), data[length - 1]))
        return 0;
    RunState state = RunState::none;
    int previous = 0;
    int count = 0;
    // The last byte is only ever looked at as the neighbour of the one before it.
    for (int i = 0; i < length - 1; i++) {
        const bool bad = is_bad(data, length, i);
        const bool next_bad = is_bad(data, length, i + 1);
        switch (state) {
        case RunState::none:
            if (bad) {
                count++;
                state = fix_gcr >= 3 ? RunState::run : RunState::first;
            }
            break;
        case RunState::first:
            if (bad || next_bad) {
                count++;
                if (fix_gcr >= 2) fix_first_gcr(data, length, previous);
                state = RunState::run;
            } else {
                state = RunState::none;
            }
            break;
        case RunState::run:
            if (bad || next_bad) {
                count++;
                if (fix_gcr >= 1) data[previous] = 0x00;
            } else {
                if (fix_gcr >= 2) fix_last_gcr(data, length, previous);
                state = RunState::none;
            }
            break;
        }
        previous = i;
    }
    return count;
}

void fix_first_gcr(uint8_t* data, int length, int position) {
    assert(is_bad(data, length, position) && "fix_first_gcr needs a bad GCR byte");
    const unsigned word = gcr_word(data, length, position);
    // Each window still holding a 1 bit lets one more bit through: everything after
    // the byte's first run of three 0 bits is cleared.
    uint8_t keep = 0x80;
    unsigned window = TOP_WINDOW;
    for (int w = 0; w < WINDOW_COUNT && (word & window) != 0; w++, window >>= 1) {
        keep = static_cast<uint8_t>(keep | (keep >> 1));
    }
    data[position] &= keep;
}

void fix_last_gcr(uint8_t* data, int length, int position) {
    assert(is_bad(data, length, position) && "fix_last_gcr needs a bad GCR byte");
    const unsigned word = gcr_word(data, length, position);
    // Walking up from the bottom, each window holding a 1 bit keeps one more bit: only
    // the bits below the byte's last run of three 0 bits survive.
    uint8_t keep = 0x00;
    unsigned window = BOTTOM_WINDOW;
    for (int w = 0; w < WINDOW_COUNT && (word & window) != 0; w++, window <<= 1) {
        keep = static_cast<uint8_t>((keep << 1) | 1);
    }
    data[position] &= keep;
}
