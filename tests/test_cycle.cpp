// Finding one revolution in a raw capture: the sync-based search, the byte-wise
// search and its filler test.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cycle.h"
#include "cycle_support.h"
#include "disk.h"
#include "fixtures.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;

constexpr int MARGIN = 150;  // the extraction lowers the minimum by this much

struct Found {
    int length;
    int start;
    int stop;
    std::string printed;
};

// Both searches take the same arguments and report through `start` and `stop`.
using CycleSearch = int (*)(CycleWorkspace&, const uint8_t*, int&, int&, int, int);

Found run_search(CycleSearch search, const Bytes& capture, int start, int min_capacity,
                 int max_capacity) {
    Found found{0, start, 0, ""};
    CycleWorkspace workspace;
    found.printed = fixtures::capture_stdout([&] {
        found.length =
            search(workspace, capture.data(), found.start, found.stop, min_capacity, max_capacity);
    });
    return found;
}

Found run_sync_search(const Bytes& capture, int start, int min_capacity, int max_capacity = 0) {
    return run_search(find_track_cycle, capture, start, min_capacity, max_capacity);
}

Found run_byte_search(const Bytes& capture, int start, int min_capacity, int max_capacity = 0) {
    return run_search(find_nondos_track_cycle, capture, start, min_capacity, max_capacity);
}

// Where the sync-based search starts a cycle on a capture of `revolution` rotated by
// `rotation`: the capture's first byte when it is itself a sync end, else the first
// sync end of the capture.
int expected_cycle_start(const Bytes& revolution, int rotation, const Bytes& capture) {
    int n = static_cast<int>(revolution.size());
    int position = ((rotation % n) + n) % n;
    if (track_builders::is_ring_sync_end(revolution, position)) return 0;
    return track_builders::next_sync_end(capture, 0);
}

class CycleTest : public fixtures::ScannerStateTest {};

// --- Sync-based search ------------------------------------------------------------

struct RotationCase {
    int track;
    int rotation;
};

class RevolutionLength : public CycleTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(RevolutionLength, EqualsTheRevolutionWhereverTheCaptureStarts) {
    const RotationCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    Bytes revolution = fixtures::track_gcr(disk, c.track);
    Bytes capture = fixtures::make_capture(revolution, c.rotation);
    ASSERT_FALSE(track_builders::sync_end_meets_zero_tail(capture, gap_match_length));
    int zone = speed_map[c.track];
    int n = static_cast<int>(revolution.size());

    Found found = run_sync_search(capture, 0, static_cast<int>(capacity_min[zone]) - MARGIN,
                                  static_cast<int>(capacity_max[zone]));

    EXPECT_EQ(found.length, n);
    EXPECT_EQ(found.stop - found.start, n);
    EXPECT_EQ(found.start, expected_cycle_start(revolution, c.rotation, capture));
    EXPECT_EQ(found.printed, "");
}

std::vector<RotationCase> rotation_cases() {
    // 0: the first sync of the track; 2: inside it; 5 and 29: sync ends (header and
    // data block of sector 0); negative: inside the padding before sector 0.
    const int rotations[] = {0, 2, 5, 29, 180, 2222, 5000, -1, -4};
    std::vector<RotationCase> cases;
    for (int track : {1, 18, 25, 31}) {
        for (int rotation : rotations) cases.push_back({track, rotation});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllZones, RevolutionLength, testing::ValuesIn(rotation_cases()));

struct MinimumCase {
    int min_capacity;
    int expected_length;  // in revolutions of the short track, 0 = none found
};

TEST_F(CycleTest, SyncSearchTakesTheShortestCycleOfAtLeastTheMinimum) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 3);
    std::vector<track_builders::SectorPlan> plan = track_builders::full_plan(1);
    plan.resize(8);
    Bytes revolution = track_builders::dos_track(disk, 1, plan);
    const int n = static_cast<int>(revolution.size());
    ASSERT_EQ(n, 8 * 361);
    const int rotation = 100;
    Bytes capture = fixtures::make_capture(revolution, rotation);
    ASSERT_FALSE(track_builders::sync_end_meets_zero_tail(capture, gap_match_length));

    // A minimum of exactly one revolution still finds that revolution.
    const MinimumCase cases[] = {{2000, 1}, {n, 1}, {n + 1, 2}, {3000, 2}, {6000, 0}};
    for (const MinimumCase& c : cases) {
        SCOPED_TRACE(c.min_capacity);
        Found found = run_sync_search(capture, 0, c.min_capacity);
        if (c.expected_length == 0) {
            EXPECT_EQ(found.length, NO_CYCLE);
            EXPECT_EQ(found.start, 0);
            EXPECT_EQ(found.stop, NO_CYCLE);
            continue;
        }
        EXPECT_EQ(found.length, c.expected_length * n);
        EXPECT_EQ(found.start, expected_cycle_start(revolution, rotation, capture));
        EXPECT_EQ(found.stop, found.start + c.expected_length * n);
    }
}

