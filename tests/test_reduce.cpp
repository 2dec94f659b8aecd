#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "disk.h"
#include "fixtures.h"
#include "reduce.h"
#include "settings.h"
#include "state_reset.h"
#include "track_check.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// Bytes given as (value, count) runs, e.g. {{0x55, 10}, {0xFF, 5}}.
using Runs = std::vector<std::pair<uint8_t, int>>;

Bytes bytes_of(const Runs& runs) {
    Bytes out;
    for (const auto& [value, count] : runs) out.insert(out.end(), count, value);
    return out;
}

constexpr uint8_t JUNK = 0xAA;  // fills the buffer behind the track

// Two sync runs of five in a 40-byte track.
const Runs TWO_SYNCS = {{0x55, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}, {0x52, 10}};

// ---------------------------------------------------------------------------------
// compress_halftrack

struct CompressCase {
    const char* name;
    int halftrack;
    uint8_t density;
    uint8_t switches;   // reduce_map of the halftrack's track; every other entry is 0
    int min_sync;       // reduce_sync
    uint32_t capacity;  // capacity[density & 3]; target = capacity - 16; 0 = stock
    Runs input;
    Runs expected;
    const char* line;
};

class Compress : public fixtures::RepairStateTest,
                 public testing::WithParamInterface<CompressCase> {};

TEST_P(Compress, ReducesInStagesAndReportsEachOne) {
    const CompressCase& c = GetParam();
    std::memset(reduce_map, 0, sizeof reduce_map);
    reduce_map[c.halftrack / 2] = c.switches;
    reduce_sync = c.min_sync;
    if (c.capacity != 0) capacity[c.density & 3] = c.capacity;

    const Bytes input = bytes_of(c.input);
    Bytes buffer(RAW_TRACK_SIZE, JUNK);
    std::copy(input.begin(), input.end(), buffer.begin());
    Bytes expected(RAW_TRACK_SIZE, 0x00);
    const Bytes kept = bytes_of(c.expected);
    std::copy(kept.begin(), kept.end(), expected.begin());

    int length = -1;
    const std::string out = fixtures::capture_stdout([&] {
        length = compress_halftrack(c.halftrack, buffer.data(), c.density,
                                    static_cast<int>(input.size()));
    });
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(length, static_cast<int>(kept.size()));
    EXPECT_EQ(buffer, expected);
}

