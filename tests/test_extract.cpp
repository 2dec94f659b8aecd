// Cutting a capture to one revolution and choosing its start: the decision order,
// forced and raw choices, the start finders, the notes and the whole-disk pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cycle_support.h"
#include "disk.h"
#include "extract.h"
#include "fixtures.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;

constexpr uint8_t UNSET = 0xEE;      // alignment record before a call
constexpr uint8_t UNTOUCHED = 0xAA;  // destination bytes before a call
constexpr int ZONE3 = 3;
constexpr int TRACK1 = 1;
constexpr int TAIL_GAP_START = 354;  // offset of the tail gap inside a default sector

const fixtures::TestDisk& test_disk() {
    static const fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    return disk;
}

struct Extracted {
    int length = 0;
    uint8_t alignment = UNSET;
    Bytes track;
    bool tail_untouched = true;
    std::string printed;
};

Extracted run_extract(const Bytes& capture, int track, int zone, uint8_t alignment_before = UNSET) {
    Extracted e;
    e.alignment = alignment_before;
    Bytes destination(RAW_TRACK_SIZE, UNTOUCHED);
    TrackWorkspace workspace;
    e.printed = fixtures::capture_stdout([&] {
        e.length = extract_GCR_track(workspace, destination.data(), capture.data(), e.alignment,
                                     track, static_cast<int>(capacity_min[zone]),
                                     static_cast<int>(capacity_max[zone]));
    });
    int written = std::clamp(e.length, 0, RAW_TRACK_SIZE);
    e.track.assign(destination.begin(), destination.begin() + written);
    e.tail_untouched = std::all_of(destination.begin() + written, destination.end(),
                                   [](uint8_t b) { return b == UNTOUCHED; });
    return e;
}

// The revolution of `n` bytes that begins at offset `anchor` of `revolution`.
Bytes starting_at(const Bytes& revolution, int anchor) {
    return fixtures::make_capture(revolution, anchor, static_cast<int>(revolution.size()));
}

// Where the sync-based search starts the cycle in a capture of `revolution` rotated
// by `rotation`: the capture's first byte when it follows a sync, else the first
// sync end of the capture.
int cycle_start(const Bytes& revolution, int rotation, const Bytes& capture) {
    int n = static_cast<int>(revolution.size());
    if (track_builders::is_ring_sync_end(revolution, ((rotation % n) + n) % n)) return 0;
    return track_builders::next_sync_end(capture, 0);
}

Bytes doubled(const Bytes& cycle) {
    Bytes out = cycle;
    out.insert(out.end(), cycle.begin(), cycle.end());
    return out;
}

