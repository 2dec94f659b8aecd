#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "disk.h"
#include "fixtures.h"
#include "sector.h"
#include "settings.h"
#include "state_reset.h"
#include "track_check.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// One revolution of `track` of a disk in which every sector of that track is
// freshly formatted.
fixtures::TestDisk formatted_track_disk(int track) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    for (int s = 0; s < sector_map[track]; s++)
        disk.sector(track, s) = fixtures::formatted_sector();
    return disk;
}

// A slot of `fill` bytes with `value` written `count` times from `at` on (wrapping).
Bytes slot_with(uint8_t fill, int at, int count, uint8_t value) {
    Bytes slot(RAW_TRACK_SIZE, fill);
    for (int i = 0; i < count; i++) slot[(at + i) % RAW_TRACK_SIZE] = value;
    return slot;
}

// ---------------------------------------------------------------------------------
// Formatted test

struct FormattedCase {
    const char* name;
    Bytes slot;
    int expected;
};

class Formatted : public testing::TestWithParam<FormattedCase> {};

TEST_P(Formatted, NeedsSixteenGoodPositionsInARow) {
    EXPECT_EQ(check_formatted(GetParam().slot.data()), GetParam().expected);
}

// In a slot of 0x00 every byte is bad; a 0xFF byte is good even after 0x00 (its
// word 00 11111111 has no three 0 bits), so N bytes 0xFF give exactly N good
// positions. A 0x55 after 0x00 is bad (00 0 1010101), after 0x55 good.
Bytes sixteen_0x55_at_start(uint8_t last_byte) {
    Bytes slot = slot_with(0x00, 0, 16, 0x55);
    slot[RAW_TRACK_SIZE - 1] = last_byte;
    return slot;
}

Bytes slot_of_real_track() {
    Bytes slot(RAW_TRACK_SIZE, 0x00);
    Bytes track = fixtures::track_gcr(fixtures::make_random_disk(), 1);
    std::copy(track.begin(), track.end(), slot.begin());
    return slot;
}

INSTANTIATE_TEST_SUITE_P(
    Slots, Formatted,
    testing::Values(
        FormattedCase{"AllZero", Bytes(RAW_TRACK_SIZE, 0x00), 0},
        FormattedCase{"AllFF", Bytes(RAW_TRACK_SIZE, 0xFF), 1},
        FormattedCase{"Fifteen", slot_with(0x00, 1000, 15, 0xFF), 0},
        FormattedCase{"Sixteen", slot_with(0x00, 1000, 16, 0xFF), 1},
        FormattedCase{"SixteenAtTheEnd", slot_with(0x00, RAW_TRACK_SIZE - 16, 16, 0xFF), 1},
        // Runs that start and end between multiples of eight.
        FormattedCase{"FifteenFromAnOddPosition", slot_with(0x00, 1001, 15, 0xFF), 0},
        FormattedCase{"SixteenFromAnOddPosition", slot_with(0x00, 1001, 16, 0xFF), 1},
        FormattedCase{"SixteenEndingPastAGroup", slot_with(0x00, 1007, 16, 0xFF), 1},
        FormattedCase{"SixteenAtTheStart", slot_with(0x00, 0, 16, 0xFF), 1},
        FormattedCase{"FifteenAtTheEnd", slot_with(0x00, RAW_TRACK_SIZE - 15, 15, 0xFF), 0},
        FormattedCase{"SixteenEndingOneBeforeTheEnd",
                      slot_with(0x00, RAW_TRACK_SIZE - 17, 16, 0xFF), 1},
        // The count does not carry over from the end of the slot to its start.
        FormattedCase{"SixteenSplitOverTheWrap", slot_with(0x00, RAW_TRACK_SIZE - 8, 16, 0xFF), 0},
        // Position 0 takes the last byte as its predecessor.
        FormattedCase{"FirstByteGoodThroughLastByte", sixteen_0x55_at_start(0x55), 1},
        FormattedCase{"FirstByteBadThroughLastByte", sixteen_0x55_at_start(0x00), 0},
        FormattedCase{"RealTrackThenZeros", slot_of_real_track(), 1}),
    fixtures::CaseName());

