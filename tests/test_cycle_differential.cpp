// The cycle searches against the reference implementation they replaced (in
// tests/support/cycle_oracle): on captures of every kind and with varied parameters,
// both give the same length, start, stop and printed text.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cycle.h"
#include "cycle_oracle.h"
#include "cycle_support.h"
#include "disk.h"
#include "fixtures.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;
using Search = int (*)(const uint8_t*, int&, int&, int, int);

struct Outcome {
    int length;
    int start;
    int stop;
    std::string printed;
    bool operator==(const Outcome&) const = default;
};

Outcome run(Search search, const Bytes& capture, int start, int min_capacity) {
    Outcome outcome{0, start, -12345, ""};
    outcome.printed = fixtures::capture_stdout([&] {
        outcome.length = search(capture.data(), outcome.start, outcome.stop, min_capacity, 7928);
    });
    return outcome;
}

// The searches in the reference's shape, all sharing one workspace: each result must
// not depend on the searches before it.
CycleWorkspace& shared_workspace() {
    static CycleWorkspace workspace;
    return workspace;
}
int sync_search(const uint8_t* capture, int& start, int& stop, int min_capacity, int max_capacity) {
    return find_track_cycle(shared_workspace(), capture, start, stop, min_capacity, max_capacity);
}
int byte_search(const uint8_t* capture, int& start, int& stop, int min_capacity, int max_capacity) {
    return find_nondos_track_cycle(shared_workspace(), capture, start, stop, min_capacity,
                                   max_capacity);
}

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{length " << o.length << ", start " << o.start << ", stop " << o.stop
               << ", printed \"" << o.printed << "\"}";
}

Bytes filled(uint8_t value) { return Bytes(RAW_TRACK_SIZE, value); }

// `count` bytes of the two-byte unit (a byte ending in bits 11, then 0xFF) repeated
// from `from` on: a sync mark every two bytes. With `vary`, the first byte of each
// unit is drawn among the bytes ending in 11 and the runs are 1..3 bytes long.
void lay_dense_syncs(Bytes& capture, int from, int count, std::mt19937& random, bool vary) {
    int position = from;
    while (position < from + count && position < RAW_TRACK_SIZE) {
        capture[position++] = vary ? static_cast<uint8_t>((random() & 0xFC) | 0x03) : 0x53;
        if (vary && capture[position - 1] == 0xFF) capture[position - 1] = 0x53;
        int run = vary ? 1 + static_cast<int>(random() % 3) : 1;
        for (int k = 0; k < run && position < RAW_TRACK_SIZE; k++) capture[position++] = 0xFF;
    }
}

Bytes noise(std::mt19937& random) {
    Bytes capture(RAW_TRACK_SIZE);
    for (auto& byte : capture) byte = static_cast<uint8_t>(random());
    return capture;
}

// A pattern of `period` bytes (noise with sync marks) repeated over the capture.
Bytes periodic(int period, std::mt19937& random) {
    Bytes unit(period);
    for (auto& byte : unit) byte = static_cast<uint8_t>(random());
    for (int k = 0; k + 2 < period; k += 5 + static_cast<int>(random() % 40)) {
        unit[k] = 0x57;
        unit[k + 1] = 0xFF;
    }
    return fixtures::make_capture(unit, static_cast<int>(random() % period));
}

// A capture of a real track of a random disk, with a few bytes changed.
Bytes dos_capture(std::mt19937& random) {
    static const fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    int track = 1 + static_cast<int>(random() % 35);
    Bytes revolution = fixtures::track_gcr(disk, track);
    Bytes capture =
        fixtures::make_capture(revolution, static_cast<int>(random() % revolution.size()));
    int changes = static_cast<int>(random() % 4);
    for (int k = 0; k < changes; k++)
        capture[random() % capture.size()] = static_cast<uint8_t>(random());
    return capture;
}

