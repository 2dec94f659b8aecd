// Fuzz harness: one track. The input is a few parameter bytes and one raw capture
// (up to 8192 bytes); the capture goes through the track analysis of a whole-disk run
// restricted to that track: the cycle searches and the extraction with the chosen
// alignment, the scan's checks (sync flags, sector errors, empty sectors, bad GCR,
// the fat-track comparison with a second copy), the comparison against a variant of
// the same capture, and the writer's bad-GCR rewrite and reduction.
//   byte 0  halftrack index: 2 + value % 83 (tracks 1 to 42.5)
//   byte 1  density byte of the capture (zone in bits 0-1, flags above)
//   byte 2  bits 0-1 bad GCR level, bits 2-4 reduction switches of the track,
//           bits 5-7 forced alignment (none, sector 0, gap, sync, bad GCR, auto, raw)
//   byte 3  bits 0-3 gap match length (GAP_MATCH_LENGTHS), bit 4 keep the minimum
//           capacity, bit 5 the
//           capture is also the directory track (its disk ID), bit 6 the neighbour
//           track holds the capture too (a fat track), bit 7 -3
//   byte 4  the second disk of the comparison: the extracted tracks rotated by
//           value * 32 bytes; also how far the reductions are checked against their
//           pass-by-pass definition shorten the capture's first bytes, and the minimum
//           capacity (1 + value * 32) of the checked byte-wise search
//   then the capture.
// The byte-wise cycle search is also run on the capture by itself (from the offset
// byte 0 * 32), and its result is checked against what it promises; a broken promise
// stops the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compare_report.h"
#include "cycle.h"
#include "disk.h"
#include "extract.h"
#include "harness.h"
#include "reduce.h"
#include "scan_report.h"
#include "settings.h"
#include "track_check.h"