// Worked by hand. Sync passes take the 4th byte of every run of 5 while the length
// less what the pass removed is at least the target; gap passes take the byte in
// front of each run of two or more 0xFF; bad-GCR passes take the first 0x00 of
// each run.
// clang-format off
std::vector<CompressCase> compress_cases() {
    return {
        {"AtTarget", 2, 0x03, 7, 3, 56, TWO_SYNCS, TWO_SYNCS, "\n 1.0: (3:40) [] (40) "},
        {"BelowStockTarget", 2, 0x03, 7, 3, 0, TWO_SYNCS, TWO_SYNCS, "\n 1.0: (3:40) [] (40) "},
        // 40 -> 38 -> 36: two passes leave both runs at 3.
        {"SyncTwoPasses", 2, 0x03, 1, 3, 52, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 3}, {0x52, 10}, {0xFF, 3}, {0x52, 10}},
         "\n 1.0: (3:40) [rsync:4 ] (36) "},
        // Target 49 of 50: the first run goes at 50, the second at 49 (equal to the
        // target), the third stays; the pass ends one byte below the target.
        {"SyncTargetReachedMidPass", 2, 0x03, 1, 3, 65,
         {{0x55, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}, {0x52, 5}},
         {{0x55, 10}, {0xFF, 4}, {0x52, 10}, {0xFF, 4}, {0x52, 10}, {0xFF, 5}, {0x52, 5}},
         "\n 1.0: (3:50) [rsync:2 ] (48) "},
        {"SyncMinimumTwo", 2, 0x03, 1, 2, 26,
         {{0x55, 4}, {0xFF, 5}, {0x52, 4}},
         {{0x55, 4}, {0xFF, 2}, {0x52, 4}},
         "\n 1.0: (3:13) [rsync:3 ] (10) "},
        // No 0xFF at all: the sync stage runs and removes nothing, so it is not shown.
        {"BadGcrRemovesZeroRuns", 2, 0x03, 5, 3, 46,
         {{0x55, 10}, {0x00, 3}, {0x52, 10}, {0x00, 2}, {0x52, 10}},
         {{0x55, 10}, {0x52, 20}},
         "\n 1.0: (3:35) [rbadgcr:5 ] (30) "},
        {"BadGcrKeepsOtherBytes", 2, 0x03, 4, 3, 24,
         {{0x01, 2}, {0x00, 2}, {0x80, 2}, {0x00, 3}, {0x7F, 2}, {0x00, 1}, {0x02, 2}},
         {{0x01, 2}, {0x80, 2}, {0x7F, 2}, {0x02, 2}},
         "\n 1.0: (3:14) [rbadgcr:6 ] (8) "},
        // Two passes of two; the second takes the bytes the first moved up front.
        {"GapsTwoPasses", 2, 0x03, 2, 3, 53, TWO_SYNCS,
         {{0x55, 8}, {0xFF, 5}, {0x52, 8}, {0xFF, 5}, {0x52, 10}},
         "\n 1.0: (3:40) [rgaps:4 ] (36) "},
        // Bad-GCR and gap stages run but find nothing: neither is shown.
        {"StagesWithNothingToDoAreSilent", 2, 0x03, 7, 3, 46, {{0x55, 40}}, {{0x55, 30}},
         "\n 1.0: (3:40) [trunc:10 ] (30) "},
        {"TruncationOnly", 2, 0x03, 0, 3, 46, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}},
         "\n 1.0: (3:40) [trunc:10 ] (30) "},
        // Sync 36 -> 34 -> 32; bad GCR 32 -> 30; gaps take the six 0x55 and the
        // twelve 0x52 in front of the second run (30 -> 12) and then find nothing;
        // truncation cuts the last two.
        {"AllStages", 2, 0x03, 7, 3, 26,
         {{0x55, 6}, {0xFF, 5}, {0x52, 6}, {0x00, 2}, {0x52, 6}, {0xFF, 5}, {0x52, 6}},
         {{0xFF, 6}, {0x52, 4}},
         "\n 1.0: (3:36) [rsync:4 rbadgcr:2 rgaps:18 trunc:2 ] (10) "},
        {"NoSyncSkipsSyncStage", 2, 0x43, 3, 3, 53, TWO_SYNCS,
         {{0x55, 8}, {0xFF, 5}, {0x52, 8}, {0xFF, 5}, {0x52, 10}},
         "\n 1.0: (3:40) NOSYNC [rgaps:4 ] (36) "},
        {"KillerStillReducesSync", 2, 0x83, 1, 3, 52, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 3}, {0x52, 10}, {0xFF, 3}, {0x52, 10}},
         "\n 1.0: (3:40) KILLER [rsync:4 ] (36) "},
        {"BothFlags", 2, 0xC3, 1, 3, 46, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}},
         "\n 1.0: (3:40) NOSYNC KILLER [trunc:10 ] (30) "},
        // Zone 0 on track 1: marked, and the target comes from capacity[0].
        {"OtherZoneUsesItsOwnTarget", 2, 0x00, 0, 3, 46, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}},
         "\n 1.0: (0!:40) [trunc:10 ] (30) "},
        // Track 17.5: the switches of track 17, the target of its own zone 2.
        {"HalftrackUsesTrackBelow", 35, 0x02, 1, 3, 52, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 3}, {0x52, 10}, {0xFF, 3}, {0x52, 10}},
         "\n17.5: (2!:40) [rsync:4 ] (36) "},
        {"HalftrackInItsZone", 3, 0x03, 0, 3, 46, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}},
         "\n 1.5: (3:40) [trunc:10 ] (30) "},
        {"EmptyNoSyncTrackIsAWholeSlotOfZeros", 2, 0x40, 7, 3, 0, {}, {{0x00, RAW_TRACK_SIZE}},
         "\n 1.0: (0!:0) NOSYNC [] (8192) "},
        {"EmptyTrackWithSyncStaysEmpty", 2, 0x03, 7, 3, 0, {}, {}, "\n 1.0: (3:0) [] (0) "},
        {"Track42", 84, 0x00, 0, 3, 46, TWO_SYNCS,
         {{0x55, 10}, {0xFF, 5}, {0x52, 10}, {0xFF, 5}},
         "\n42.0: (0:40) [trunc:10 ] (30) "},
    };
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Stages, Compress, testing::ValuesIn(compress_cases()),
                         fixtures::CaseName());