// One capture of kind `kind` (0..9).
Bytes make_case(int kind, std::mt19937& random) {
    switch (kind) {
    case 0: {  // sync marks every two bytes over a stretch, zeros elsewhere
        Bytes capture = filled(0x00);
        lay_dense_syncs(capture, static_cast<int>(random() % 2000),
                        100 + static_cast<int>(random() % 250), random, false);
        return capture;
    }
    case 1: {  // varied dense syncs inside noise
        Bytes capture = noise(random);
        lay_dense_syncs(capture, static_cast<int>(random() % 6000),
                        100 + static_cast<int>(random() % 250), random, true);
        return capture;
    }
    case 2:
        return track_builders::plain_gcr(RAW_TRACK_SIZE, static_cast<uint32_t>(random()));
    case 3:
        return filled(0xFF);
    case 4:
        return filled(0x00);
    case 5:
        return noise(random);
    case 6:
        return periodic(2 + static_cast<int>(random() % 40), random);
    case 7:
        return periodic(5000 + static_cast<int>(random() % 3000), random);
    case 8:
        return dos_capture(random);
    default: {  // a short dense stretch repeated with a period near a zone's minimum
        Bytes unit(6000 + static_cast<int>(random() % 2000));
        for (auto& byte : unit) byte = static_cast<uint8_t>(random());
        lay_dense_syncs(unit, 0, 250, random, random() % 2 == 0);
        return fixtures::make_capture(unit, static_cast<int>(random() % unit.size()));
    }
    }
}

constexpr int KINDS = 10;

// Minimum capacities: the zones' lowered minimums, small and huge ones, and values
// outside the range the searches accept.
int pick_min_capacity(std::mt19937& random) {
    static const int chosen[] = {6100, 6500, 6950, 7500, 1, 2, 3, 40, 8191, 8192, 9000, 0, -4};
    if (random() % 3 == 0) return 1 + static_cast<int>(random() % RAW_TRACK_SIZE);
    return chosen[random() % std::size(chosen)];
}

int pick_match_length(std::mt19937& random) {
    static const int chosen[] = {7, 7, 7, 0, 1, 2, 3, 4, 8, 9, 12, 30, -1};
    return chosen[random() % std::size(chosen)];
}

int pick_start(std::mt19937& random) {
    static const int chosen[] = {0, 0, 0, 1, 2, 8191, -1, 8192};
    if (random() % 4 == 0) return static_cast<int>(random() % RAW_TRACK_SIZE);
    return chosen[random() % std::size(chosen)];
}

class CycleDifferentialTest : public fixtures::ScannerStateTest,
                              public testing::WithParamInterface<int> {};

TEST_P(CycleDifferentialTest, BothSearchesAgreeWithTheReference) {
    const int kind = GetParam();
    std::mt19937 random(static_cast<uint32_t>(1000 + kind));
    // The reference takes quadratic time on zeros and short periods: fewer rounds there.
    static const int rounds[KINDS] = {10, 40, 40, 20, 6, 40, 12, 40, 40, 30};
    for (int round = 0; round < rounds[kind]; round++) {
        Bytes capture = make_case(kind, random);
        gap_match_length = pick_match_length(random);
        const int min_capacity = pick_min_capacity(random);
        const int start = pick_start(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", match " +
                     std::to_string(gap_match_length) + ", min " + std::to_string(min_capacity) +
                     ", start " + std::to_string(start));
        EXPECT_EQ(run(sync_search, capture, start, min_capacity),
                  run(oracle::find_track_cycle, capture, start, min_capacity));
        EXPECT_EQ(run(byte_search, capture, start, min_capacity),
                  run(oracle::find_nondos_track_cycle, capture, start, min_capacity));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CycleDifferentialTest, testing::Range(0, KINDS));

// Hand-made captures where the two walks of the sync-based search part company at
// the edges: a one-byte 0xFF run right behind the start, a run up to the capture's
// end, marks in the last bytes, and a start inside a run.
TEST(CycleDifferentialEdges, SyncRunsAtTheEdges) {
    set_defaults(Program::scanner);
    std::mt19937 random(99);
    for (int round = 0; round < 200; round++) {
        // Few distinct bytes make equal blocks common; the middle stays zero so that
        // the reference stays quick.
        Bytes capture(RAW_TRACK_SIZE);
        for (int k = 0; k < RAW_TRACK_SIZE; k++) {
            if (k >= 300 && k < RAW_TRACK_SIZE - 40) continue;
            capture[k] =
                (random() % 3 == 0) ? 0xFF : static_cast<uint8_t>(0x53 + (random() % 2) * 4);
        }
        if (round % 2 == 0)
            std::fill(capture.end() - 1 - static_cast<int>(random() % 4), capture.end(), 0xFF);
        gap_match_length = static_cast<int>(random() % 4);
        const int min_capacity = 1 + static_cast<int>(random() % 8);
        const int start = static_cast<int>(random() % 6);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(run(sync_search, capture, start, min_capacity),
                  run(oracle::find_track_cycle, capture, start, min_capacity));
    }
    set_defaults(Program::scanner);
}

}  // namespace