namespace {

constexpr std::size_t TRACK_PREFIX_SIZE = 5;
constexpr int FIRST_SLOT = 2;
constexpr int SLOT_CHOICES = 83;
constexpr uint8_t ALIGNMENTS[8] = {0,          ALIGN_SEC0, ALIGN_GAP, ALIGN_SYNC, ALIGN_BADGCR,
                                   ALIGN_AUTO, ALIGN_RAW,  0};
constexpr int ROTATION_STEP = 32;
// Up to 16 bytes the windows are numbered by exact keys, longer ones by hash.
constexpr int GAP_MATCH_LENGTHS[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 20, 40};
// The pass-by-pass definitions take a pass per removed byte: they get a short piece,
// shortened by at most MAX_CHECKED_EXCESS bytes.
constexpr int CHECKED_REDUCTION_BYTES = 256;
constexpr int MAX_CHECKED_EXCESS = 64;

// Fills the slots of `disk` that the run reads: the track, its neighbour, track 18.
void place(DiskImage& disk, int t, uint8_t density, const uint8_t* capture, bool fat,
           bool directory) {
    std::fill(disk.track_length.begin(), disk.track_length.end(), 0);
    for (int s : {t, std::min(t + 2, LAST_HALFTRACK), DIRECTORY_HALFTRACK}) {
        std::memset(disk.slot(s), 0, RAW_TRACK_SIZE);
    }
    std::memcpy(disk.slot(t), capture, RAW_TRACK_SIZE);
    disk.track_density[t] = density;
    if (fat && t + 2 <= LAST_HALFTRACK) {
        std::memcpy(disk.slot(t + 2), capture, RAW_TRACK_SIZE);
        disk.track_density[t + 2] = density;
    }
    if (directory) std::memcpy(disk.slot(DIRECTORY_HALFTRACK), capture, RAW_TRACK_SIZE);
}

// The second disk of the comparison: the first as extracted, with each extracted
// track of the range rotated by `rotation` bytes (as another capture's start would
// give it).
void rotated_copy(const DiskImage& from, DiskImage& to, int rotation) {
    to.track_density = from.track_density;
    to.track_length = from.track_length;
    for (int s = first_index(); s <= last_index(); s++) {
        const int length = std::clamp(from.track_length[s], 0, RAW_TRACK_SIZE);
        std::memset(to.slot(s), 0, RAW_TRACK_SIZE);
        if (length == 0) continue;
        const uint8_t* track = from.slot(s);
        std::rotate_copy(track, track + rotation % length, track + length, to.slot(s));
    }
    std::memcpy(to.slot(DIRECTORY_HALFTRACK), from.slot(DIRECTORY_HALFTRACK), RAW_TRACK_SIZE);
}

// Repeats `pass` (returning the bytes it removed) while the length is above target.
template <class Pass>
int by_passes(std::vector<uint8_t>& bytes, int target, Pass pass) {
    int length = static_cast<int>(bytes.size());
    while (length > target) {
        const int removed = pass(bytes.data(), length);
        if (removed == 0) break;
        length -= removed;
    }
    return length;
}

bool same_result(const std::vector<uint8_t>& a, int a_length, const std::vector<uint8_t>& b,
                 int b_length) {
    return a_length == b_length && std::equal(a.begin(), a.begin() + a_length, b.begin());
}

// The reductions work out in one go what repeated single passes give; a difference
// stops the run.
void check_reductions(const uint8_t* capture, int excess, int minimum_run) {
    const std::vector<uint8_t> piece(capture, capture + CHECKED_REDUCTION_BYTES);
    const int target = CHECKED_REDUCTION_BYTES - excess;
    std::vector<uint8_t> fast = piece;
    std::vector<uint8_t> slow = piece;
    const int gaps = reduce_gaps(fast.data(), CHECKED_REDUCTION_BYTES, target);
    if (!same_result(fast, gaps, slow, by_passes(slow, target, strip_gaps))) __builtin_trap();
    for (uint8_t value : {SYNC_BYTE, uint8_t{0x00}}) {
        fast = piece;
        slow = piece;
        const int runs =
            reduce_runs(fast.data(), CHECKED_REDUCTION_BYTES, target, minimum_run, value);
        const int passed = by_passes(slow, target, [&](uint8_t* bytes, int length) {
            return strip_runs(bytes, length, target, minimum_run, value);
        });
        if (!same_result(fast, runs, slow, passed)) __builtin_trap();
    }
}

// The capture as the searches see it: every read past its end yields 0.
struct PaddedCapture {
    std::vector<uint8_t> bytes;
    explicit PaddedCapture(const std::vector<uint8_t>& capture) : bytes(capture) {
        bytes.resize(2 * RAW_TRACK_SIZE, 0);
    }
    // The first bytes are compared here, sparing most calls of the sanitizer's memcmp.
    bool same_window(int a, int b, int length) const {
        return length == 0 || (bytes[a] == bytes[b] &&
                               std::memcmp(bytes.data() + a, bytes.data() + b, length) == 0);
    }
    // A window that may stop a cycle: equal to the start's and not filler.
    bool stops(int start, int p, int length) const {
        return same_window(start, p, length) && check_valid_data(bytes.data() + p, length) == 1;
    }
};

// The byte-wise search's promise, from a start s with minimum capacity c and the match
// length m = gap_match_length limited to 0 .. c - 1: it finds the first start p1 >= s
// having a stop p2 with p1 + (c - m) <= p2 < s + 8192 - m whose m bytes equal p1's and
// are not filler, and for that p1 the first such p2; it returns p2 - p1. Without one it
// leaves the start, sets stop = start + 8192 and returns 8192. Checked here: the
// bounds, the equal windows, the stop's window not filler, no earlier stop for the
// start it found, and the start kept when nothing is found.
void check_bytewise_search(const std::vector<uint8_t>& capture, int first, int min_capacity) {
    static CycleWorkspace workspace;
    int start = first;
    int stop = 0;
    const int length =
        find_nondos_track_cycle(workspace, capture.data(), start, stop, min_capacity, 0);
    if (length == NO_CYCLE) {
        if (start != first || stop != first + NO_CYCLE) __builtin_trap();
        return;
    }
    const int match = std::clamp(gap_match_length, 0, min_capacity - 1);
    const int shortest = min_capacity - match;
    if (length != stop - start || start < first || stop < start + shortest ||
        stop >= first + RAW_TRACK_SIZE - match) {
        __builtin_trap();
    }
    const PaddedCapture padded(capture);
    if (!padded.stops(start, stop, match)) __builtin_trap();
    for (int p = start + shortest; p < stop; p++) {
        if (padded.stops(start, p, match)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < TRACK_PREFIX_SIZE) return 0;
    fuzz::prepare_like_main();
    fuzz::reset_program_state(fuzz::Tool::scanner);
    const int t = FIRST_SLOT + data[0] % SLOT_CHOICES;
    const uint8_t density = data[1];
    fix_gcr = data[2] & 0x03;
    reduce_map[t / 2] = static_cast<uint8_t>((data[2] >> 2) & 0x07);
    align_map[t / 2] = ALIGNMENTS[data[2] >> 5];
    gap_match_length = GAP_MATCH_LENGTHS[data[3] & 0x0F];
    cap_min_ignore = (data[3] >> 4) & 1;
    const bool directory = (data[3] & 0x20) != 0;
    const bool fat = (data[3] & 0x40) != 0;
    rpm_real = (data[3] >> 7) & 1;
    const int rotation = (data[4] * ROTATION_STEP) % RAW_TRACK_SIZE;

    std::vector<uint8_t> capture(RAW_TRACK_SIZE, 0);
    std::memcpy(capture.data(), data + TRACK_PREFIX_SIZE,
                std::min<std::size_t>(size - TRACK_PREFIX_SIZE, RAW_TRACK_SIZE));

    static auto disk1 = std::make_unique<DiskImage>();
    static auto disk2 = std::make_unique<DiskImage>();
    place(*disk1, t, density, capture.data(), fat, directory);
    start_track = t;
    end_track = std::min(t + 2, LAST_HALFTRACK);
    track_inc = 2;
    align_tracks(*disk1, track_alignment);
    rotated_copy(*disk1, *disk2, rotation);
    scandisk(*disk1);
    compare_disks(*disk1, *disk2);

    // The G64 writer's treatment of the extracted track.
    std::vector<uint8_t> work(disk1->slot(t), disk1->slot(t) + RAW_TRACK_SIZE);
    int length = std::clamp(disk1->track_length[t], 0, RAW_TRACK_SIZE);
    if (length > 0) {
        check_bad_gcr(work.data(), length);
        compress_halftrack(t, work.data(), density, length);
    }
    check_reductions(capture.data(), data[4] % MAX_CHECKED_EXCESS, data[2] & 0x07);
    check_bytewise_search(capture, (data[0] * ROTATION_STEP) % RAW_TRACK_SIZE,
                          1 + data[4] * ROTATION_STEP);
    return 0;
}