std::string formatted(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A track of track 1 and the offset of its revolution where extraction should start.
struct Built {
    Bytes revolution;
    int anchor;
};

// Every sector with the default layout: sector 0's sync starts the revolution.
Built plain_track() {
    return {track_builders::dos_track(test_disk(), TRACK1, track_builders::full_plan(TRACK1)), 0};
}

// The stretch after sector k's data block grows by `extra`; anchor: sector k + 1.
Built longer_stretch_after(int k, int extra) {
    std::vector<track_builders::SectorPlan> plan = track_builders::full_plan(TRACK1);
    plan[k].layout.tail_gap += extra;
    return {track_builders::dos_track(test_disk(), TRACK1, plan),
            track_builders::plan_offset(plan, k + 1)};
}

// Sectors 1 to 20 only, stretches of 350 bytes, one of 364 before sector 10.
Built without_sector0() {
    std::vector<track_builders::SectorPlan> plan;
    for (int s = 1; s < sector_map[TRACK1]; s++) {
        fixtures::TrackLayout layout;
        layout.tail_gap = s == 9 ? 34 : 20;
        plan.push_back({s, layout});
    }
    return {track_builders::dos_track(test_disk(), TRACK1, plan),
            track_builders::plan_offset(plan, 9)};
}

// Sector 12's header sync is 12 bytes long, every other sync 5.
Built long_sync_at_sector12() {
    std::vector<track_builders::SectorPlan> plan = track_builders::full_plan(TRACK1);
    plan[12].layout.header_sync = 12;
    return {track_builders::dos_track(test_disk(), TRACK1, plan),
            track_builders::plan_offset(plan, 12)};
}

// Four 0x00 bytes in sector 3's tail gap: they and the 0x55 after them are bad GCR.
Built bad_run_in_sector3() {
    std::vector<track_builders::SectorPlan> plan = track_builders::full_plan(TRACK1);
    plan[3].layout.tail_gap = 20;
    Built built{track_builders::dos_track(test_disk(), TRACK1, plan), 0};
    int zeros = track_builders::plan_offset(plan, 3) + TAIL_GAP_START + 8;
    std::fill(built.revolution.begin() + zeros, built.revolution.begin() + zeros + 4, 0x00);
    built.anchor = zeros + 5;
    return built;
}

// Sector 7's tail gap is 30 bytes of 0x55, the longest run of one value.
Built long_gap_after_sector7() {
    std::vector<track_builders::SectorPlan> plan = track_builders::full_plan(TRACK1);
    plan[7].layout.tail_gap = 30;
    return {track_builders::dos_track(test_disk(), TRACK1, plan),
            track_builders::plan_offset(plan, 8)};
}

class ExtractTest : public fixtures::ScannerStateTest {};

// --- Tracks with sync marks -------------------------------------------------------

struct DosCase {
    const char* name;
    std::function<Built()> build;
    uint8_t choice;  // align_map entry of the track
    uint8_t expected_alignment;
};

TEST_F(ExtractTest, ChoosesTheStartOfSyncedTracks) {
    const DosCase cases[] = {
        {"sector 0 when every stretch is short", plain_track, 0, ALIGN_SEC0},
        {"369 bytes keep sector 0",
         [] {
             return Built{longer_stretch_after(5, 32).revolution, 0};
         },
         0, ALIGN_SEC0},
        {"370 bytes win over sector 0", [] { return longer_stretch_after(5, 33); }, 0, ALIGN_GAP},
        {"longest stretch without sector 0", without_sector0, 0, ALIGN_GAP},
        {"forced gap", [] { return longer_stretch_after(9, 10); }, ALIGN_GAP, ALIGN_GAP},
        {"forced sector 0",
         [] {
             return Built{longer_stretch_after(5, 33).revolution, 0};
         },
         ALIGN_SEC0, ALIGN_SEC0},
        {"forced longest sync", long_sync_at_sector12, ALIGN_SYNC, ALIGN_SYNC},
        {"forced bad GCR", bad_run_in_sector3, ALIGN_BADGCR, ALIGN_BADGCR},
        {"forced autogap", long_gap_after_sector7, ALIGN_AUTO, ALIGN_AUTO},
        {"forced sector 0 without one falls back", without_sector0, ALIGN_SEC0, ALIGN_GAP},
        {"forced bad GCR without any falls back", plain_track, ALIGN_BADGCR, ALIGN_SEC0},
    };
    for (const DosCase& c : cases) {
        Built built = c.build();
        const int n = static_cast<int>(built.revolution.size());
        ASSERT_GE(n, static_cast<int>(capacity_min[ZONE3]) - 150) << c.name;
        ASSERT_LE(n, static_cast<int>(capacity_max[ZONE3])) << c.name;
        for (int rotation : {0, 5, 1234, -3}) {
            SCOPED_TRACE(std::string(c.name) + ", rotation " + std::to_string(rotation));
            align_map[TRACK1] = c.choice;
            Bytes capture = fixtures::make_capture(built.revolution, rotation);
            Extracted e = run_extract(capture, TRACK1, ZONE3);
            EXPECT_EQ(e.length, n);
            EXPECT_EQ(e.alignment, c.expected_alignment);
            EXPECT_TRUE(e.track == starting_at(built.revolution, built.anchor));
            EXPECT_TRUE(e.tail_untouched);
            // A sync end at the capture's very end defeats the sync-based search; the
            // byte-wise search then finds the same revolution.
            bool fallback = track_builders::sync_end_meets_zero_tail(capture, gap_match_length);
            EXPECT_EQ(e.printed, fallback ? "!" : "");
        }
    }
}

TEST_F(ExtractTest, RawChoiceKeepsTheCycleAsFound) {
    Built built = longer_stretch_after(5, 33);
    align_map[TRACK1] = ALIGN_RAW;
    for (int rotation : {0, 5, 3000}) {
        SCOPED_TRACE(rotation);
        Bytes capture = fixtures::make_capture(built.revolution, rotation);
        ASSERT_FALSE(track_builders::sync_end_meets_zero_tail(capture, gap_match_length));
        Extracted e = run_extract(capture, TRACK1, ZONE3, ALIGN_GAP);
        EXPECT_EQ(e.length, static_cast<int>(built.revolution.size()));
        EXPECT_EQ(e.alignment, ALIGN_NONE);
        int start = cycle_start(built.revolution, rotation, capture);
        EXPECT_TRUE(e.track == starting_at(built.revolution, rotation + start));
    }
    // Without a cycle the capture is kept whole.
    Bytes killer(RAW_TRACK_SIZE, 0xFF);
    Extracted e = run_extract(killer, TRACK1, ZONE3, ALIGN_SYNC);
    EXPECT_EQ(e.length, RAW_TRACK_SIZE);
    EXPECT_EQ(e.alignment, ALIGN_NONE);
    EXPECT_TRUE(e.track == killer);
}

TEST_F(ExtractTest, CycleLongerThanTheMaximumIsTakenFromTheByteWiseSearch) {
    fixtures::TrackLayout layout;
    layout.length = 7900;  // 319 bytes of 0x55 behind sector 20
    Bytes revolution = fixtures::track_gcr(test_disk(), TRACK1, layout);
    verbose = 1;
    Extracted e = run_extract(fixtures::make_capture(revolution, 2500), TRACK1, ZONE3);
    EXPECT_EQ(e.length, 7900);
    EXPECT_EQ(e.printed.rfind("![LONG, max=7770>7900] {sec0=", 0), 0u) << e.printed;
    EXPECT_EQ(e.alignment, ALIGN_GAP);
    EXPECT_TRUE(e.track == revolution);
}

TEST_F(ExtractTest, MinimumIsLoweredUnlessIgnored) {
    Built built = plain_track();  // 7581 bytes: above 7616 - 150, below 7616
    Bytes capture = fixtures::make_capture(built.revolution, 321);
    Extracted lowered = run_extract(capture, TRACK1, ZONE3);
    EXPECT_EQ(lowered.length, 7581);
    EXPECT_EQ(lowered.printed, "");

    cap_min_ignore = 1;
    Extracted kept = run_extract(capture, TRACK1, ZONE3);
    EXPECT_EQ(kept.length, RAW_TRACK_SIZE);
    EXPECT_EQ(kept.printed, "!");
}

// --- Tracks without sync marks ----------------------------------------------------

// Plain GCR without sync marks or repeated values, with some bytes replaced.
Bytes plain_with(int n, uint32_t seed, const std::function<void(Bytes&)>& edit) {
    Bytes data = track_builders::plain_gcr(n, seed);
    edit(data);
    return data;
}

TEST_F(ExtractTest, TrackWithoutSyncIsAlignedByWhatItsDataAllows) {
    const int n = 7500;
    const std::vector<int> lone_ff = {1000, 3000, 6000};
    // A single 0xFF after a byte ending in bits 10 is no sync mark.
    Bytes with_ff = plain_with(n, 31, [&](Bytes& d) {
        for (int f : lone_ff) {
            d[f - 1] = 0x52;
            d[f] = 0xFF;
        }
    });
    Bytes with_run =
        plain_with(n, 32, [](Bytes& d) { std::fill(d.begin() + 3000, d.begin() + 3012, 0x55); });
    Bytes bare = track_builders::plain_gcr(n, 33);
    ASSERT_NE(bare.front(), bare.back());

    for (int rotation : {0, 100, 4321}) {
        SCOPED_TRACE(rotation);
        // The cycle starts at the capture's first byte, so the first 0xFF of the cycle
        // is the one that follows the rotation most closely.
        int first_ff = *std::min_element(lone_ff.begin(), lone_ff.end(), [&](int a, int b) {
            return (a - rotation + n) % n < (b - rotation + n) % n;
        });
        Extracted sync = run_extract(fixtures::make_capture(with_ff, rotation), TRACK1, ZONE3);
        EXPECT_EQ(sync.length, n);
        EXPECT_EQ(sync.alignment, ALIGN_SYNC);
        EXPECT_TRUE(sync.track == starting_at(with_ff, first_ff));
        EXPECT_EQ(sync.printed, "!");

        Extracted autogap = run_extract(fixtures::make_capture(with_run, rotation), TRACK1, ZONE3);
        EXPECT_EQ(autogap.length, n);
        EXPECT_EQ(autogap.alignment, ALIGN_AUTO);
        EXPECT_TRUE(autogap.track == starting_at(with_run, 3012));
        EXPECT_EQ(autogap.printed, "!");

        Extracted none = run_extract(fixtures::make_capture(bare, rotation), TRACK1, ZONE3);
        EXPECT_EQ(none.length, n);
        EXPECT_EQ(none.alignment, ALIGN_NONE);
        EXPECT_TRUE(none.track == starting_at(bare, rotation));
        EXPECT_EQ(none.printed, "!");
    }

    // A forced method that finds nothing ends in the automatic choice.
    align_map[TRACK1] = ALIGN_SYNC;
    Extracted fallback = run_extract(fixtures::make_capture(with_run, 100), TRACK1, ZONE3);
    EXPECT_EQ(fallback.alignment, ALIGN_AUTO);
    EXPECT_TRUE(fallback.track == starting_at(with_run, 3012));
}

TEST_F(ExtractTest, CaptureWithoutCycleIsAlignedWhole) {
    // 0xFF runs of 9 and 6 bytes are sync marks, but nothing repeats. The longest
    // sync wins before any gap between syncs is measured.
    Bytes syncs = plain_with(RAW_TRACK_SIZE, 41, [](Bytes& d) {
        std::fill(d.begin() + 2000, d.begin() + 2009, 0xFF);
        std::fill(d.begin() + 5000, d.begin() + 5006, 0xFF);
    });
    Bytes run = plain_with(RAW_TRACK_SIZE, 42,
                           [](Bytes& d) { std::fill(d.begin() + 4000, d.begin() + 4016, 0x55); });
    Bytes killer(RAW_TRACK_SIZE, 0xFF);
    struct Case {
        const char* name;
        const Bytes& capture;
        int anchor;
        uint8_t alignment;
    };
    const Case cases[] = {
        {"longest sync", syncs, 2000, ALIGN_SYNC},
        {"longest repeated run", run, 4016, ALIGN_AUTO},
        {"killer track", killer, 0, ALIGN_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Extracted e = run_extract(c.capture, TRACK1, ZONE3);
        EXPECT_EQ(e.length, RAW_TRACK_SIZE);
        EXPECT_EQ(e.alignment, c.alignment);
        EXPECT_TRUE(e.track == starting_at(c.capture, c.anchor));
        EXPECT_EQ(e.printed, "!");
    }
    // A forced method that finds nothing on a killer track ends as found.
    align_map[TRACK1] = ALIGN_GAP;
    Extracted forced = run_extract(killer, TRACK1, ZONE3);
    EXPECT_EQ(forced.alignment, ALIGN_NONE);
    EXPECT_TRUE(forced.track == killer);
}

// Two identical sync blocks 7900 bytes apart make a sync-based cycle above the
// maximum; the byte-wise search then finds nothing but filler. The track is the whole
// capture from its first byte, not from the start the first search left.
TEST_F(ExtractTest, NoCycleAfterALongSyncCycleUsesTheWholeCapture) {
    Bytes capture(RAW_TRACK_SIZE, 0x55);
    for (int mark : {98, 7998}) {
        capture[mark] = capture[mark + 1] = 0xFF;
        std::fill(capture.begin() + mark + 2, capture.begin() + mark + 12, 0x52);
    }
    Extracted e = run_extract(capture, TRACK1, ZONE3);
    EXPECT_EQ(e.printed, "!");
    EXPECT_EQ(e.length, RAW_TRACK_SIZE);
    EXPECT_EQ(e.alignment, ALIGN_SYNC);
    EXPECT_TRUE(e.track == starting_at(capture, 98));
}

TEST_F(ExtractTest, UnformattedCaptureWritesNothing) {
    Bytes zeros(RAW_TRACK_SIZE, 0x00);
    for (int verbosity : {0, 1}) {
        SCOPED_TRACE(verbosity);
        verbose = verbosity;
        Extracted e = run_extract(zeros, TRACK1, ZONE3, ALIGN_SYNC);
        EXPECT_EQ(e.length, 0);
        EXPECT_EQ(e.alignment, ALIGN_SYNC);
        EXPECT_TRUE(e.tail_untouched);
        EXPECT_EQ(e.printed, "");
    }
}

// --- Notes --------------------------------------------------------------------------

TEST_F(ExtractTest, VerboseNotesNameTheFindersResults) {
    verbose = 1;
    Built built = longer_stretch_after(9, 10);  // one stretch of 347, the rest 337 or less
    const int n = static_cast<int>(built.revolution.size());
    const int rotation = 2000;
    Bytes capture = fixtures::make_capture(built.revolution, rotation);
    int start = cycle_start(built.revolution, rotation, capture);
    auto offset_in_cycle = [&](int anchor) {
        return ((anchor - rotation - start) % n + 2 * n) % n;
    };
    std::string sector0_note = formatted("{sec0=%.4d;len=%d} ", offset_in_cycle(0), 337);
    std::string gap_note = formatted("{gap=%.4d;len=%d) ", offset_in_cycle(built.anchor), 347);

    Extracted automatic = run_extract(capture, TRACK1, ZONE3);
    EXPECT_EQ(automatic.printed, sector0_note + gap_note);

    // A forced method that finds its start ends before the general decision.
    align_map[TRACK1] = ALIGN_SYNC;
    Extracted forced = run_extract(capture, TRACK1, ZONE3);
    EXPECT_EQ(forced.printed, sector0_note);
}

TEST_F(ExtractTest, VerboseNotesFlagImplausibleLengths) {
    verbose = 1;
    // 7462 lies below the lowered minimum 7466 but within the byte-wise reach of 7459.
    Bytes short_cycle = fixtures::make_capture(track_builders::plain_gcr(7462, 51), 0);
    Extracted shorter = run_extract(short_cycle, TRACK1, ZONE3);
    EXPECT_EQ(shorter.length, 7462);
    EXPECT_EQ(shorter.printed, "![SHORT, min=7466<7462] {sec0=0000;len=0} {gap=0000;len=0) ");

    Extracted killer = run_extract(Bytes(RAW_TRACK_SIZE, 0xFF), TRACK1, ZONE3);
    EXPECT_EQ(killer.printed, "![LONG, max=7770>8192] {sec0=0000;len=0} {gap=0000;len=0) ");
}

// --- Start finders ------------------------------------------------------------------

struct FinderCase {
    const char* name;
    Bytes cycle;
    int expected;
};

void check_finder(const FinderCase* cases, size_t count, int (*finder)(const uint8_t*, int)) {
    for (size_t i = 0; i < count; i++) {
        SCOPED_TRACE(cases[i].name);
        Bytes buffer = doubled(cases[i].cycle);
        EXPECT_EQ(finder(buffer.data(), static_cast<int>(cases[i].cycle.size())),
                  cases[i].expected);
    }
}

TEST(StartFinders, LongSyncIsTheFirstOfTheLongestClosedRuns) {
    const FinderCase cases[] = {
        {"longest", {0x55, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x52, 0x55, 0x55, 0x55, 0x55}, 4},
        {"first of equals",
         {0x55, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0x52, 0x55, 0x55, 0x55, 0x55, 0x55},
         1},
        {"open run at the end not counted",
         {0x55, 0xFF, 0x52, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0xFF, 0xFF},
         1},
        {"only an open run",
         {0x55, 0x52, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0xFF, 0xFF},
         NOT_FOUND},
        {"no sync byte", {0x55, 0x52, 0x55, 0x52}, NOT_FOUND},
    };
    check_finder(cases, std::size(cases), find_long_sync);
}

TEST(StartFinders, BadGapIsThePositionAfterTheLongestBadRun) {
    Bytes gap(14, 0x55);
    Bytes two_runs = gap;
    two_runs[3] = 0x00;                // bad: 3 and the 0x55 at 4
    two_runs[8] = two_runs[9] = 0x00;  // bad: 8, 9 and the 0x55 at 10
    Bytes equal_runs = gap;
    equal_runs[3] = equal_runs[8] = 0x00;
    Bytes wrapped(10, 0x55);
    wrapped[9] = 0x54;  // ends in 00: the 0x55 at position 0 is bad
    Bytes open_at_end(10, 0x55);
    open_at_end[0] = 0xAA;
    open_at_end[9] = 0x01;
    const FinderCase cases[] = {
        {"longest", two_runs, 11},
        {"first of equals", equal_runs, 5},
        {"position 0 is judged with the last byte", wrapped, 1},
        {"open run at the end not counted", open_at_end, NOT_FOUND},
        {"no bad GCR", gap, NOT_FOUND},
    };
    check_finder(cases, std::size(cases), find_bad_gap);
}

TEST(StartFinders, AutoGapIsThePositionAfterTheLongestRepeatedRun) {
    const FinderCase cases[] = {
        {"longest", {1, 2, 3, 3, 3, 4, 5, 5, 6, 7, 8, 9}, 5},
        {"first of equals", {1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10}, 3},
        {"open run at the end not counted", {1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 9, 9}, 4},
        // Pairs up to bytes L-3 and L-2 are compared: a run reaching them stays open.
        {"run reaching the last compared pair", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12}, NOT_FOUND},
        {"no equal neighbours", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, NOT_FOUND},
        {"one value only", Bytes(12, 0x55), NOT_FOUND},
    };
    check_finder(cases, std::size(cases), auto_gap);
}

// A cycle of 30 bytes: syncs (0x57 then 0xFF bytes) end at 2 and 13; the sync of the
// third wraps over the cycle's end (0x57 at 27, 0xFF at 28, 29, 0, 1).
Bytes wrapping_cycle() {
    Bytes c(30, 0x55);
    c[0] = c[1] = 0xFF;
    c[2] = 0x52;
    c[10] = 0x57;
    c[11] = c[12] = 0xFF;
    c[13] = 0x52;
    c[27] = 0x57;
    c[28] = c[29] = 0xFF;
    return c;
}

TEST(StartFinders, SectorGapBacksUpFromTheEndOfTheLongestStretch) {
    struct Case {
        const char* name;
        Bytes cycle;
        int expected;
        int longest;
    };
    Bytes even(30, 0x55);  // syncs ending at 5 and 20: stretches 15, 15, 15
    even[2] = 0x57;
    even[3] = even[4] = 0xFF;
    even[17] = 0x57;
    even[18] = even[19] = 0xFF;
    Bytes single(20, 0x55);  // one sync: its copy lies beyond the window
    single[9] = 0x57;
    single[10] = single[11] = 0xFF;
    const Case cases[] = {
        // Sync ends in the window 0..49: 2, 13, 32, 43; the stretch 13 to 32 is longest.
        {"sync across the cycle's end", wrapping_cycle(), 28, 19},
        {"first of equal stretches", even, 18, 15},
        {"fewer than two sync ends", single, NOT_FOUND, 0},
        {"no sync", Bytes(20, 0x55), NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = doubled(c.cycle);
        int longest = -1;
        EXPECT_EQ(find_sector_gap(buffer.data(), static_cast<int>(c.cycle.size()), longest),
                  c.expected);
        EXPECT_EQ(longest, c.longest);
    }
}

TEST(StartFinders, Sector0MatchesTheHeaderBitsOfSector0) {
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        int header_sync_end;
        int expected;
        int count;
    };
    const Case cases[] = {
        // Other sync end at 23; the header's first copy is untested, its second at 46.
        {"header", {0x52, 0x40, 0x05, 0x28}, 6, 4, 23},
        {"only the masked bits count", {0x52, 0x7F, 0xF5, 0x2B}, 6, 4, 23},
        {"other sector", {0x52, 0x40, 0x05, 0xA8}, 6, NOT_FOUND, 0},
        {"byte 1 outside the mask", {0x52, 0x80, 0x05, 0x28}, 6, NOT_FOUND, 0},
        {"no header marker", {0x55, 0x40, 0x05, 0x28}, 6, NOT_FOUND, 0},
        // The header follows the first sync of the window and its copy ends at 70,
        // past the window's last position 69.
        {"copy beyond the window", {0x52, 0x40, 0x05, 0x28}, 30, NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes cycle(40, 0x55);
        int e = c.header_sync_end;
        cycle[e - 3] = 0x57;
        cycle[e - 2] = cycle[e - 1] = 0xFF;
        std::copy(c.header.begin(), c.header.end(), cycle.begin() + e);
        if (e < 20) {
            cycle[20] = 0x57;
            cycle[21] = cycle[22] = 0xFF;
        }
        Bytes buffer = doubled(cycle);
        int count = -1;
        EXPECT_EQ(find_sector0(buffer.data(), 40, count), c.expected);
        EXPECT_EQ(count, c.count);
    }
}

// --- Whole disk ---------------------------------------------------------------------

TEST_F(ExtractTest, AlignTracksCutsEveryTrackInRangeAndReportsIt) {
    DiskImage disk;
    AlignmentRecord alignment{};
    Bytes track1 = plain_track().revolution;
    Bytes track31 = fixtures::track_gcr(test_disk(), 31);  // 6250 bytes, longest stretch 450
    Bytes captured1 = fixtures::make_capture(track1, 1234);
    Bytes captured31 = fixtures::make_capture(track31, 777);
    std::copy(captured1.begin(), captured1.end(), disk.slot(2));
    disk.track_density[2] = 3;
    disk.track_density[3] = 3;
    alignment[3] = ALIGN_SYNC;  // slot 3 stays empty
    std::fill(disk.slot(4), disk.slot(4) + RAW_TRACK_SIZE, 0xFF);
    disk.track_density[4] = 0xC3;
    std::copy(captured31.begin(), captured31.end(), disk.slot(5));
    disk.track_density[5] = 0;
    std::fill(disk.slot(6), disk.slot(6) + RAW_TRACK_SIZE, 0x5A);  // outside the range
    disk.track_length[6] = 1234;
    align_map[2] = ALIGN_SEC0;  // tracks 2.0 and 2.5

    start_track = 2;
    end_track = 5;
    track_inc = 1;
    int result = 0;
    std::string printed = fixtures::capture_stdout([&] { result = align_tracks(disk, alignment); });

    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed,
              "\nAligning tracks...\n"
              " 1.0: (3:7581) [align=SEC0]\n"
              " 1.5: (3:0) [align=SYNC]\n"
              "! 2.0: (NOSYNC!KILLER!3:8192) [align=NONE]\n"
              " 2.5: (0:6250) [align=SEC0]\n");
    const int lengths[] = {7581, 0, 8192, 6250, 1234};
    const uint8_t codes[] = {ALIGN_SEC0, ALIGN_SYNC, ALIGN_NONE, ALIGN_SEC0, 0};
    for (int t = 2; t <= 6; t++) {
        EXPECT_EQ(disk.track_length[t], lengths[t - 2]) << t;
        EXPECT_EQ(alignment[t], codes[t - 2]) << t;
    }
    Bytes slot2(disk.slot(2), disk.slot(2) + RAW_TRACK_SIZE);
    Bytes expected2 = track1;
    expected2.resize(RAW_TRACK_SIZE, 0);
    EXPECT_TRUE(slot2 == expected2);
    Bytes slot5(disk.slot(5), disk.slot(5) + RAW_TRACK_SIZE);
    Bytes expected5 = track31;
    expected5.resize(RAW_TRACK_SIZE, 0);
    EXPECT_TRUE(slot5 == expected5);
    EXPECT_TRUE(
        std::all_of(disk.slot(3), disk.slot(3) + RAW_TRACK_SIZE, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(disk.slot(4), disk.slot(4) + RAW_TRACK_SIZE,
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(disk.slot(6), disk.slot(6) + RAW_TRACK_SIZE,
                            [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(ExtractTest, AlignTracksStaysInsideTheHalftrackRange) {
    struct Case {
        int start;
        int end;
        int inc;
        std::vector<std::string> labels;
    };
    std::vector<std::string> every;
    for (int t = 0; t <= LAST_HALFTRACK; t++) {
        char label[16];
        std::snprintf(label, sizeof label, "%4.1f", t / 2.0);
        every.push_back(label);
    }
    const Case cases[] = {
        {80, 500, 2, {"40.0", "41.0", "42.0"}},
        {-6, 300, 0, every},
        {-6, 1, 2, {" 0.0"}},
        {10, 6, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " step " +
                     std::to_string(c.inc));
        DiskImage disk;
        AlignmentRecord alignment{};
        start_track = c.start;
        end_track = c.end;
        track_inc = c.inc;
        std::string printed = fixtures::capture_stdout([&] { align_tracks(disk, alignment); });
        std::string expected = "\nAligning tracks...\n";
        for (const std::string& label : c.labels) expected += label + ": (0:0) [align=NONE]\n";
        EXPECT_EQ(printed, expected);
    }
}

}  // namespace