// Two sync marks 7000 bytes apart in a capture of gap bytes: the stop candidate has no
// sync mark behind it, so one comparison of the match length decides.
TEST_F(CycleTest, LastCandidateIsDecidedByOneComparisonOfTheMatchLength) {
    const Bytes block = {0x52, 0x4A, 0x5A, 0x6B, 0x92, 0xA5, 0xB5, 0xD6, 0x49, 0x2D, 0x73, 0x9C};
    struct Case {
        int changed_byte;  // position in the second block that differs
        int expected_length;
    };
    const Case cases[] = {{0, NO_CYCLE}, {6, NO_CYCLE}, {7, 7000}, {11, 7000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed_byte);
        Bytes capture(RAW_TRACK_SIZE, 0x55);
        for (int mark : {98, 7098}) capture[mark] = capture[mark + 1] = 0xFF;
        std::copy(block.begin(), block.end(), capture.begin() + 100);
        std::copy(block.begin(), block.end(), capture.begin() + 7100);
        capture[7100 + c.changed_byte] ^= 0x20;

        Found found = run_sync_search(capture, 0, 6000);

        EXPECT_EQ(found.length, c.expected_length);
        if (c.expected_length == NO_CYCLE) {
            EXPECT_EQ(found.start, 0);
            EXPECT_EQ(found.stop, NO_CYCLE);
        } else {
            EXPECT_EQ(found.start, 100);
            EXPECT_EQ(found.stop, 7100);
        }
    }
}

// The window of the sync-based search runs a match length past the capture. A sync
// end whose block reaches past the capture is compared with zero bytes and rejects
// every candidate; so does a sync run that reaches the capture's end.
TEST_F(CycleTest, SyncEndNearTheCaptureEndIsComparedWithTheZeroTail) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    Bytes revolution = fixtures::track_gcr(disk, 1);
    const int n = static_cast<int>(revolution.size());
    struct Case {
        int sync_end;  // where sector 0's header sync ends in the capture
        bool found;
    };
    const Case cases[] = {{RAW_TRACK_SIZE - 7, true},
                          {RAW_TRACK_SIZE - 6, false},
                          {RAW_TRACK_SIZE - 3, false},
                          {RAW_TRACK_SIZE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sync_end);
        const int rotation = HEADER_GCR_OFFSET - c.sync_end;  // where sector 0's sync ends
        Bytes capture = fixtures::make_capture(revolution, rotation);
        ASSERT_EQ(track_builders::sync_end_meets_zero_tail(capture, gap_match_length), !c.found);

        Found found = run_sync_search(capture, 0, static_cast<int>(capacity_min[3]) - MARGIN);

        if (c.found) {
            EXPECT_EQ(found.length, n);
            EXPECT_EQ(found.start, expected_cycle_start(revolution, rotation, capture));
        } else {
            EXPECT_EQ(found.length, NO_CYCLE);
            EXPECT_EQ(found.stop, NO_CYCLE);
        }
    }
}

// One workspace serves any number of searches one after the other: what a search
// leaves in it (the 0xFF capture, the positions and numbers of another capture) does
// not reach the next, and the zero tail behind the capture stays zero.
TEST_F(CycleTest, OneWorkspaceServesSearchAfterSearch) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    const Bytes revolution = fixtures::track_gcr(disk, 1);
    const int n = static_cast<int>(revolution.size());
    constexpr int HEADER_SYNC_END = 5;  // of sector 0, in the revolution
    const Bytes killer(RAW_TRACK_SIZE, 0xFF);
    const int minimum = static_cast<int>(capacity_min[3]) - MARGIN;

    CycleWorkspace workspace;
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        int start = 0;
        int stop = 0;
        int length = 0;
        // Captures without sync marks of two lengths, found by the byte-wise search only.
        for (int plain_length : {7300, 7150}) {
            const Bytes plain =
                fixtures::make_capture(track_builders::plain_gcr(plain_length, 11 + round), 0);
            start = 0;
            fixtures::capture_stdout([&] {
                length =
                    find_nondos_track_cycle(workspace, plain.data(), start, stop, 7072 - MARGIN, 0);
            });
            EXPECT_EQ(length, plain_length);
            EXPECT_EQ(start, 0);
        }

        // Sector 0's header sync ends 7 bytes before the capture's end: found; 6 bytes
        // before it: its block meets the zero tail and nothing is found.
        const Bytes tail7 =
            fixtures::make_capture(revolution, HEADER_SYNC_END - (RAW_TRACK_SIZE - 7));
        start = 0;
        EXPECT_EQ(find_track_cycle(workspace, tail7.data(), start, stop, minimum, 0), n);

        for (int killer_start : {0, 123}) {
            start = killer_start;
            EXPECT_EQ(find_track_cycle(workspace, killer.data(), start, stop, minimum, 0),
                      NO_CYCLE);
            fixtures::capture_stdout([&] {
                length = find_nondos_track_cycle(workspace, killer.data(), start, stop, minimum, 0);
            });
            EXPECT_EQ(length, NO_CYCLE);
        }

        const Bytes tail6 =
            fixtures::make_capture(revolution, HEADER_SYNC_END - (RAW_TRACK_SIZE - 6));
        start = 0;
        EXPECT_EQ(find_track_cycle(workspace, tail6.data(), start, stop, minimum, 0), NO_CYCLE);
    }
}