class CompressTrack : public fixtures::RepairStateTest {};

TEST_F(CompressTrack, TargetFollowsTheCapacityTableAtEachCall) {
    const Bytes input = bytes_of(TWO_SYNCS);
    const uint32_t capacities[] = {52, 56, 46};
    const char* lines[] = {"\n 1.0: (3:40) [rsync:4 ] (36) ", "\n 1.0: (3:40) [] (40) ",
                           "\n 1.0: (3:40) [rsync:4 trunc:6 ] (30) "};
    for (int i = 0; i < 3; i++) {
        capacity[3] = capacities[i];
        Bytes buffer(RAW_TRACK_SIZE, 0x00);
        std::copy(input.begin(), input.end(), buffer.begin());
        const std::string out =
            fixtures::capture_stdout([&] { compress_halftrack(2, buffer.data(), 0x03, 40); });
        EXPECT_EQ(out, lines[i]) << "capacity " << capacities[i];
    }
}

TEST_F(CompressTrack, OptionR0TurnsOffTheSyncStageOnEveryTrack) {
    fixtures::capture_stdout([] { parseargs("-r0"); });
    const Bytes input = bytes_of(TWO_SYNCS);
    for (int halftrack : {2, 3, 36, 70, 84}) {
        const int zone = speed_map[halftrack / 2];
        capacity[zone] = 46;
        Bytes buffer(RAW_TRACK_SIZE, 0x00);
        std::copy(input.begin(), input.end(), buffer.begin());
        int length = 0;
        const std::string out = fixtures::capture_stdout([&] {
            length = compress_halftrack(halftrack, buffer.data(), static_cast<uint8_t>(zone), 40);
        });
        EXPECT_NE(out.find("[trunc:10 ] (30) "), std::string::npos) << out;
        EXPECT_EQ(length, 30);
    }
}

TEST_F(CompressTrack, RealTrackWithLongSyncsKeepsEverySector) {
    // 21 sectors with 10-byte syncs and no padding: 21 x 371 = 7791 bytes, 115 over
    // the stock target 7676. Passes over the 42 sync runs: 42, 42, then 32 (removal
    // goes on while the remaining length is still at least 7676), 116 in all.
    fixtures::TestDisk disk = fixtures::make_random_disk();
    fixtures::TrackLayout layout;
    layout.header_sync = 10;
    layout.data_sync = 10;
    layout.length = 0;
    const Bytes input = fixtures::track_gcr(disk, 1, layout);
    ASSERT_EQ(input.size(), 7791u);
    Bytes buffer(RAW_TRACK_SIZE, 0x00);
    std::copy(input.begin(), input.end(), buffer.begin());

    int length = 0;
    const std::string out = fixtures::capture_stdout(
        [&] { length = compress_halftrack(2, buffer.data(), 0x03, 7791); });
    EXPECT_EQ(out, "\n 1.0: (3:7791) [rsync:116 ] (7675) ");
    ASSERT_EQ(length, 7675);

    // Only 0xFF bytes went: everything else is still there in order.
    Bytes input_rest, output_rest;
    std::copy_if(input.begin(), input.end(), std::back_inserter(input_rest),
                 [](uint8_t b) { return b != 0xFF; });
    std::copy_if(buffer.begin(), buffer.begin() + length, std::back_inserter(output_rest),
                 [](uint8_t b) { return b != 0xFF; });
    EXPECT_EQ(output_rest, input_rest);

    std::string errors;
    EXPECT_EQ(check_errors(buffer.data(), length, 2, disk.id, errors), 0) << errors;
}

// ---------------------------------------------------------------------------------
// Single passes and their loops

struct RunPassCase {
    const char* name;
    Bytes input;
    int target;
    int minimum_run;
    uint8_t value;
    int removed;
    Bytes output;
};

class RunPass : public testing::TestWithParam<RunPassCase> {};

