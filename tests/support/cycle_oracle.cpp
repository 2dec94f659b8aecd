// The cycle searches as they were before they were made linear, kept only as the
// reference the faster ones are checked against: every comparison of the old
// search is done here again, so it is slow on captures dense with sync marks.
#include "cycle_oracle.h"

#include "cycle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk.h"
#include "gcr_code.h"
#include "settings.h"

using cycle_limits::no_cycle;
using cycle_limits::start_inside_capture;

namespace {

// The searches read the capture followed by zero bytes. The start lies inside the
// capture and the match length below a capture length, so the sync-based search
// (start, window of a capture length and a match length, then one more match length
// compared) stays below four capture lengths and the byte-wise search below two and a
// bit. Only the first RAW_TRACK_SIZE bytes are ever written: the tail stays zero.
constexpr int PADDED_CAPTURE_SIZE = 4 * RAW_TRACK_SIZE;
uint8_t padded_capture[PADDED_CAPTURE_SIZE];

// Per-position verdict of check_valid_data for the byte-wise search, which asks the
// same question for the same stop position many times over.
uint8_t valid_window[RAW_TRACK_SIZE];

const uint8_t* load_capture(const uint8_t* capture) {
    std::memcpy(padded_capture, capture, RAW_TRACK_SIZE);
    return padded_capture;
}

// Moves `position` to the next sync end before `limit`; false when there is none.
bool next_sync_end(const uint8_t* data, int& position, int limit) {
    const uint8_t* cursor = data + position;
    int found = find_sync(cursor, data + limit);
    position = static_cast<int>(cursor - data);
    return found != 0;
}

// Moves `position` to the first sync end at or after it, before `limit`; false when
// there is none. A mark that starts up to two bytes earlier can still end at or after
// `position`, so the search begins there.
bool sync_end_at_or_after(const uint8_t* data, int& position, int limit) {
    int from = std::max(position - 2, 0);
    if (!next_sync_end(data, from, limit)) return false;
    position = from;
    return true;
}

// Whether the blocks behind the sync marks counted from a match, one for one, those
// counted from b, up to the last sync end before `limit`.
bool blocks_repeat(const uint8_t* data, int a, int b, int limit, int match_length) {
    for (;;) {
        if (std::memcmp(data + a, data + b, match_length) != 0) return false;
        if (!next_sync_end(data, a, limit)) return true;
        if (!next_sync_end(data, b, limit)) return true;
    }
}

}  // namespace

namespace oracle {

int find_track_cycle(const uint8_t* capture, int& start, int& stop, int min_capacity,
                     int /*max_capacity*/) {
    if (!start_inside_capture(start)) return no_cycle(start, stop);
    const uint8_t* data = load_capture(capture);
    min_capacity = cycle_limits::min_capacity(min_capacity);
    const int match_length = cycle_limits::match_length(min_capacity);
    const int window_end = start + RAW_TRACK_SIZE + match_length;

    // The first candidate start is the capture's own first byte, later ones are sync
    // ends. For each, the earliest sync end at least a minimum capacity further on
    // wins when the blocks behind it and behind every later sync repeat those counted
    // from the start.
    int p1 = start;
    for (;;) {
        int p2 = p1 + min_capacity;
        if (p2 >= window_end) return no_cycle(start, stop);
        bool candidate = sync_end_at_or_after(data, p2, window_end);
        while (candidate) {
            if (blocks_repeat(data, p1, p2, window_end, match_length)) {
                start = p1;
                stop = p2;
                return p2 - p1;
            }
            candidate = next_sync_end(data, p2, window_end);
        }
        if (!next_sync_end(data, p1, window_end)) p1 = window_end;
    }
}

int find_nondos_track_cycle(const uint8_t* capture, int& start, int& stop, int min_capacity,
                            int /*max_capacity*/) {
    std::fputs("!", stdout);
    if (!start_inside_capture(start)) return no_cycle(start, stop);
    const uint8_t* data = load_capture(capture);
    min_capacity = cycle_limits::min_capacity(min_capacity);
    const int match_length = cycle_limits::match_length(min_capacity);
    const int end = start + RAW_TRACK_SIZE - match_length;
    const int shortest = min_capacity - match_length;

    // Every stop tried lies in first_stop..end-1; judge each window once.
    const int first_stop = start + shortest;
    for (int p2 = first_stop; p2 < end; p2++) {
        valid_window[p2 - first_stop] =
            static_cast<uint8_t>(check_valid_data(data + p2, match_length));
    }

    // With nothing to compare, every pair matches.
    if (match_length == 0) {
        if (first_stop >= end || !valid_window[0]) return no_cycle(start, stop);
        stop = first_stop;
        return shortest;
    }

    for (int p1 = start; p1 < end; p1++) {
        const uint8_t* a = data + p1;
        int p2 = p1 + shortest;
        while (p2 < end) {
            // Jump to the next stop whose first byte matches before comparing the rest.
            const void* hit = std::memchr(data + p2, *a, static_cast<size_t>(end - p2));
            if (hit == nullptr) break;
            p2 = static_cast<int>(static_cast<const uint8_t*>(hit) - data);
            if (std::memcmp(a + 1, data + p2 + 1, match_length - 1) == 0 &&
                valid_window[p2 - first_stop]) {
                start = p1;
                stop = p2;
                return p2 - p1;
            }
            p2++;
        }
    }
    return no_cycle(start, stop);
}

}  // namespace oracle
