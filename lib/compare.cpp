#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "crc.h"
#include "disk.h"
#include "gcr_code.h"
#include "sector.h"
#include "sector_blocks.h"
#include "settings.h"

namespace {

// Beyond this many extra sync bytes or bad-GCR skips the tracks are too different to
// call a match, even when the walk reached an end.
constexpr int MAX_TOLERATED_DIFFERENCES = 255;
// A bad-GCR difference is stepped over together with the byte after it.
constexpr int BAD_GCR_SKIP = 2;

// Verbose dump of a differing sector: rows of characters from each record.
constexpr int DUMP_ROWS = 4;
constexpr int DUMP_ROW_BYTES = 32;
// Control characters are shifted into the printable range for the dump.
constexpr uint8_t FIRST_PRINTABLE = 0x20;
// One result line is at most 57 characters (all numbers are bounded); snprintf
// truncates rather than overflow should that ever change.
constexpr int LINE_BUFFER_SIZE = 128;

// Whether what the walk left of a track from `from` on is no more than it may pass
// over: sync bytes, bad GCR, and a gap of one repeated byte value (the same data with a
// longer last gap). The last byte of a track may be cut anywhere.
bool only_gap_left(const uint8_t* track, int length, int from) {
    int gap = -1;
    for (int k = from; k < length - 1; k++) {
        uint8_t b = track[k];
        if (b == SYNC_BYTE ||
            is_bad_gcr(track, static_cast<size_t>(length), static_cast<size_t>(k)))
            continue;
        if (gap < 0) gap = b;
        if (b != gap) return false;
    }
    return true;
}

void append_counter(std::string& text, const char* name, int value) {
    if (value == 0) return;
    text += '(';
    text += name;
    text += ':';
    text += std::to_string(value);
    text += ')';
}

void print_dump_row(const uint8_t* bytes) {
    for (int i = 0; i < DUMP_ROW_BYTES; i++) {
        uint8_t b = bytes[i];
        std::putchar(b < FIRST_PRINTABLE ? b + FIRST_PRINTABLE : b);
    }
    std::putchar('\n');
}

// Shows the first 128 data bytes of both records, row by row, one above the other,
// then waits for the user to press a key.
void dump_mismatch(const char* line, int track, int sector, const uint8_t* record1,
                   const uint8_t* record2) {
    std::printf("%s", line);
    std::printf("\nT%dS%d image #1 dump:\n", track, sector);
    for (int row = 0; row < DUMP_ROWS; row++) {
        int offset = 1 + row * DUMP_ROW_BYTES;
        print_dump_row(record1 + offset);
        print_dump_row(record2 + offset);
    }
    std::printf("\n");
    std::fflush(stdout);
    std::getchar();
}

}  // namespace

int compare_tracks(const uint8_t* track1, const uint8_t* track2, int length1, int length2,
                   std::string& text) {
    text.clear();
    length1 = clamp_track_length(length1);
    length2 = clamp_track_length(length2);

    if (length1 == length2 && std::memcmp(track1, track2, static_cast<size_t>(length1)) == 0)
        return 1;
    if (length1 == 0 || length2 == 0) return 0;

    int sync = 0, presync = 0, badgcr = 0;
    // Equal bytes that are good GCR: the data the two tracks have in common.
    int good_equal = 0;
    int i = 0, j = 0;
    while (i < length1 && j < length2) {
        uint8_t a = track1[i];
        uint8_t b = track2[j];
        bool before_last = i < length1 - 1 && j < length2 - 1;
        if (a == b) {
            if (!is_bad_gcr(track1, static_cast<size_t>(length1), static_cast<size_t>(i)))
                good_equal++;
            i++;
            j++;
        } else if (a == SYNC_BYTE) {
            sync++;
            i++;
        } else if (b == SYNC_BYTE) {
            sync++;
            j++;
        } else if (before_last && (a & 1) && track1[i + 1] == SYNC_BYTE) {
            presync++;
            i++;
        } else if (before_last && (b & 1) && track2[j + 1] == SYNC_BYTE) {
            presync++;
            j++;
        } else if (is_bad_gcr(track1, static_cast<size_t>(length1), static_cast<size_t>(i)) ||
                   is_bad_gcr(track2, static_cast<size_t>(length2), static_cast<size_t>(j))) {
            badgcr++;
            i += BAD_GCR_SKIP;
            j += BAD_GCR_SKIP;
        } else {
            break;
        }
    }

    int size = (i < length1 - 1 || j < length2 - 1) ? 1 : 0;
    // Reaching the end of one track is not enough: a track would match a stub of a few
    // bytes. Both must be walked to their ends, apart from bytes the walk may step over.
    bool reached_both_ends = only_gap_left(track1, length1, i) && only_gap_left(track2, length2, j);
    // Bad-GCR steps pass over bad spots in common data. A walk that met more of them
    // than equal good bytes compared noise (a track of zeros, bad GCR everywhere, takes
    // any data for a bad spot) and found nothing in common.
    bool has_common_data = good_equal > badgcr;
    int match = reached_both_ends && has_common_data && sync <= MAX_TOLERATED_DIFFERENCES &&
                badgcr <= MAX_TOLERATED_DIFFERENCES;

    append_counter(text, "sync", sync);
    append_counter(text, "presync", presync);
    append_counter(text, "badgcr", badgcr);
    append_counter(text, "size", size);
    return match;
}

int compare_sectors(const uint8_t* track1, const uint8_t* track2, int length1, int length2,
                    const uint8_t* id1, const uint8_t* id2, int halftrack, std::string& text) {
    text.clear();
    crcInit();
    length1 = clamp_track_length(length1);
    length2 = clamp_track_length(length2);
    if (length1 == 0 || length2 == 0) return 0;
    // Both at full slot size: no revolution was found on either, nothing to decode.
    if (length1 == RAW_TRACK_SIZE && length2 == RAW_TRACK_SIZE) return 0;

    int track = halftrack / 2;
    int count = 0;
    for (int s = 0; s < sectors_of_track(track); s++) {
        uint8_t record1[SECTOR_RECORD_SIZE] = {};
        uint8_t record2[SECTOR_RECORD_SIZE] = {};
        int r1 = convert_GCR_sector(track1, track1 + length1, record1, track, s, id1);
        int r2 = convert_GCR_sector(track2, track2 + length2, record2, track, s, id2);
        unsigned x1 = xor_of(record1 + 1, SECTOR_DATA_SIZE);
        unsigned x2 = xor_of(record2 + 1, SECTOR_DATA_SIZE);
        unsigned c1 = crcFast(record1 + 1, SECTOR_DATA_SIZE);
        unsigned c2 = crcFast(record2 + 1, SECTOR_DATA_SIZE);

        char line[LINE_BUFFER_SIZE];
        if (x1 == x2 && r1 == r2 && c1 == c2) {
            count++;
            if (r1 == ERR_OK) continue;
            std::snprintf(line, sizeof line, "S%d: non-std sector (%.2x/E%d)(%.2x/E%d)\n", s, x1,
                          r1, x2, r2);
            text += line;
            continue;
        }
        std::snprintf(line, sizeof line, "S%d mismatch (%.2x/E%d/CRC:%x) (%.2x/E%d/CRC:%x)\n", s,
                      x1, r1, c1, x2, r2, c2);
        if (verbose) dump_mismatch(line, track, s, record1, record2);
        text += line;
    }
    return count;
}
