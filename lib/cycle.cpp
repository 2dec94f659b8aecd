#include "cycle.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "disk.h"
#include "gcr_code.h"
#include "settings.h"
#include "window_classes.h"

namespace cycle_limits {

int min_capacity(int asked) { return std::clamp(asked, 1, RAW_TRACK_SIZE); }

int match_length(int min_capacity) { return std::clamp(gap_match_length, 0, min_capacity - 1); }

bool start_inside_capture(int start) { return start >= 0 && start < RAW_TRACK_SIZE; }

int no_cycle(int start, int& stop) {
    stop = start + NO_CYCLE;
    return NO_CYCLE;
}

}  // namespace cycle_limits

using cycle_limits::no_cycle;
using cycle_limits::start_inside_capture;

namespace {

// check_valid_data looks this many bytes ahead of each position.
constexpr int REPEAT_LOOKAHEAD = 4;
// More than this many positions with a near repeat make a window filler.
constexpr int MAX_REPEAT_POSITIONS = 1;

// Every sync end follows a 0xFF byte and is not one itself, so two lie at least two
// bytes apart; the capture (8192 bytes and its zero tail) holds at most 4096.
constexpr int MAX_SYNC_ENDS = RAW_TRACK_SIZE / 2 + 1;

// The sync ends before `limit` in order, as find_sync walks them from the capture's
// first byte; returns how many. A sync end is a byte other than 0xFF behind a 0xFF
// byte that follows a byte ending in bits 11 (a 0xFF byte among them), at position 2
// or later; from any position x, the next sync end a walk finds is the first of them
// at or after x + 2. Words of eight bytes without a 0xFF byte hold none and end none.
int collect_sync_ends(const uint8_t* data, int limit, int* out) {
    int count = 0;
    int s = 2;
    while (s < limit) {
        // The word data[s - 1 .. s + 6] decides the sync ends s .. s + 7.
        if (s + 7 < limit && zero_byte_lanes(~load_bytes(data + s - 1)) == 0) {
            s += 8;
            continue;
        }
        const int end = std::min(s + 8, limit);
        for (; s < end; s++) {
            if (data[s] != 0xFF && data[s - 1] == 0xFF && (data[s - 2] & 0x03) == 0x03)
                out[count++] = s;
        }
    }
    return count;
}

// Index of the first of the `count` ascending values that is at least `value`.
int first_at_least(const int* values, int count, int value) {
    return static_cast<int>(std::lower_bound(values, values + count, value) - values);
}

// For a sequence of block numbers b[0..n): by which shifts d the blocks repeat from
// block j on, that is b[i] == b[i + d] for every i >= j with i + d < n. Read backwards,
// blocks j..n-1 are a prefix of length n - j, which repeats with shift d exactly when
// the backward sequence agrees with itself moved by d for n - j - d blocks: its
// Z-function answers that, and a tree of maxima of d + Z[d] finds the first such d.
class SuffixRepeats {
public:
    void build(const int* blocks, int n) {
        count_ = n;
        for (int i = 0; i < n; i++) backward_[i] = blocks[n - 1 - i];
        z_function();
        leaves_ = 1;
        while (leaves_ < std::max(n, 1)) leaves_ *= 2;
        for (int d = 0; d < leaves_; d++) tree_[leaves_ + d] = (d >= 1 && d < n) ? d + z_[d] : -1;
        for (int node = leaves_ - 1; node >= 1; node--) {
            tree_[node] = std::max(tree_[2 * node], tree_[2 * node + 1]);
        }
    }

    // Whether blocks from..n-1 repeat with `shift` (true for 0 and for shifts that
    // leave no pair to compare).
    bool repeats(int from, int shift) const {
        const int tail = count_ - from;
        if (shift <= 0 || shift >= tail) return true;
        return z_[shift] >= tail - shift;
    }