// --- Captures without a usable sync structure -------------------------------------

TEST_F(CycleTest, KillerTrackHasNoCycleInEitherSearch) {
    Bytes capture(RAW_TRACK_SIZE, 0xFF);
    for (int start : {0, 123}) {
        SCOPED_TRACE(start);
        Found sync = run_sync_search(capture, start, 7466);
        EXPECT_EQ(sync.length, NO_CYCLE);
        EXPECT_EQ(sync.start, start);
        EXPECT_EQ(sync.stop, start + NO_CYCLE);
        EXPECT_EQ(sync.printed, "");

        Found bytes = run_byte_search(capture, start, 7466);
        EXPECT_EQ(bytes.length, NO_CYCLE);
        EXPECT_EQ(bytes.start, start);
        EXPECT_EQ(bytes.stop, start + NO_CYCLE);
        EXPECT_EQ(bytes.printed, "!");
    }
}

TEST_F(CycleTest, CaptureWithoutSyncIsFoundByTheByteWiseSearchOnly) {
    const int n = 7300;
    Bytes revolution = track_builders::plain_gcr(n, 11);
    for (int rotation : {0, 1, 4000}) {
        SCOPED_TRACE(rotation);
        Bytes capture = fixtures::make_capture(revolution, rotation);

        Found sync = run_sync_search(capture, 0, 7072 - MARGIN);
        EXPECT_EQ(sync.length, NO_CYCLE);
        EXPECT_EQ(sync.start, 0);
        EXPECT_EQ(sync.stop, NO_CYCLE);

        Found bytes = run_byte_search(capture, 0, 7072 - MARGIN);
        EXPECT_EQ(bytes.length, n);
        EXPECT_EQ(bytes.start, 0);
        EXPECT_EQ(bytes.stop, n);
        EXPECT_EQ(bytes.printed, "!");
    }
}

TEST_F(CycleTest, CaptureWithoutAnyRepeatHasNoCycle) {
    Bytes capture = track_builders::plain_gcr(RAW_TRACK_SIZE, 5);
    for (int start : {0, 40}) {
        SCOPED_TRACE(start);
        Found sync = run_sync_search(capture, start, 6188 - MARGIN);
        EXPECT_EQ(sync.length, NO_CYCLE);
        EXPECT_EQ(sync.start, start);
        EXPECT_EQ(sync.stop, start + NO_CYCLE);

        Found bytes = run_byte_search(capture, start, 6188 - MARGIN);
        EXPECT_EQ(bytes.length, NO_CYCLE);
        EXPECT_EQ(bytes.start, start);
        EXPECT_EQ(bytes.stop, start + NO_CYCLE);
        EXPECT_EQ(bytes.printed, "!");
    }
}

