/*
 * Tests two comparisons of GCR tracks. compare_tracks walks two revolutions side by side and steps
 * over differing sync lengths, an extra byte before a sync, bad GCR and a difference in length. It
 * returns 1 for a match or 0 otherwise, and writes the counters it used as text such as
 * (sync:3)(presync:1). compare_sectors decodes the sectors of both tracks, each with its own
 * disk's ID, and returns how many sectors match; it lists mismatching and non-standard sectors,
 * and when verbose is set it dumps a differing sector and reads a key. The tests copy each track
 * into a zeroed slot-sized buffer before either call, and the fixtures restore the scanner
 * defaults around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "case_name.h"
#include "compare.h"
#include "fixtures.h"
#include "reports_support.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// Track 1 of a random disk: 21 sectors in 7692 bytes.
Bytes base_track() {
    // Built once and kept in a static. Returning by value hands each caller its own copy to
    // change.
    static const Bytes track = fixtures::track_gcr(fixtures::make_random_disk(35, 21), 1);
    return track;
}

Bytes with_inserted(Bytes track, int at, int count, uint8_t value) {
    // Inserts count copies of value before index at; an index equal to the size appends them.
    track.insert(track.begin() + at, count, value);
    return track;
}

// A byte position inside sector s's data block where a changed byte cannot be taken for
// sync, presync or bad GCR on the original's side.
int plain_data_position(const Bytes& track, int sector, int offset) {
    // These are the two positions with_bad_gcr_spots skips: a 0xFF byte could be read as part of a
    // sync, and a byte ending in a 1 bit before 0xFF as presync. The EXPECTs fail if the chosen
    // byte is either.
    int p = sector * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + offset;
    EXPECT_NE(track[p], 0xFF);
    EXPECT_FALSE((track[p] & 1) && track[p + 1] == 0xFF);
    return p;
}

// Bad GCR at `count` places in data blocks of the second copy.
Bytes with_bad_gcr_spots(const Bytes& track, int count) {
    // Works through the data blocks sector by sector, every 25 bytes from offset 10 up to 10 bytes
    // before the block's end, skipping sync-like and presync-like bytes, until count spots are
    // placed. The final EXPECT fails if the track offers too few.
    Bytes out = track;
    int placed = 0;
    for (int s = 0; s < 21 && placed < count; s++) {
        for (int offset = 10; offset < DATA_GCR_BYTES - 10 && placed < count; offset += 25) {
            int p = s * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + offset;
            if (track[p] == 0xFF || ((track[p] & 1) && track[p + 1] == 0xFF)) continue;
            out[p] = 0x00;  // three 0 bits in a row: never valid GCR
            placed++;
        }
    }
    EXPECT_EQ(placed, count);
    return out;
}

// tracks builds the two byte streams; match and text are what compare_tracks must return and
// write.
struct TrackCase {
    const char* name;
    std::function<std::pair<Bytes, Bytes>()> tracks;
    int match;
    const char* text;
};

class CompareTracks : public fixtures::ScannerStateTest,
                      public testing::WithParamInterface<TrackCase> {};

TEST_P(CompareTracks, ReportsMatchAndDifferences) {
    const TrackCase& c = GetParam();
    auto [a, b] = c.tracks();
    // Slot-sized buffers, as the tracks live in the track buffer.
    Bytes slot1(RAW_TRACK_SIZE, 0), slot2(RAW_TRACK_SIZE, 0);
    std::copy(a.begin(), a.end(), slot1.begin());
    std::copy(b.begin(), b.end(), slot2.begin());
    // A stale value that every expected text, even an empty one, must replace.
    std::string text = "left over";
    int match = compare_tracks(slot1.data(), slot2.data(), static_cast<int>(a.size()),
                               static_cast<int>(b.size()), text);
    EXPECT_EQ(match, c.match);
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTracks,
    testing::Values(
        TrackCase{"identical", [] { return std::pair(base_track(), base_track()); }, 1, ""},
        TrackCase{"both_empty", [] { return std::pair(Bytes{}, Bytes{}); }, 1, ""},
        TrackCase{"first_empty", [] { return std::pair(Bytes{}, Bytes(7000, 0x55)); }, 0, ""},
        TrackCase{"second_empty", [] { return std::pair(Bytes(7000, 0x55), Bytes{}); }, 0, ""},
        TrackCase{"longer_sync_in_second",
                  [] {
                      // Three extra 0xFF bytes at the start of sector 4 lengthen a sync: they are
                      // counted, and the tracks still match.
                      return std::pair(
                          base_track(),
                          with_inserted(base_track(), 4 * ENCODED_SECTOR_SIZE, 3, 0xFF));
                  },
                  1, "(sync:3)"},
        TrackCase{"longer_sync_in_first",
                  [] {
                      // The same on the first side, at the data sync of sector 9.
                      return std::pair(
                          with_inserted(base_track(), 9 * ENCODED_SECTOR_SIZE + DATA_SYNC_OFFSET, 3,
                                        0xFF),
                          base_track());
                  },
                  1, "(sync:3)"},
        // The first track's sync bytes are passed one by one (rule of sync before
        // presync), then the extra byte ending in 1 before the second's sync, then
        // the second's sync bytes: 5 + 5 sync and 1 presync.
        TrackCase{"extra_byte_before_a_sync",
                  [] {
                      return std::pair(
                          base_track(),
                          with_inserted(base_track(), 3 * ENCODED_SECTOR_SIZE, 1, 0x57));
                  },
                  1, "(sync:10)(presync:1)"},
        TrackCase{"one_ordinary_byte_differs",
                  [] {
                      // A single changed data byte in sector 10 is not stepped over: the text gets
                      // (size:1) and the result is 0.
                      Bytes b = base_track();
                      int p = plain_data_position(b, 10, 100);
                      EXPECT_NE(b[p], 0xAA);
                      b[p] = 0xAA;  // 10101010: valid whatever precedes it
                      return std::pair(base_track(), b);
                  },
                  0, "(size:1)"},
        TrackCase{"difference_at_the_last_byte_still_matches",
                  [] {
                      Bytes b = base_track();
                      // A different last byte is not counted at all, so the match holds with empty
                      // text.
                      EXPECT_EQ(b.back(), 0x55);
                      b.back() = 0xAA;
                      return std::pair(base_track(), b);
                  },
                  1, ""},
        // The second track ends on a byte that differs from the gap byte before the
        // first's next sync: at its last byte the presync rule does not apply. It holds
        // only 4 of the 21 sectors, so the tracks do not match.
        TrackCase{"presync_needs_both_before_their_last_byte",
                  [] {
                      Bytes b = base_track();
                      int last = 4 * ENCODED_SECTOR_SIZE - 1;
                      EXPECT_EQ(b[last], 0x55);
                      EXPECT_EQ(b[last + 1], 0xFF);
                      b.resize(last + 1);
                      b[last] = 0x54;
                      return std::pair(base_track(), b);
                  },
                  0, "(size:1)"},
        TrackCase{
            "second_has_fifty_more_bytes",
            [] { return std::pair(base_track(), with_inserted(base_track(), 7692, 50, 0x55)); }, 1,
            "(size:1)"},
        TrackCase{
            "first_has_fifty_more_bytes",
            [] { return std::pair(with_inserted(base_track(), 7692, 50, 0x55), base_track()); }, 1,
            "(size:1)"},
        TrackCase{"bad_gcr_is_stepped_over",
                  [] { return std::pair(base_track(), with_bad_gcr_spots(base_track(), 1)); }, 1,
                  "(badgcr:1)"},
        TrackCase{"bad_gcr_in_the_first_track",
                  [] { return std::pair(with_bad_gcr_spots(base_track(), 7), base_track()); }, 1,
                  "(badgcr:7)"},
        TrackCase{"255_sync_differences_match",
                  [] {
                      // 255 extra sync bytes are the most that still match; the next case's 256
                      // gives 0 while the counter still shows the number. The bad-GCR counter has
                      // the same limit in the cases that follow.
                      return std::pair(
                          base_track(),
                          with_inserted(base_track(), 2 * ENCODED_SECTOR_SIZE, 255, 0xFF));
                  },
                  1, "(sync:255)"},
        TrackCase{"256_sync_differences_do_not",
                  [] {
                      return std::pair(
                          base_track(),
                          with_inserted(base_track(), 2 * ENCODED_SECTOR_SIZE, 256, 0xFF));
                  },
                  0, "(sync:256)"},
        TrackCase{"255_bad_gcr_skips_match",
                  [] { return std::pair(base_track(), with_bad_gcr_spots(base_track(), 255)); }, 1,
                  "(badgcr:255)"},
        TrackCase{"256_bad_gcr_skips_do_not",
                  [] { return std::pair(base_track(), with_bad_gcr_spots(base_track(), 256)); }, 0,
                  "(badgcr:256)"},
        TrackCase{"all_counters_in_order",
                  [] {
                      // An extra byte before sector 3's sync, bad GCR in sector 15 (one
                      // byte further on), and the last 30 bytes, all gap, cut off.
                      Bytes b = with_inserted(base_track(), 3 * ENCODED_SECTOR_SIZE, 1, 0x57);
                      // plain_data_position checks base_track, but b has one byte inserted before
                      // sector 3, so the +1 lands on that same data byte in b.
                      b[plain_data_position(base_track(), 15, 40) + 1] = 0x00;
                      // Thirty gap bytes off the end produce the size counter, which comes last in
                      // the text, and the tracks still match.
                      b.resize(b.size() - 30);
                      return std::pair(base_track(), b);
                  },
                  1, "(sync:10)(presync:1)(badgcr:1)(size:1)"}),
    fixtures::CaseName());

// A track never matches a stub, on either side: the walk reaches the stub's end at once
// while nearly the whole track is left.
TEST(CompareTracksStubs, ATrackNeverMatchesAStub) {
    // Longer than the other stubs but still far short of the track, so it cannot match either.
    Bytes cut = base_track();
    cut.resize(10 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + 100);  // ends inside sector 10's data
    const std::pair<const char*, Bytes> stubs[] = {
        {"one zero byte", Bytes{0x00}},
        {"one sync byte", Bytes{0xFF}},
        {"100 zero bytes", Bytes(100, 0x00)},
        {"200 sync bytes", Bytes(200, 0xFF)},
        {"half the track", cut},
    };
    Bytes slot1(RAW_TRACK_SIZE, 0), slot2(RAW_TRACK_SIZE, 0);
    const Bytes& track = base_track();
    std::string text;
    // Both slots are cleared on each pass so no bytes of the track or an earlier stub remain past
    // a shorter stub. Each stub is tried as the first track and as the second.
    for (const auto& [name, stub] : stubs) {
        std::fill(slot1.begin(), slot1.end(), 0);
        std::fill(slot2.begin(), slot2.end(), 0);
        std::copy(track.begin(), track.end(), slot1.begin());
        std::copy(stub.begin(), stub.end(), slot2.begin());
        int n1 = static_cast<int>(track.size()), n2 = static_cast<int>(stub.size());
        EXPECT_EQ(compare_tracks(slot1.data(), slot2.data(), n1, n2, text), 0) << name;
        EXPECT_EQ(compare_tracks(slot2.data(), slot1.data(), n2, n1, text), 0) << name << " first";
    }
}

TEST(CompareTracksLengths, LengthsOutsideASlotAreKeptInsideIt) {
    Bytes a = base_track();
    Bytes slot1(RAW_TRACK_SIZE, 0), slot2(RAW_TRACK_SIZE, 0);
    std::copy(a.begin(), a.end(), slot1.begin());
    std::copy(a.begin(), a.end(), slot2.begin());
    std::string text;
    // A negative length counts as no revolution: the result is 0 with empty text, as when one
    // track is empty.
    EXPECT_EQ(compare_tracks(slot1.data(), slot2.data(), -1, 7692, text), 0);
    EXPECT_EQ(text, "");
    // Read no further than a slot: both full slots are the same bytes.
    EXPECT_EQ(compare_tracks(slot1.data(), slot2.data(), 100000, 100000, text), 1);
    EXPECT_EQ(text, "");
}

// --- sector comparison -------------------------------------------------------------

struct SectorRun {
    // count starts at -1 so a call that never ran shows up; text starts non-empty, as in the track
    // cases.
    int count = -1;
    std::string text;
    std::string out;
};

// Compares track `track` of two disks laid into slot-sized buffers, at halftrack
// index `halftrack` (2 x track unless given).
SectorRun compare_disk_tracks(const fixtures::TestDisk& d1, const fixtures::TestDisk& d2, int track,
                              int halftrack = 0, int length1 = -1, int length2 = -1) {
    // A negative length stands for the built track's real size, and halftrack 0 for 2 × track, so
    // track 7 is compared at index 14.
    Bytes a = fixtures::track_gcr(d1, track), b = fixtures::track_gcr(d2, track);
    Bytes slot1(RAW_TRACK_SIZE, 0), slot2(RAW_TRACK_SIZE, 0);
    std::copy(a.begin(), a.end(), slot1.begin());
    std::copy(b.begin(), b.end(), slot2.begin());
    SectorRun run;
    run.text = "left over";
    // compare_sectors' standard output, where the verbose dump appears, is captured into out,
    // while its listing goes into text.
    run.out = fixtures::capture_stdout([&] {
        run.count = compare_sectors(slot1.data(), slot2.data(),
                                    length1 < 0 ? static_cast<int>(a.size()) : length1,
                                    length2 < 0 ? static_cast<int>(b.size()) : length2, d1.id,
                                    d2.id, halftrack ? halftrack : 2 * track, run.text);
    });
    return run;
}

class CompareSectors : public fixtures::ScannerStateTest {
protected:
    // A fresh disk for every test, so each test may change its sectors and result codes.
    fixtures::TestDisk disk_ = fixtures::make_random_disk(35, 4);
};

struct LengthCase {
    const char* name;
    int length1;
    int length2;
    int count;
};

class SectorLengths : public CompareSectors, public testing::WithParamInterface<LengthCase> {};

// Lengths of 0 or 8192 on both sides decode nothing, giving 0 with no text; 8192 on one side only
// still decodes all 21 sectors.
TEST_P(SectorLengths, TracksWithoutARevolutionAreNotDecoded) {
    const LengthCase& c = GetParam();
    SectorRun run = compare_disk_tracks(disk_, disk_, 1, 0, c.length1, c.length2);
    EXPECT_EQ(run.count, c.count);
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Lengths, SectorLengths,
                         testing::Values(LengthCase{"both_present", 7692, 7692, 21},
                                         LengthCase{"first_empty", 0, 7692, 0},
                                         LengthCase{"second_empty", 7692, 0, 0},
                                         LengthCase{"both_full_slots", 8192, 8192, 0},
                                         LengthCase{"one_full_slot_is_decoded", 8192, 7692, 21}),
                         fixtures::CaseName());

TEST_F(CompareSectors, OneDifferingDataByteGivesOneMismatchLine) {
    fixtures::TestDisk other = disk_;
    // XOR with 0x24 changes one data byte of sector 5, so 20 sectors match. The line gives each
    // side's XOR of the data, result code E1 and CRC-32.
    other.sector(1, 5)[100] ^= 0x24;
    SectorRun run = compare_disk_tracks(disk_, other, 1);
    EXPECT_EQ(run.count, 20);
    const fixtures::SectorData& s1 = disk_.sector(1, 5);
    const fixtures::SectorData& s2 = other.sector(1, 5);
    EXPECT_EQ(run.text, report_helpers::format(
                            "S5 mismatch (%.2x/E1/CRC:%x) (%.2x/E1/CRC:%x)\n", fixtures::xor_of(s1),
                            report_helpers::reference_crc32(s1.data(), 256), fixtures::xor_of(s2),
                            report_helpers::reference_crc32(s2.data(), 256)));
    EXPECT_EQ(run.out, "");
}

TEST_F(CompareSectors, DifferentResultWithTheSameDataIsAMismatch) {
    fixtures::TestDisk other = disk_;
    // Only the result code differs: the XOR and CRC are the same on both sides, E1 against E5, yet
    // it still counts as a mismatch, leaving 20 matches.
    other.error(1, 12) = ERR_DATA_CHECKSUM;
    SectorRun run = compare_disk_tracks(disk_, other, 1);
    EXPECT_EQ(run.count, 20);
    uint8_t x = fixtures::xor_of(disk_.sector(1, 12));
    uint32_t crc = report_helpers::reference_crc32(disk_.sector(1, 12).data(), 256);
    EXPECT_EQ(run.text, report_helpers::format("S12 mismatch (%.2x/E1/CRC:%x) (%.2x/E5/CRC:%x)\n",
                                               x, crc, x, crc));
}

// With data_kept false the decoder yields the formatted pattern in place of the sector's data, so
// the listed XOR is 0x4A.
struct SharedFaultCase {
    const char* name;
    uint8_t error;
    bool data_kept;  // the decoder still reads the sector's own data
};

class SharedFault : public CompareSectors, public testing::WithParamInterface<SharedFaultCase> {};

// The same fault on both tracks matches, and is listed as non-standard.
TEST_P(SharedFault, MatchesAndIsListedAsNonStandard) {
    const SharedFaultCase& c = GetParam();
    disk_.error(1, 3) = c.error;
    SectorRun run = compare_disk_tracks(disk_, disk_, 1);
    // All 21 sectors count as matching, the shared fault included, and the line shows each side's
    // XOR and result code.
    EXPECT_EQ(run.count, 21);
    uint8_t x = fixtures::xor_of(c.data_kept ? disk_.sector(1, 3) : fixtures::formatted_sector());
    EXPECT_EQ(run.text, report_helpers::format("S3: non-std sector (%.2x/E%d)(%.2x/E%d)\n", x,
                                               c.error, x, c.error));
}

INSTANTIATE_TEST_SUITE_P(Faults, SharedFault,
                         testing::Values(SharedFaultCase{"missing_header", ERR_NO_HEADER, false},
                                         SharedFaultCase{"data_checksum", ERR_DATA_CHECKSUM, true},
                                         SharedFaultCase{"header_checksum", ERR_HEADER_CHECKSUM,
                                                         true}),
                         fixtures::CaseName());

TEST_F(CompareSectors, MissingSectorPatternDecodesToFormattedXor) {
    // 0x4B then 255 bytes 0x01: an odd number of 0x01 bytes.
    EXPECT_EQ(fixtures::xor_of(fixtures::formatted_sector()), 0x4A);
}

TEST_F(CompareSectors, EachTrackIsDecodedWithItsOwnDisksId) {
    fixtures::TestDisk other = disk_;
    other.id[0] = 'X';
    other.id[1] = 'Y';
    // The second disk has a different ID; because each track is decoded with its own ID, no sector
    // is flagged and all 21 match.
    SectorRun run = compare_disk_tracks(disk_, other, 7);
    EXPECT_EQ(run.count, 21);
    EXPECT_EQ(run.text, "");
}

TEST_F(CompareSectors, HalftrackIndexSelectsTheTrackBelowIt) {
    fixtures::TestDisk other = disk_;
    other.sector(18, 18)[0] ^= 0xFF;
    // Index 37 is track 18.5: the sectors are those of track 18, all 19 of them.
    SectorRun run = compare_disk_tracks(disk_, other, 18, 37);
    // One of track 18's sectors differs, so 18 match. rfind at position 0 checks that text begins
    // with sector 18's mismatch line.
    EXPECT_EQ(run.count, 18);
    EXPECT_EQ(run.text.rfind("S18 mismatch (", 0), 0u) << run.text;
}

TEST_F(CompareSectors, VerboseDumpsTheDifferingSectorAndWaitsForAKey) {
    // Bytes 0 to 255 in order, so the first row includes control bytes that the dump shifts by
    // 0x20.
    for (int i = 0; i < 256; i++) disk_.sector(1, 5)[i] = static_cast<uint8_t>(i);
    fixtures::TestDisk other = disk_;
    // Byte 3 lies in the dump's first row.
    other.sector(1, 5)[3] = 0x77;
    verbose = 1;
    // Feeds two keys on standard input; after the run only the y may be left.
    report_helpers::StdinFeed input("xy");
    SectorRun run = compare_disk_tracks(disk_, other, 1);
    std::string rest = input.remaining();

    const fixtures::SectorData& s1 = disk_.sector(1, 5);
    const fixtures::SectorData& s2 = other.sector(1, 5);
    std::string line = report_helpers::format(
        "S5 mismatch (%.2x/E1/CRC:%x) (%.2x/E1/CRC:%x)\n", fixtures::xor_of(s1),
        report_helpers::reference_crc32(s1.data(), 256), fixtures::xor_of(s2),
        report_helpers::reference_crc32(s2.data(), 256));
    // Four rows of 32 data bytes from each record; control bytes are shown 0x20 higher.
    auto row = [](const fixtures::SectorData& data, int r) {
        std::string out;
        for (int i = 32 * r; i < 32 * r + 32; i++)
            out += static_cast<char>(data[i] < 0x20 ? data[i] + 0x20 : data[i]);
        return out + "\n";
    };
    // On standard output the mismatch line comes first, then a blank line and a heading naming
    // track 1 sector 5. Four rows of each record follow, alternating between the two, so 128 bytes
    // of each are shown, and a blank line ends the dump.
    std::string dump = line + "\nT1S5 image #1 dump:\n";
    for (int r = 0; r < 4; r++) dump += row(s1, r) + row(s2, r);
    dump += "\n";

    EXPECT_EQ(run.count, 20);
    EXPECT_EQ(run.text, line);
    EXPECT_EQ(run.out, dump);
    EXPECT_EQ(rest, "y");  // exactly one key was read
}

TEST_F(CompareSectors, VerboseSaysNothingWhenAllSectorsMatch) {
    verbose = 1;
    report_helpers::StdinFeed input("xy");
    // With no mismatch nothing is printed and neither key is read.
    SectorRun run = compare_disk_tracks(disk_, disk_, 1);
    EXPECT_EQ(run.count, 21);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(input.remaining(), "xy");
}

}  // namespace