    // Smallest shift d, lowest <= d < n - from, with which blocks from..n-1 repeat;
    // -1 when there is none. lowest must be at least 1.
    int first_shift(int from, int lowest) const {
        const int tail = count_ - from;
        if (lowest >= tail) return -1;
        int d = first_reaching(1, 0, leaves_, lowest, tail);
        return d >= 0 && d < tail ? d : -1;
    }

private:
    void z_function() {
        const int n = count_;
        if (n > 0) z_[0] = n;
        int left = 0;
        int right = 0;
        for (int i = 1; i < n; i++) {
            int z = i < right ? std::min(right - i, z_[i - left]) : 0;
            while (i + z < n && backward_[z] == backward_[i + z]) z++;
            z_[i] = z;
            if (i + z > right) {
                left = i;
                right = i + z;
            }
        }
    }

    // First leaf at or after `lowest` inside node's range [begin, end) whose value is
    // at least `target`; -1 when none.
    int first_reaching(int node, int begin, int end, int lowest, int target) const {
        if (end <= lowest || tree_[node] < target) return -1;
        if (end - begin == 1) return begin;
        int middle = (begin + end) / 2;
        int found = first_reaching(2 * node, begin, middle, lowest, target);
        if (found >= 0) return found;
        return first_reaching(2 * node + 1, middle, end, lowest, target);
    }

    // Leaves of the tree: a power of two, at least MAX_SYNC_ENDS.
    static constexpr int CAPACITY =
        static_cast<int>(std::bit_ceil(static_cast<unsigned>(MAX_SYNC_ENDS)));
    int count_ = 0;
    int leaves_ = 1;
    int backward_[MAX_SYNC_ENDS];
    int z_[MAX_SYNC_ENDS];
    int tree_[2 * CAPACITY];
};

// load_bytes and window_classes read words of this many bytes.
constexpr int WORD_BYTES = sizeof(uint64_t);

// The searches read the capture followed by zero bytes. The start lies before the
// capture's end and the match length below a capture length (at most LONGEST_MATCH).
// The sync-based search reads windows of max(match length, 8) bytes at positions
// before start + capture length + match length; the byte-wise search reads windows at
// positions before start + capture length - match length and its filler test
// REPEAT_LOOKAHEAD bytes past start + capture length. The tail covers both.
constexpr int LAST_START = RAW_TRACK_SIZE - 1;
constexpr int LONGEST_MATCH = RAW_TRACK_SIZE - 1;
constexpr int SYNC_SEARCH_READ_END =
    LAST_START + RAW_TRACK_SIZE + LONGEST_MATCH - 1 + std::max(LONGEST_MATCH, WORD_BYTES);
constexpr int BYTE_SEARCH_READ_END =
    LAST_START + RAW_TRACK_SIZE + std::max(WORD_BYTES - 1, REPEAT_LOOKAHEAD);

// The capture followed by a zero tail. The tail is zeroed when this is made and never
// written: load() writes the capture's bytes only.
class PaddedCapture {
public:
    static constexpr int SIZE = 4 * RAW_TRACK_SIZE;
    static_assert(SYNC_SEARCH_READ_END <= SIZE && BYTE_SEARCH_READ_END <= SIZE,
                  "a search would read past the zero tail");

    PaddedCapture() { std::memset(bytes_ + RAW_TRACK_SIZE, 0, SIZE - RAW_TRACK_SIZE); }

    // Copies the capture in front of the tail; returns the padded bytes.
    const uint8_t* load(const uint8_t* capture) {
        std::memcpy(bytes_, capture, RAW_TRACK_SIZE);
        return bytes_;
    }

private:
    uint8_t bytes_[SIZE];
};

}  // namespace

// Work space of both searches: the padded capture; positions and the number of the
// block behind each; for the byte-wise search the last good stop of each number and
// the running count of near repeats for its filler test; the repeats of the
// sync-based search's block numbers. Apart from the capture's tail, every entry is
// written by a search before that search reads it.
struct CycleWorkspace::Buffers {
    PaddedCapture capture;
    int positions[MAX_WINDOWS];
    int classes[MAX_WINDOWS];
    int last_stop[MAX_WINDOWS];
    int repeat_prefix[RAW_TRACK_SIZE + 1];
    SuffixRepeats suffix_repeats;
};