TEST_F(CycleTest, ByteWiseSearchTriesCyclesDownToTheMinimumLessTheMatchLength) {
    struct Case {
        int period;
        int expected_length;
    };
    // Minimum 7000 and match length 7: the shortest cycle tried is 6993.
    const Case cases[] = {{6993, 6993}, {6992, NO_CYCLE}, {7500, 7500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        Bytes capture = fixtures::make_capture(track_builders::plain_gcr(c.period, 21), 0);
        Found found = run_byte_search(capture, 0, 7000);
        EXPECT_EQ(found.length, c.expected_length);
        EXPECT_EQ(found.start, 0);
        EXPECT_EQ(found.stop, c.expected_length);
    }
}

TEST_F(CycleTest, ByteWiseSearchSkipsMatchesOnFiller) {
    const int n = 7300;
    Bytes revolution = track_builders::plain_gcr(n, 13);
    std::fill(revolution.begin(), revolution.begin() + 20, 0x55);
    for (int i = 20; i < 24; i++) ASSERT_NE(revolution[i], 0x55);
    Bytes capture = fixtures::make_capture(revolution, 0);

    Found found = run_byte_search(capture, 0, 7000);

    // From 18 on the window holds one near repeat (bytes 18 and 19), which is allowed;
    // every earlier window holds at least two.
    EXPECT_EQ(found.start, 18);
    EXPECT_EQ(found.stop, 18 + n);
    EXPECT_EQ(found.length, n);
}

// --- Match length -----------------------------------------------------------------

TEST_F(CycleTest, ZeroMatchLengthAcceptsTheFirstCandidate) {
    gap_match_length = 0;
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    Bytes capture = fixtures::make_capture(fixtures::track_gcr(disk, 1), 1000);
    const int min_capacity = 7466;

    Found sync = run_sync_search(capture, 0, min_capacity);
    EXPECT_EQ(sync.start, 0);
    EXPECT_EQ(sync.stop, track_builders::sync_end_at_or_after(capture, min_capacity));
    EXPECT_EQ(sync.length, sync.stop);

    for (int start : {0, 250}) {
        SCOPED_TRACE(start);
        Found bytes = run_byte_search(capture, start, min_capacity);
        EXPECT_EQ(bytes.start, start);
        EXPECT_EQ(bytes.stop, start + min_capacity);
        EXPECT_EQ(bytes.length, min_capacity);
    }
}

// A small minimum lets the largest allowed match length find a cycle: the length is
// limited to the minimum less one, not refused.
TEST_F(CycleTest, OversizedMatchLengthIsLimitedToTheMinimumLessOne) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 3);
    std::vector<track_builders::SectorPlan> plan = track_builders::full_plan(1);
    plan.resize(8);
    Bytes revolution = track_builders::dos_track(disk, 1, plan);
    const int rotation = 5;
    Bytes capture = fixtures::make_capture(revolution, rotation);

    for (int match_length : {9, 10, 500, INT_MAX}) {
        SCOPED_TRACE(match_length);
        gap_match_length = match_length;
        Found found = run_sync_search(capture, 0, 10);
        EXPECT_EQ(found.length, static_cast<int>(revolution.size()));
        EXPECT_EQ(found.start, 0);
    }
}

struct MatchLengthCase {
    int given;
    int limited;
};

TEST_F(CycleTest, MatchLengthOutsideItsRangeActsAsTheNearestLimit) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    Bytes capture = fixtures::make_capture(fixtures::track_gcr(disk, 1), 77);
    const int min_capacity = 7466;
    const MatchLengthCase cases[] = {
        {-1, 0}, {INT_MIN, 0}, {min_capacity, min_capacity - 1}, {100000, min_capacity - 1}};
    for (const MatchLengthCase& c : cases) {
        SCOPED_TRACE(c.given);
        gap_match_length = c.limited;
        Found sync_expected = run_sync_search(capture, 0, min_capacity);
        Found bytes_expected = run_byte_search(capture, 0, min_capacity);
        gap_match_length = c.given;
        Found sync = run_sync_search(capture, 0, min_capacity);
        Found bytes = run_byte_search(capture, 0, min_capacity);

        EXPECT_EQ(sync.length, sync_expected.length);
        EXPECT_EQ(sync.start, sync_expected.start);
        EXPECT_EQ(sync.stop, sync_expected.stop);
        EXPECT_EQ(bytes.length, bytes_expected.length);
        EXPECT_EQ(bytes.start, bytes_expected.start);
        EXPECT_EQ(bytes.stop, bytes_expected.stop);
        EXPECT_EQ(bytes.printed, "!");
    }
    // At the lower limit every pair matches: the first candidates are taken.
    gap_match_length = -1;
    EXPECT_EQ(run_byte_search(capture, 0, min_capacity).stop, min_capacity);
    EXPECT_EQ(run_sync_search(capture, 0, min_capacity).stop,
              track_builders::sync_end_at_or_after(capture, min_capacity));
}

// --- Filler test ------------------------------------------------------------------

struct ValidCase {
    const char* name;
    std::vector<uint8_t> data;
    int count;
    int expected;
};

TEST(CheckValidData, CountsPositionsWithANearRepeat) {
    const ValidCase cases[] = {
        {"all different", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 7, 1},
        {"one repeat", {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 7, 1},
        {"two repeats", {1, 1, 1, 3, 4, 5, 6, 7, 8, 9, 10}, 7, 0},
        {"repeats four apart count", {1, 2, 3, 4, 1, 2, 7, 8, 9, 10, 11}, 7, 0},
        {"repeats five apart do not", {1, 2, 3, 4, 5, 1, 2, 3, 9, 10, 11}, 7, 1},
        {"lookahead reaches count + 3", {9, 1, 2, 8, 7, 1, 2, 6}, 3, 0},
        {"nothing past count + 3", {9, 1, 2, 8, 7, 1, 5, 2}, 3, 1},
        {"sync bytes", std::vector<uint8_t>(11, 0xFF), 7, 0},
        {"gap bytes", std::vector<uint8_t>(11, 0x55), 7, 0},
        {"empty window", {3, 3, 3, 3}, 0, 1},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_valid_data(c.data.data(), c.count), c.expected);
    }
}

}  // namespace