// ---------------------------------------------------------------------------------
// Sync flags

struct SyncFlagCase {
    const char* name;
    int length;
    int sync_like;       // bytes among 0..length-2 that look like sync
    uint8_t sync_value;  // 0xFF or 0x7F
    uint8_t filler;      // the other bytes among 0..length-2
    uint8_t last;        // byte length-1, never counted
    uint8_t density;
    uint8_t expected;
};

class SyncFlags : public testing::TestWithParam<SyncFlagCase> {};

TEST_P(SyncFlags, FlagsFollowTheCountOfSyncLikeBytes) {
    const SyncFlagCase& c = GetParam();
    // One byte more than the track, so that length 0 still has a valid pointer.
    Bytes data(static_cast<size_t>(c.length) + 1, c.filler);
    for (int i = 0; i < c.sync_like; i++) data[i] = c.sync_value;
    if (c.length > 0) data[c.length - 1] = c.last;
    EXPECT_EQ(check_sync_flags(data.data(), c.density, c.length), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, SyncFlags,
    testing::Values(
        SyncFlagCase{"NoneIsNoSync", 7000, 0, 0xFF, 0x55, 0x55, 0x03, 0x43},
        SyncFlagCase{"LastByteIsNotCounted", 7000, 0, 0xFF, 0x55, 0xFF, 0x03, 0x43},
        SyncFlagCase{"SixNineNineSevenIsKiller", 7000, 6997, 0xFF, 0x55, 0x55, 0x03, 0x83},
        SyncFlagCase{"SixNineNineSixIsNeither", 7000, 6996, 0xFF, 0x55, 0xFF, 0x03, 0x03},
        SyncFlagCase{"SevenLowBitsAreEnough", 7000, 6997, 0x7F, 0x55, 0x55, 0x01, 0x81},
        SyncFlagCase{"TopBitAloneIsNotSync", 7000, 6999, 0xFE, 0x55, 0x55, 0x02, 0x42},
        SyncFlagCase{"OneSyncByteIsNeither", 7000, 1, 0xFF, 0x55, 0x55, 0x00, 0x00},
        SyncFlagCase{"SetBitsStay", 7000, 100, 0xFF, 0x55, 0x55, 0xC2, 0xC2},
        SyncFlagCase{"LengthZero", 0, 0, 0xFF, 0xFF, 0xFF, 0x02, 0x42},
        SyncFlagCase{"LengthOne", 1, 0, 0xFF, 0xFF, 0xFF, 0x02, 0x42}),
    fixtures::CaseName());

// ---------------------------------------------------------------------------------
// Sector errors

TEST(CheckErrors, PerfectTrackHasNoErrorsAndClearsTheText) {
    fixtures::TestDisk disk = fixtures::make_random_disk();
    for (int track : {1, 18, 25, 35}) {
        Bytes gcr = fixtures::track_gcr(disk, track);
        std::string text = "left over";
        EXPECT_EQ(check_errors(gcr.data(), static_cast<int>(gcr.size()), 2 * track, disk.id, text),
                  0)
            << "track " << track;
        EXPECT_EQ(text, "") << "track " << track;
    }
}

// The error list of one track: one entry per faulty sector, "[E<code>S<sector>]".
struct ErrorListCase {
    const char* name;
    std::function<Bytes()> track;
    int halftrack;
    const char* id;  // the disk ID the sectors are checked against
    int errors;
    std::string text;
};

// Track `track` of a random disk with each (sector, code) of `faults` as its error.
Bytes track_with_faults(int track, std::initializer_list<std::pair<int, uint8_t>> faults) {
    fixtures::TestDisk disk = fixtures::make_random_disk();
    for (const auto& [sector, code] : faults) disk.error(track, sector) = code;
    return fixtures::track_gcr(disk, track);
}

// "[E<code>S0]" to "[E<code>S<count - 1>]".
std::string every_sector(int code, int count) {
    std::string text;
    for (int s = 0; s < count; s++)
        text += "[E" + std::to_string(code) + "S" + std::to_string(s) + "]";
    return text;
}

class ErrorList : public testing::TestWithParam<ErrorListCase> {};

TEST_P(ErrorList, ListsEachFaultySectorWithItsCode) {
    const ErrorListCase& c = GetParam();
    const Bytes gcr = c.track();
    const uint8_t id[2] = {static_cast<uint8_t>(c.id[0]), static_cast<uint8_t>(c.id[1])};
    std::string text;
    EXPECT_EQ(check_errors(gcr.data(), static_cast<int>(gcr.size()), c.halftrack, id, text),
              c.errors);
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    CheckErrors, ErrorList,
    testing::Values(
        ErrorListCase{"FaultySectors",
                      [] {
                          return track_with_faults(1, {{3, ERR_HEADER_CHECKSUM}, {7, ERR_NO_DATA}});
                      },
                      2, "AB", 2, "[E9S3][E4S7]"},
        // Halftrack 37 is track 18.5: decoded as track 18 with its 19 sectors.
        ErrorListCase{
            "HalftrackUsesTheTrackBelowIt",
            [] {
                return track_with_faults(18, {{0, ERR_DATA_CHECKSUM}, {18, ERR_ID_MISMATCH}});
            },
            37, "AB", 2, "[E5S0][E11S18]"},
        ErrorListCase{"TrackWithoutSyncFailsEverySector",
                      [] { return Bytes(NOMINAL_CAPACITY[3], 0x55); }, 2, "AB", 21,
                      every_sector(3, 21)},
        ErrorListCase{"OtherDiskIdGivesMismatchOnEverySector",
                      [] { return fixtures::track_gcr(fixtures::make_random_disk(), 31); }, 62,
                      "XY", 17, every_sector(11, 17)}),
    fixtures::CaseName());

// ---------------------------------------------------------------------------------
// Empty sectors

TEST(CheckEmpty, FreshlyFormattedTrackListsEverySector) {
    fixtures::TestDisk disk = formatted_track_disk(1);
    Bytes gcr = fixtures::track_gcr(disk, 1);
    std::string list;
    for (int s = 0; s < 21; s++) list += std::to_string(s) + "-";
    std::string text;
    EXPECT_EQ(check_empty(gcr.data(), static_cast<int>(gcr.size()), 2, disk.id, text), 21);
    EXPECT_EQ(text, "EMPTY:21 (" + list + ")");
}

TEST(CheckEmpty, ListsOnlyTheEmptySectors) {
    fixtures::TestDisk disk = fixtures::make_random_disk();
    disk.sector(1, 4) = fixtures::formatted_sector();
    disk.sector(1, 11) = fixtures::formatted_sector();
    Bytes gcr = fixtures::track_gcr(disk, 1);
    std::string text;
    EXPECT_EQ(check_empty(gcr.data(), static_cast<int>(gcr.size()), 2, disk.id, text), 2);
    EXPECT_EQ(text, "EMPTY:2 (4-11-)");
}

TEST(CheckEmpty, LooksOnlyAtDataBytesOneTo255) {
    fixtures::TestDisk disk = fixtures::make_random_disk();
    fixtures::SectorData first_byte_differs = fixtures::formatted_sector();
    first_byte_differs[0] = 0x00;
    fixtures::SectorData last_byte_differs = fixtures::formatted_sector();
    last_byte_differs[255] = 0x02;
    fixtures::SectorData second_byte_differs = fixtures::formatted_sector();
    second_byte_differs[1] = 0x00;
    disk.sector(25, 2) = first_byte_differs;
    disk.sector(25, 3) = last_byte_differs;
    disk.sector(25, 4) = second_byte_differs;
    Bytes gcr = fixtures::track_gcr(disk, 25);
    std::string text;
    EXPECT_EQ(check_empty(gcr.data(), static_cast<int>(gcr.size()), 50, disk.id, text), 1);
    EXPECT_EQ(text, "EMPTY:1 (2-)");
}

TEST(CheckEmpty, SectorWithAnErrorIsNeverEmpty) {
    fixtures::TestDisk disk = formatted_track_disk(18);
    disk.error(18, 0) = ERR_DATA_CHECKSUM;
    disk.error(18, 5) = ERR_HEADER_CHECKSUM;
    disk.error(18, 6) = ERR_ID_MISMATCH;
    Bytes gcr = fixtures::track_gcr(disk, 18);
    std::string list;
    for (int s = 1; s < 19; s++) {
        if (s != 5 && s != 6) list += std::to_string(s) + "-";
    }
    std::string text;
    EXPECT_EQ(check_empty(gcr.data(), static_cast<int>(gcr.size()), 36, disk.id, text), 16);
    EXPECT_EQ(text, "EMPTY:16 (" + list + ")");
}

TEST(CheckEmpty, NoEmptySectorLeavesTheTextEmpty) {
    fixtures::TestDisk disk = fixtures::make_random_disk();
    Bytes gcr = fixtures::track_gcr(disk, 1);
    std::string text = "EMPTY:3 (1-2-3-)";
    EXPECT_EQ(check_empty(gcr.data(), static_cast<int>(gcr.size()), 2, disk.id, text), 0);
    EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------------------------
// Bad GCR runs
//
// The tracks are 0x55 bytes (good after 0x55, and after 0x8B, whose low bits are 11)
// with bad bytes 0x8B (10001011, bad whatever precedes it) placed at offset 10.
// Trims of 0x8B: fix_first_gcr keeps the bits before its run 000 (bits 6-4): 0x80;
// fix_last_gcr keeps the bits below it: 0x0B. Neither depends on the predecessor
// for this byte.

constexpr uint8_t G = 0x55;
constexpr uint8_t B = 0x8B;
constexpr int RUN_AT = 10;
constexpr int SMALL_TRACK = 40;

struct BadGcrCase {
    const char* name;
    int level;
    Bytes pattern;  // written at RUN_AT into a track of G
    int count;
    Bytes expected;  // the pattern after the check
};

class BadGcr : public fixtures::ScannerStateTest, public testing::WithParamInterface<BadGcrCase> {};

TEST_P(BadGcr, CountsAndRewritesTheRun) {
    const BadGcrCase& c = GetParam();
    fix_gcr = c.level;
    Bytes track(SMALL_TRACK, G);
    std::copy(c.pattern.begin(), c.pattern.end(), track.begin() + RUN_AT);
    Bytes expected(SMALL_TRACK, G);
    std::copy(c.expected.begin(), c.expected.end(), expected.begin() + RUN_AT);

    EXPECT_EQ(check_bad_gcr(track.data(), SMALL_TRACK), c.count);
    EXPECT_EQ(track, expected);
}

std::vector<BadGcrCase> bad_gcr_cases() {
    return {
        {"RunOfFiveLevel0", 0, {B, B, B, B, B}, 5, {B, B, B, B, B}},
        {"RunOfFiveLevel1", 1, {B, B, B, B, B}, 5, {B, 0, 0, 0, B}},
        {"RunOfFiveLevel2", 2, {B, B, B, B, B}, 5, {0x80, 0, 0, 0, 0x0B}},
        {"RunOfFiveLevel3", 3, {B, B, B, B, B}, 5, {0, 0, 0, 0, 0x0B}},
        {"RunOfFiveLevel4", 4, {B, B, B, B, B}, 5, {0, 0, 0, 0, 0x0B}},
        {"RunOfThreeLevel1", 1, {B, B, B}, 3, {B, 0, B}},
        {"RunOfThreeLevel2", 2, {B, B, B}, 3, {0x80, 0, 0x0B}},
        {"GoodByteInsideRunLevel0", 0, {B, B, G, B, B}, 5, {B, B, G, B, B}},
        {"GoodByteInsideRunLevel1", 1, {B, B, G, B, B}, 5, {B, 0, 0, 0, B}},
        {"GoodByteInsideRunLevel2", 2, {B, B, G, B, B}, 5, {0x80, 0, 0, 0, 0x0B}},
        {"GoodByteInsideRunLevel3", 3, {B, B, G, B, B}, 5, {0, 0, 0, 0, 0x0B}},
        {"GoodByteSecondInRunLevel1", 1, {B, G, B, B}, 4, {B, 0, 0, B}},
        {"RunOfTwoLevel1", 1, {B, B}, 2, {B, B}},
        {"RunOfTwoLevel2", 2, {B, B}, 2, {0x80, 0x0B}},
        {"RunOfTwoLevel3", 3, {B, B}, 2, {0, 0x0B}},
        {"SingleLevel0", 0, {B}, 1, {B}},
        {"SingleLevel1", 1, {B}, 1, {B}},
        {"SingleLevel2", 2, {B}, 1, {B}},
        {"SingleLevel3", 3, {B}, 1, {0x0B}},
        // Two good bytes end a run: two single bad bytes.
        {"TwoGoodBytesSplitLevel2", 2, {B, G, G, B}, 2, {B, G, G, B}},
        {"TwoGoodBytesSplitLevel3", 3, {B, G, G, B}, 2, {0x0B, G, G, 0x0B}},
        {"NoBadByte", 3, {G, G, G}, 0, {G, G, G}},
    };
}

INSTANTIATE_TEST_SUITE_P(Runs, BadGcr, testing::ValuesIn(bad_gcr_cases()), fixtures::CaseName());

class BadGcrEdges : public fixtures::ScannerStateTest {};

TEST_F(BadGcrEdges, BadLastByteIsNotCounted) {
    for (int level = 0; level <= 3; level++) {
        fix_gcr = level;
        Bytes track(SMALL_TRACK, G);
        track[SMALL_TRACK - 1] = B;
        const Bytes before = track;
        EXPECT_EQ(check_bad_gcr(track.data(), SMALL_TRACK), 0) << "level " << level;
        EXPECT_EQ(track, before) << "level " << level;
    }
}

TEST_F(BadGcrEdges, RunOpenAtTheEndIsNotClosed) {
    // Bad bytes at the last three positions, level 2: the walk stops before the last
    // byte, so the first byte is trimmed, the second counted, and nothing else.
    fix_gcr = 2;
    Bytes track(SMALL_TRACK, G);
    for (int i = SMALL_TRACK - 3; i < SMALL_TRACK; i++) track[i] = B;
    Bytes expected = track;
    expected[SMALL_TRACK - 3] = 0x80;
    EXPECT_EQ(check_bad_gcr(track.data(), SMALL_TRACK), 2);
    EXPECT_EQ(track, expected);
}

TEST_F(BadGcrEdges, RunAtPositionZeroSeesTheLastByte) {
    // 0x55 after a last byte 0x00 is bad (00 0 1010101), so position 0 starts a run
    // together with the bad bytes 1 and 2; the good 0x55 at 3 closes it.
    fix_gcr = 2;
    Bytes track(SMALL_TRACK, G);
    track[1] = B;
    track[2] = B;
    track[SMALL_TRACK - 1] = 0x00;
    Bytes expected = track;
    // Position 0: word 00 01010101, first run of 000 at bits 9-7: nothing kept.
    expected[0] = 0x00;
    expected[1] = 0x00;
    expected[2] = 0x0B;
    // Byte 39 (0x00 after 0x55, bad) is the last byte and is never counted.
    EXPECT_EQ(check_bad_gcr(track.data(), SMALL_TRACK), 3);
    EXPECT_EQ(track, expected);
}

TEST_F(BadGcrEdges, CountIsTheSameAtEveryLevelAndLevel0ChangesNothing) {
    // A real track with damage sprinkled in: runs of several lengths, a good byte
    // inside a run, single bad bytes.
    Bytes track = fixtures::track_gcr(fixtures::make_random_disk(), 1);
    const int length = static_cast<int>(track.size());
    const struct {
        int at;
        Bytes bytes;
    } damage[] = {{100, {0x00, 0x00, 0x00, 0x00}},
                  {900, {0x88}},
                  {2000, {0x88, 0x55, 0x88}},
                  {4000, {0x01, 0x02, 0x04, 0x08, 0x10}},
                  {length - 6, {0x00, 0x00}}};
    for (const auto& d : damage) std::copy(d.bytes.begin(), d.bytes.end(), track.begin() + d.at);

    fix_gcr = 0;
    Bytes level0 = track;
    const int count = check_bad_gcr(level0.data(), length);
    EXPECT_GT(count, 0);
    EXPECT_EQ(level0, track);
    for (int level = 1; level <= 4; level++) {
        fix_gcr = level;
        Bytes copy = track;
        EXPECT_EQ(check_bad_gcr(copy.data(), length), count) << "level " << level;
        EXPECT_NE(copy, track) << "level " << level;
    }
}

// ---------------------------------------------------------------------------------
// Trimming single bytes

struct TrimCase {
    const char* name;
    uint8_t predecessor;
    uint8_t byte;
    uint8_t first;  // after fix_first_gcr
    uint8_t last;   // after fix_last_gcr
};

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, KeepsTheBitsOutsideTheZeroRun) {
    const TrimCase& c = GetParam();
    // Position 1, and position 0 with the predecessor as the last byte of the ring.
    for (int position : {1, 0}) {
        Bytes data = {G, G, G, G};
        data[position] = c.byte;
        data[position == 0 ? 3 : 0] = c.predecessor;
        Bytes first = data;
        fix_first_gcr(first.data(), 4, position);
        EXPECT_EQ(first[position], c.first) << "position " << position;
        Bytes last = data;
        fix_last_gcr(last.data(), 4, position);
        EXPECT_EQ(last[position], c.last) << "position " << position;
        // Nothing but the byte itself changes.
        first[position] = data[position];
        last[position] = data[position];
        EXPECT_EQ(first, data);
        EXPECT_EQ(last, data);
    }
}

// Words are predecessor bits 1-0, then the byte.
INSTANTIATE_TEST_SUITE_P(Examples, Trim,
                         testing::Values(
                             // 11 10001011: first 000 at bits 6-4.
                             TrimCase{"Example8B", 0x03, 0x8B, 0x80, 0x0B},
                             // 11 11000101: first and last 000 at bits 5-3.
                             TrimCase{"ExampleC5", 0x03, 0xC5, 0xC0, 0x05},
                             // 00 00111111: the run starts in the predecessor; all bits follow it,
                             // and all lie below it.
                             TrimCase{"RunFromPredecessor", 0x00, 0x3F, 0x00, 0x3F},
                             // 11 00100011: only 000 at bits 4-2.
                             TrimCase{"PredecessorEnding11", 0x03, 0x23, 0x20, 0x03},
                             // 00 00100011: first 000 at bits 9-7, last at bits 4-2.
                             TrimCase{"PredecessorEnding00", 0x00, 0x23, 0x00, 0x03},
                             // 01 00000001: first 000 at bits 7-5, last at bits 3-1.
                             TrimCase{"LongZeroRun", 0x01, 0x01, 0x00, 0x01}),
                         fixtures::CaseName());

TEST(TrimDeathTest, GoodByteIsAProgrammingError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes data = {G, G, G, G};
    EXPECT_DEATH(fix_first_gcr(data.data(), 4, 1), "fix_first_gcr");
    EXPECT_DEATH(fix_last_gcr(data.data(), 4, 2), "fix_last_gcr");
}

}  // namespace