// Default-initialised: only the capture's tail is cleared.
CycleWorkspace::CycleWorkspace() : buffers_(new Buffers) {}
CycleWorkspace::~CycleWorkspace() = default;

// The search compares, for a candidate start p1 and stop p2, the block behind p1 with
// the block behind p2, then the blocks behind the sync ends that follow each, one for
// one, until the sync ends after p2 run out. Candidate starts are the start passed and
// then each sync end; stops are the sync ends at least a minimum capacity further on.
// With every block numbered once, a start at sync end j and a stop at sync end q
// match when the numbers from j on repeat with shift q - j; the start passed matches
// stop q when its own block equals block q and the numbers from the first sync end
// after it (j0) on repeat with shift q + 1 - j0. The first match in the order above
// is the same the pairwise comparison finds.
int find_track_cycle(CycleWorkspace& workspace, const uint8_t* capture, int& start, int& stop,
                     int min_capacity, int /*max_capacity*/) {
    if (!start_inside_capture(start)) return no_cycle(start, stop);
    CycleWorkspace::Buffers& work = workspace.buffers();
    int* positions = work.positions;
    int* classes = work.classes;
    SuffixRepeats& suffix_repeats = work.suffix_repeats;
    const uint8_t* data = work.capture.load(capture);
    min_capacity = cycle_limits::min_capacity(min_capacity);
    const int match_length = cycle_limits::match_length(min_capacity);
    const int window_end = start + RAW_TRACK_SIZE + match_length;

    // positions[0] is the start passed, positions[1..count] the sync ends.
    int* sync_ends = positions + 1;
    const int count = collect_sync_ends(data, window_end, sync_ends);
    positions[0] = start;
    window_classes(data, positions, count + 1, match_length, classes);
    const int start_block = classes[0];
    const int* blocks = classes + 1;
    suffix_repeats.build(blocks, count);

    if (start + min_capacity >= window_end) return no_cycle(start, stop);
    const int j0 = first_at_least(sync_ends, count, start + 2);
    for (int q = first_at_least(sync_ends, count, start + min_capacity); q < count; q++) {
        if (blocks[q] != start_block) continue;
        if (j0 == count || suffix_repeats.repeats(j0, q + 1 - j0)) {
            stop = sync_ends[q];
            return stop - start;
        }
    }

    int q_min = 0;
    for (int j = j0; j < count; j++) {
        const int p1 = sync_ends[j];
        if (p1 + min_capacity >= window_end) return no_cycle(start, stop);
        while (q_min < count && sync_ends[q_min] < p1 + min_capacity) q_min++;
        if (q_min == count) continue;
        const int shift = suffix_repeats.first_shift(j, q_min - j);
        if (shift < 0) continue;
        start = p1;
        stop = sync_ends[j + shift];
        return stop - start;
    }
    return no_cycle(start, stop);
}

namespace {

// Fills repeat_prefix so that repeat_prefix[k] counts the positions first..first+k-1
// whose byte recurs among the REPEAT_LOOKAHEAD bytes after it.
void count_near_repeats(const uint8_t* data, int first, int count, int* repeat_prefix) {
    repeat_prefix[0] = 0;
    int k = 0;
    // Eight positions a step: a byte lane is set where the byte equals one of the
    // REPEAT_LOOKAHEAD bytes after it.
    for (; k + 8 <= count; k += 8) {
        const uint8_t* bytes = data + first + k;
        const uint64_t word = load_bytes(bytes);
        uint64_t repeats = 0;
        for (int ahead = 1; ahead <= REPEAT_LOOKAHEAD; ahead++) {
            repeats |= zero_byte_lanes(word ^ load_bytes(bytes + ahead));
        }
        for (int lane = 0; lane < 8; lane++) {
            // The byte at bytes[lane] sits in the low byte of the word on a little-endian
            // machine and in the high byte otherwise.
            const int shift =
                8 * (std::endian::native == std::endian::little ? lane : 7 - lane) + 7;
            repeat_prefix[k + lane + 1] =
                repeat_prefix[k + lane] + static_cast<int>((repeats >> shift) & 1);
        }
    }
    for (; k < count; k++) {
        const uint8_t* byte = data + first + k;
        bool repeat = false;
        for (int ahead = 1; ahead <= REPEAT_LOOKAHEAD && !repeat; ahead++)
            repeat = byte[0] == byte[ahead];
        repeat_prefix[k + 1] = repeat_prefix[k] + (repeat ? 1 : 0);
    }
}

// Whether the window at `p` (a stop, first_stop <= p) is not filler: at most
// MAX_REPEAT_POSITIONS of its positions have a near repeat.
bool valid_stop(const int* repeat_prefix, int first_stop, int match_length, int p) {
    return repeat_prefix[p - first_stop + match_length] - repeat_prefix[p - first_stop] <=
           MAX_REPEAT_POSITIONS;
}

}  // namespace