TEST_P(RunPass, RemovesOneByteFromEachLongRun) {
    const RunPassCase& c = GetParam();
    Bytes buffer = c.input;
    EXPECT_EQ(strip_runs(buffer.data(), static_cast<int>(buffer.size()), c.target, c.minimum_run,
                         c.value),
              c.removed);
    buffer.resize(c.output.size());
    EXPECT_EQ(buffer, c.output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Passes, RunPass,
    testing::Values(
        RunPassCase{"FifthByteOfFiveStays", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 3, 0xFF, 1,
                    {0xFF, 0xFF, 0xFF, 0xFF}},
        RunPassCase{"RunOfMinimumUntouched", {0x52, 0xFF, 0xFF, 0xFF, 0x52}, 0, 3, 0xFF, 0,
                    {0x52, 0xFF, 0xFF, 0xFF, 0x52}},
        RunPassCase{"MinimumZeroTakesFirstOfEachRun", {0x00, 0x00, 0x00, 0x52, 0x00, 0x52}, 0, 0,
                    0x00, 2, {0x00, 0x00, 0x52, 0x52}},
        // Length 11: removal at 11 and at 10 (equal to the target), none below.
        RunPassCase{"RemovesWhileAtLeastTarget",
                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 10, 3, 0xFF,
                    2, {0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0xFF, 0xFF, 0xFF, 0xFF}},
        RunPassCase{"StopsBelowTarget",
                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 11, 3, 0xFF,
                    1, {0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        RunPassCase{"EmptyTrack", {}, 0, 3, 0xFF, 0, {}}),
    fixtures::CaseName());
// clang-format on

struct GapPassCase {
    const char* name;
    Bytes input;
    int removed;
    Bytes output;
};

class GapPass : public testing::TestWithParam<GapPassCase> {};

TEST_P(GapPass, RemovesTheByteBeforeEachSyncRun) {
    const GapPassCase& c = GetParam();
    Bytes buffer = c.input;
    EXPECT_EQ(strip_gaps(buffer.data(), static_cast<int>(buffer.size())), c.removed);
    buffer.resize(c.output.size());
    EXPECT_EQ(buffer, c.output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Passes, GapPass,
    testing::Values(
        GapPassCase{"OneMark", {0x52, 0x52, 0xFF, 0xFF, 0x52}, 1, {0x52, 0xFF, 0xFF, 0x52}},
        GapPassCase{"EveryMark",
                    {0x52, 0x55, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF},
                    2,
                    {0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        GapPassCase{"AtTheStart", {0x55, 0xFF, 0xFF, 0x52}, 1, {0xFF, 0xFF, 0x52}},
        GapPassCase{"NeverAnFF", {0xFF, 0xFF, 0xFF, 0xFF, 0x52}, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0x52}},
        GapPassCase{"SingleFFIsNoMark", {0x52, 0xFF, 0x52}, 0, {0x52, 0xFF, 0x52}},
        // Position length-3 can go; the last two bytes have no two bytes after them.
        GapPassCase{"ThirdLastCanGo", {0x52, 0x55, 0xFF, 0xFF}, 1, {0x52, 0xFF, 0xFF}},
        GapPassCase{"LastTwoStay", {0x52, 0x52, 0xFF, 0xFF, 0x52, 0x55, 0xFF}, 1,
                    {0x52, 0xFF, 0xFF, 0x52, 0x55, 0xFF}},
        GapPassCase{"TooShort", {0x55, 0xFF}, 0, {0x55, 0xFF}},
        GapPassCase{"EmptyTrack", {}, 0, {}}),
    fixtures::CaseName());
// clang-format on

TEST(StripGaps, LooksNoFurtherThanTheLength) {
    // Bytes 3 and 4 lie past the track: 0x55 at position 1 has only one byte after it.
    Bytes buffer = {0x52, 0x55, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(strip_gaps(buffer.data(), 3), 0);
    EXPECT_EQ(buffer, (Bytes{0x52, 0x55, 0xFF, 0xFF, 0xFF}));
}

TEST(StripRuns, LooksNoFurtherThanTheLength) {
    Bytes buffer = {0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(strip_runs(buffer.data(), 4, 0, 3, 0xFF), 0);
    EXPECT_EQ(buffer, (Bytes{0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ReduceRuns, RepeatsPassesUntilNothingOrTargetIsLeft) {
    const Bytes input = bytes_of({{0xFF, 5}, {0x52, 1}, {0xFF, 3}, {0x52, 1}, {0xFF, 2}});
    // No target: the run of 5 needs two passes; the third removes nothing.
    Bytes buffer = input;
    EXPECT_EQ(reduce_runs(buffer.data(), 12, 0, 3, 0xFF), 10);
    buffer.resize(10);
    EXPECT_EQ(buffer, bytes_of({{0xFF, 3}, {0x52, 1}, {0xFF, 3}, {0x52, 1}, {0xFF, 2}}));
    // Target 11: one pass.
    buffer = input;
    EXPECT_EQ(reduce_runs(buffer.data(), 12, 11, 3, 0xFF), 11);
    // At the target already: no pass.
    buffer = input;
    EXPECT_EQ(reduce_runs(buffer.data(), 12, 12, 3, 0xFF), 12);
    EXPECT_EQ(buffer, input);
}

TEST(ReduceRuns, MinimumZeroDeletesRunsOfZeroEntirely) {
    Bytes buffer =
        bytes_of({{0x00, 2}, {0x01, 1}, {0x00, 1}, {0x80, 1}, {0x00, 3}, {0xFF, 1}, {0x00, 1}});
    EXPECT_EQ(reduce_runs(buffer.data(), 10, 0, 0, 0x00), 3);
    buffer.resize(3);
    EXPECT_EQ(buffer, (Bytes{0x01, 0x80, 0xFF}));
}

TEST(ReduceGaps, PassesStopAtTheTarget) {
    const Bytes input = bytes_of({{0x55, 4}, {0xFF, 2}, {0x52, 4}, {0xFF, 2}});
    // Each pass takes two bytes, so 12 over a target of 11 ends at 10.
    Bytes buffer = input;
    EXPECT_EQ(reduce_gaps(buffer.data(), 12, 11), 10);
    buffer.resize(10);
    EXPECT_EQ(buffer, bytes_of({{0x55, 3}, {0xFF, 2}, {0x52, 3}, {0xFF, 2}}));
    // Nothing left to take: the front gap empties after four passes, the 0x52 block
    // after four; then the runs meet and the passes end.
    buffer = input;
    EXPECT_EQ(reduce_gaps(buffer.data(), 12, 0), 4);
    buffer.resize(4);
    EXPECT_EQ(buffer, bytes_of({{0xFF, 4}}));
    buffer = input;
    EXPECT_EQ(reduce_gaps(buffer.data(), 12, 12), 12);
    EXPECT_EQ(buffer, input);
}

}  // namespace

namespace {

// One stripping pass over the first `length` bytes; returns how many it removed.
using StripPass = std::function<int(uint8_t* buffer, int length)>;
// A whole reduction of the first `length` bytes; returns the new length.
using Reduction = std::function<int(uint8_t* buffer, int length)>;

// Both reductions are defined as their stripping pass repeated until the target is
// reached or a pass removes nothing: `reduce` must leave the same length and bytes.
void expect_same_as_repeated_passes(const Bytes& input, int target, const Reduction& reduce,
                                    const StripPass& pass, const std::string& trace) {
    Bytes expected = input;
    int expected_length = static_cast<int>(input.size());
    while (expected_length > target) {
        const int removed = pass(expected.data(), expected_length);
        if (removed == 0) break;
        expected_length -= removed;
    }
    Bytes actual = input;
    const int actual_length = reduce(actual.data(), static_cast<int>(actual.size()));
    ASSERT_EQ(actual_length, expected_length) << trace;
    ASSERT_TRUE(std::equal(actual.begin(), actual.begin() + actual_length, expected.begin()))
        << trace;
}

// The loop variables of a case, for the failure message.
std::string trace_of(uint32_t seed, int knob, int target) {
    return std::to_string(seed) + " " + std::to_string(knob) + " " + std::to_string(target);
}

// Runs of `value` of varied lengths between other bytes, from a fixed seed.
Bytes runs_track(uint32_t seed, int size, uint8_t value) {
    Bytes track;
    uint32_t state = seed;
    while (static_cast<int>(track.size()) < size) {
        state = state * 1103515245u + 12345u;
        const int run = static_cast<int>((state >> 16) % 40);
        track.insert(track.end(), static_cast<std::size_t>(run), value);
        track.push_back(static_cast<uint8_t>(value ^ (1 + (state >> 8) % 200)));
    }
    track.resize(static_cast<std::size_t>(size));
    return track;
}

}  // namespace

TEST(ReduceRuns, GivesWhatRepeatedPassesGive) {
    for (uint32_t seed = 1; seed <= 40; seed++) {
        for (int minimum_run : {0, 1, 3, 5}) {
            for (int target : {-5, 0, 300, 700, 999, 1000, 1200}) {
                const uint8_t value = seed % 2 ? 0xFF : 0x00;
                ASSERT_NO_FATAL_FAILURE(expect_same_as_repeated_passes(
                    runs_track(seed, 1000, value), target,
                    [&](uint8_t* buffer, int length) {
                        return reduce_runs(buffer, length, target, minimum_run, value);
                    },
                    [&](uint8_t* buffer, int length) {
                        return strip_runs(buffer, length, target, minimum_run, value);
                    },
                    trace_of(seed, minimum_run, target)));
            }
        }
    }
}

// Gap bytes, single 0xFF bytes and sync runs of 2 to 6 bytes in varied mixes, from a
// fixed seed: `sync_share` of 256 picks a sync run, as much again a single 0xFF.
Bytes gaps_track(uint32_t seed, int size, int sync_share) {
    Bytes track;
    uint32_t state = seed;
    while (static_cast<int>(track.size()) < size) {
        state = state * 1103515245u + 12345u;
        const int pick = static_cast<int>((state >> 16) & 0xFF);
        if (pick < sync_share) {
            track.insert(track.end(), 2 + (state >> 8) % 5, SYNC_BYTE);
        } else if (pick < 2 * sync_share) {
            track.push_back(SYNC_BYTE);
        } else {
            track.push_back(static_cast<uint8_t>(0x52 + (state >> 4) % 16));
        }
    }
    track.resize(static_cast<std::size_t>(size));
    return track;
}

TEST(ReduceGaps, GivesWhatRepeatedPassesGive) {
    for (uint32_t seed = 1; seed <= 30; seed++) {
        for (int sync_share : {1, 8, 40, 100}) {
            for (int target : {-5, 0, 200, 600, 900, 999, 1000, 1200}) {
                ASSERT_NO_FATAL_FAILURE(expect_same_as_repeated_passes(
                    gaps_track(seed, 1000, sync_share), target,
                    [&](uint8_t* buffer, int length) {
                        return reduce_gaps(buffer, length, target);
                    },
                    [](uint8_t* buffer, int length) { return strip_gaps(buffer, length); },
                    trace_of(seed, sync_share, target)));
            }
        }
    }
}

// One sync run behind a long gap (the slow case of one pass per byte): the gap is cut
// from its end, next to the sync, down to the target.
TEST(ReduceGaps, OneSyncBehindALongGapIsCutToTheTarget) {
    Bytes track(RAW_TRACK_SIZE, 0x55);
    track[RAW_TRACK_SIZE - 2] = SYNC_BYTE;
    track[RAW_TRACK_SIZE - 1] = SYNC_BYTE;
    EXPECT_EQ(reduce_gaps(track.data(), RAW_TRACK_SIZE, 6234), 6234);
    EXPECT_TRUE(
        std::all_of(track.begin(), track.begin() + 6232, [](uint8_t b) { return b == 0x55; }));
    EXPECT_EQ(track[6232], SYNC_BYTE);
    EXPECT_EQ(track[6233], SYNC_BYTE);
}

// A whole capture that is one long run (a blank or erased track) once took a pass per
// removed byte; the result is the run cut to the target in one go.
TEST(ReduceRuns, OneLongRunIsCutToTheTarget) {
    Bytes track(RAW_TRACK_SIZE, 0x00);
    track[0] = 0x52;
    EXPECT_EQ(reduce_runs(track.data(), RAW_TRACK_SIZE, 6234, 3, 0x00), 6234);
    EXPECT_EQ(track[0], 0x52);
    EXPECT_TRUE(
        std::all_of(track.begin() + 1, track.begin() + 6234, [](uint8_t b) { return b == 0; }));
}