// The byte-wise search takes the first start p1 that has a stop p2 at least
// min_capacity - match_length further on, before the end, whose window equals p1's
// and is not filler; for that p1 the first such p2. Only starts before
// end - shortest can have a stop and only positions from first_stop on are stops, so
// only the windows of those two stretches are numbered (all of them when the
// stretches overlap). A start has a stop exactly when the last good stop of its
// number lies far enough on.
int find_nondos_track_cycle(CycleWorkspace& workspace, const uint8_t* capture, int& start,
                            int& stop, int min_capacity, int /*max_capacity*/) {
    std::fputs("!", stdout);
    if (!start_inside_capture(start)) return no_cycle(start, stop);
    CycleWorkspace::Buffers& work = workspace.buffers();
    int* positions = work.positions;
    int* classes = work.classes;
    int* last_stop = work.last_stop;
    const uint8_t* data = work.capture.load(capture);
    min_capacity = cycle_limits::min_capacity(min_capacity);
    const int match_length = cycle_limits::match_length(min_capacity);
    const int end = start + RAW_TRACK_SIZE - match_length;
    const int shortest = min_capacity - match_length;
    const int first_stop = start + shortest;

    // With nothing to compare, every pair matches and no window is filler.
    if (match_length == 0) {
        if (first_stop >= end) return no_cycle(start, stop);
        stop = first_stop;
        return shortest;
    }
    if (first_stop >= end) return no_cycle(start, stop);

    // positions[0 .. starts) are the starts; the stop p lies at positions[stop_base + p
    // - first_stop]. When the stretches overlap, both are one run of positions.
    const int starts = end - shortest - start;
    const bool apart = end - shortest <= first_stop;
    const int stop_base = apart ? starts : shortest;
    const int count = stop_base + (end - first_stop);
    for (int k = 0; k < starts; k++) positions[k] = start + k;
    for (int p = first_stop; p < end; p++) positions[stop_base + p - first_stop] = p;
    window_classes(data, positions, count, match_length, classes);
    count_near_repeats(data, first_stop, end - first_stop + match_length, work.repeat_prefix);

    // Numbers are below count; last_stop[c] is the last good stop numbered c, or -1.
    std::fill(last_stop, last_stop + count, -1);
    for (int p = first_stop; p < end; p++) {
        if (valid_stop(work.repeat_prefix, first_stop, match_length, p))
            last_stop[classes[stop_base + p - first_stop]] = p;
    }
    for (int p1 = start; p1 < start + starts; p1++) {
        const int number = classes[p1 - start];
        if (last_stop[number] < p1 + shortest) continue;
        for (int p2 = p1 + shortest;; p2++) {
            if (classes[stop_base + p2 - first_stop] == number &&
                valid_stop(work.repeat_prefix, first_stop, match_length, p2)) {
                start = p1;
                stop = p2;
                return stop - start;
            }
        }
    }
    return no_cycle(start, stop);
}

int check_valid_data(const uint8_t* data, int count) {
    int repeats = 0;
    for (int j = 0; j < count; j++) {
        for (int k = 1; k <= REPEAT_LOOKAHEAD; k++) {
            if (data[j] == data[j + k]) {
                repeats++;
                break;
            }
        }
    }
    return repeats <= MAX_REPEAT_POSITIONS ? 1 : 0;
}
