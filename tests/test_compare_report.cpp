/*
 * Checks the text that compare_disks prints for two DiskImage objects against exact strings, and
 * checks the verdict and checksum lines of the gcrprobe program run on two image files. The helper
 * functions rebuild each expected piece: track headers, match blocks, the summary and the ID
 * lines. block_of cuts one track's part out of captured stdout, so one test can check a single
 * track without spelling out all 35. The CompareDisks fixture starts from the scanner state that
 * ScannerStateTest sets up. Tests then set globals such as start_track, end_track, track_inc and
 * waitkey before calling run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "compare_report.h"
#include "fixtures.h"
#include "image_loader.h"
#include "reports_support.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// t is a halftrack index and is printed as t / 2.0 in a field four wide, so t = 10 gives "Track
// 5.0, Disk 1: (zone) length" with a leading space.
std::string track_headers(int t, int zone1, int length1, int zone2, int length2) {
    return report_helpers::format("Track %4.1f, Disk 1: (%d) %d\n", t / 2.0, zone1, length1) +
           report_helpers::format("Track %4.1f, Disk 2: (%d) %d\n", t / 2.0, zone2, length2);
}

// The headers of a track of the fixture disk as loaded on both sides.
std::string standard_headers(int t) {
    // The zone comes from speed_map for the whole track, and the printed length is that zone's
    // nominal capacity, the same on both disks.
    int track = t / 2;
    int length = static_cast<int>(NOMINAL_CAPACITY[speed_map[track]]);
    return track_headers(t, speed_map[track], length, speed_map[track], length);
}

// The block of a track of the fixture disk that matches in full but for its density bytes.
std::string density_mismatch_block(int t, int density1, int density2) {
    // Densities are printed with %d, so a density byte of 0x42 appears as 66.
    return standard_headers(t) + "\n[*GCR MATCH*]\n[*DATA MATCH*]\n" +
           report_helpers::format("[Densities do not match: %d != %d]\n\n", density1, density2);
}

// The mismatched count is derived here as total - matched; for 663 of 683 it prints 20. list is
// the report's own comma-terminated track list, such as "20,".
std::string summary(int gcr, int data, int compared, int matched, int total, int errors1,
                    int errors2, int densities, const std::string& list) {
    return "\n" + report_helpers::dash_line() + "\n" +
           report_helpers::format("%d/%d tracks had a perfect GCR match\n", gcr, compared) +
           report_helpers::format("%d/%d of likely formatted tracks matched all sector data\n",
                                  data, compared) +
           report_helpers::format("%d/%d total sectors (or errors) matched (%d mismatched)\n",
                                  matched, total, total - matched) +
           report_helpers::format("CBM DOS errors (d1/%d - d2/%d)\n", errors1, errors2) +
           report_helpers::format("%d tracks had mismatched densities (%s)\n", densities,
                                  list.c_str());
}

// Each pair is judged on its own. The format mismatch line carries a "!" and one tab where the
// match line has two tabs, while the cosmetic mismatch line has no "!".
std::string id_lines(const std::string& format1, const std::string& format2,
                     const std::string& cosmetic1, const std::string& cosmetic2) {
    std::string out = format1 == format2
                          ? "\nFormat ID's match:\t\t(" + format1 + " = " + format2 + ")"
                          : "\nFormat ID's do not match!:\t(" + format1 + " != " + format2 + ")";
    out += cosmetic1 == cosmetic2
               ? "\nCosmetic ID's match:\t\t(" + cosmetic1 + " = " + cosmetic2 + ")\n"
               : "\nCosmetic ID's do not match:\t(" + cosmetic1 + " != " + cosmetic2 + ")\n";
    return out + report_helpers::dash_line() + "\n";
}

// The part of the report that belongs to index t: from its first header line up to
// the next track's header or the summary.
std::string block_of(const std::string& out, int t) {
    // The block runs from this header to the Disk 1 header two halftracks on, so it assumes a step
    // of 2. A track missing from the output gives an empty string.
    std::string start = report_helpers::format("Track %4.1f, Disk 1:", t / 2.0);
    size_t from = out.find(start);
    if (from == std::string::npos) return "";
    // For the last track there is no next header, so the block ends where the newline and dash
    // line that open the summary begin. If neither is found, substr clamps the count and returns
    // the rest of the output.
    size_t next = out.find(report_helpers::format("Track %4.1f, Disk 1:", (t + 2) / 2.0), from);
    if (next == std::string::npos) next = out.find("\n" + report_helpers::dash_line(), from);
    return out.substr(from, next - from);
}

class CompareDisks : public fixtures::ScannerStateTest {
protected:
    void SetUp() override {
        fixtures::ScannerStateTest::SetUp();
        end_track = 70;  // as a reader leaves it for a 35-track image
    }
    // compare_disks must return 1 and leave track_inc at 2. The test that sets track_inc to 1
    // beforehand still expects 2 here.
    std::string run(DiskImage& a, DiskImage& b) {
        int result = 0;
        std::string out = fixtures::capture_stdout([&] { result = compare_disks(a, b); });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(track_inc, 2);
        return out;
    }
    // Both disks with the revolutions of `disk`.
    static void load_both(const fixtures::TestDisk& disk, DiskImage& a, DiskImage& b) {
        fixtures::load_revolutions(a, disk);
        fixtures::load_revolutions(b, disk);
    }
    // The report ends with the summary `totals` and the ID lines of two disks whose
    // format and cosmetic IDs are all "AB".
    static void expect_ending(const std::string& out, const std::string& totals) {
        // Only the tail of the report is checked, so a test can check single tracks with block_of
        // and the totals here.
        EXPECT_TRUE(out.ends_with(totals + id_lines("AB", "AB", "AB", "AB"))) << out;
    }
};

TEST_F(CompareDisks, IdenticalImagesMatchEverywhere) {
    // 35 tracks, so halftracks 2 to 70 in steps of 2 give the 35 blocks below, and 683 sectors in
    // all.
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 41);
    DiskImage a, b;
    load_both(disk, a, b);

    std::string expected;
    for (int t = 2; t <= 70; t += 2)
        expected += standard_headers(t) + "\n[*GCR MATCH*]\n[*DATA MATCH*]\n\n";
    expected += summary(35, 35, 35, 683, 683, 0, 0, 0, "") + id_lines("AB", "AB", "AB", "AB");
    EXPECT_EQ(run(a, b), expected);
}

// The same disk written with longer header syncs: every sector adds two sync
// differences, and the padding at the end of the track is shorter.
TEST_F(CompareDisks, LongerSyncsStillMatchAsGcrAndAsData) {
    // Only disk 2 uses the longer header sync, so every track must report sync differences and
    // still match.
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 43);
    DiskImage a, b;
    fixtures::load_revolutions(a, disk);
    fixtures::TrackLayout longer;
    longer.header_sync = 7;
    fixtures::load_revolutions(b, disk, longer);

    std::string expected;
    for (int t = 2; t <= 70; t += 2) {
        // Two sync differences per sector, so a track of n sectors shows "(sync:2n)".
        expected += standard_headers(t) +
                    report_helpers::format("(sync:%d)(size:1)", 2 * sector_map[t / 2]) +
                    "\n[*GCR MATCH*]\n[*DATA MATCH*]\n\n";
    }
    expected += summary(35, 35, 35, 683, 683, 0, 0, 0, "") + id_lines("AB", "AB", "AB", "AB");
    EXPECT_EQ(run(a, b), expected);
}

TEST_F(CompareDisks, DifferencesShowOnTheirTracksAndInTheSummary) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 47);
    fixtures::TestDisk other = disk;
    // One byte of track 5, sector 5 is flipped on disk 2 only.
    other.sector(5, 5)[77] ^= 0x5A;
    // Disk 2 keeps the bytes of track 12, sector 7 but marks the sector with a data checksum
    // error.
    other.error(12, 7) = ERR_DATA_CHECKSUM;
    DiskImage a, b;
    fixtures::load_revolutions(a, disk);
    fixtures::load_revolutions(b, other);
    b.track_density[40] = 0x42;                  // track 20: zone 2 with no-sync flag
    // Halftrack 60 is track 30; clearing its slot leaves no GCR for disk 2 to find there.
    std::memset(b.slot(60), 0, RAW_TRACK_SIZE);  // track 30 unformatted on disk 2

    std::string out = run(a, b);

    const fixtures::SectorData& s55 = disk.sector(5, 5);
    const fixtures::SectorData& o55 = other.sector(5, 5);
    std::string block5 = block_of(out, 10);
    // rfind at position 0 checks that the block starts with the headers.
    EXPECT_EQ(block5.rfind(standard_headers(10), 0), 0u) << block5;
    EXPECT_TRUE(block5.ends_with(
        "\n[*NO GCR MATCH*]\n" +
        report_helpers::format(
            "S5 mismatch (%.2x/E1/CRC:%x) (%.2x/E1/CRC:%x)\n", fixtures::xor_of(s55),
            report_helpers::reference_crc32(s55.data(), 256), fixtures::xor_of(o55),
            report_helpers::reference_crc32(o55.data(), 256)) +
        "[*NO DATA MATCH*]\n\n"))
        << block5;

    const fixtures::SectorData& s127 = disk.sector(12, 7);
    uint32_t crc127 = report_helpers::reference_crc32(s127.data(), 256);
    std::string block12 = block_of(out, 24);
    // The XOR and CRC are the same on both sides; only the error code differs, and that alone
    // makes the sector a mismatch.
    EXPECT_TRUE(block12.ends_with(
        "\n[*NO GCR MATCH*]\n" +
        report_helpers::format("S7 mismatch (%.2x/E1/CRC:%x) (%.2x/E5/CRC:%x)\n",
                               fixtures::xor_of(s127), crc127, fixtures::xor_of(s127), crc127) +
        "[*NO DATA MATCH*]\n\n"))
        << block12;

    // Track 20 still counts as a GCR and data match; only its density is listed.
    EXPECT_EQ(block_of(out, 40), density_mismatch_block(40, 2, 66));
    EXPECT_EQ(block_of(out, 60), standard_headers(60) +
                                     "2 - UNFORMATTED!\n[Track sizes do not match]\n"
                                     "\n[*NO GCR MATCH*]\n[*NO DATA MATCH*]\n\n");
    // After the run disk 2's length for the cleared slot reads 0, while disk 1 keeps 6666.
    EXPECT_EQ(b.track_length[60], 0);
    EXPECT_EQ(a.track_length[60], 6666);

    // Tracks 5, 12 and 30 differ; 1 + 1 + 18 sectors do not match; disk 2 has one data
    // checksum error and 18 sectors on a track without data.
    expect_ending(out, summary(32, 32, 35, 663, 683, 0, 19, 1, "20,"));
}

TEST_F(CompareDisks, TrackMissingOnBothIsNotCounted) {
    // 40 tracks need end_track 80, two halftracks per track.
    end_track = 80;
    fixtures::TestDisk disk = fixtures::make_random_disk(40, 53);
    DiskImage a, b;
    load_both(disk, a, b);
    for (DiskImage* image : {&a, &b}) {
        // Track 36 is cleared on both disks, and its length set to 0.
        std::memset(image->slot(72), 0, RAW_TRACK_SIZE);
        image->track_length[72] = 0;
    }
    std::string out = run(a, b);

    // Both sides report zone 0 and length 0, and the block has no match lines, so the track is
    // left out of the counts.
    EXPECT_EQ(block_of(out, 72),
              track_headers(72, 0, 0, 0, 0) + "1 - UNFORMATTED!\n2 - UNFORMATTED!\n");
    // Past track 35 the tracks are compared as GCR only.
    EXPECT_EQ(block_of(out, 74), standard_headers(74) + "\n[*GCR MATCH*]\n\n");
    // 40 tracks less the missing one gives 39 compared; only the 35 tracks that carry sector data
    // count for the data match, hence 35/39 and 683 sectors.
    expect_ending(out, summary(39, 35, 39, 683, 683, 0, 0, 0, ""));
}

TEST_F(CompareDisks, WholeDensityBytesAreCompared) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 59);
    DiskImage a, b;
    load_both(disk, a, b);
    // Index 6 is track 3: 0x43 prints as 67 against the loaded 3, so bits beyond the zone make a
    // mismatch.
    a.track_density[6] = 0x43;   // the same zone, one with the no-sync flag
    // Index 20 is track 10; 0x13 prints as 19. Both tracks still match as GCR, hence 35 GCR
    // matches and the list "3,10,".
    b.track_density[20] = 0x13;  // a bit without meaning
    std::string out = run(a, b);

    EXPECT_EQ(block_of(out, 6), density_mismatch_block(6, 67, 3));
    EXPECT_EQ(block_of(out, 20), density_mismatch_block(20, 3, 19));
    expect_ending(out, summary(35, 35, 35, 683, 683, 0, 0, 2, "3,10,"));
}

TEST_F(CompareDisks, TracksWithoutARevolutionGetNoSectorMatch) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 61);
    DiskImage a, b;
    load_both(disk, a, b);
    // A length of the whole slot on both sides prints as 8192 in the headers; the GCR still
    // matches, but no sector data is matched.
    a.track_length[4] = RAW_TRACK_SIZE;
    b.track_length[4] = RAW_TRACK_SIZE;
    std::string out = run(a, b);

    EXPECT_EQ(block_of(out, 4),
              track_headers(4, 3, 8192, 3, 8192) + "\n[*GCR MATCH*]\n[*NO DATA MATCH*]\n\n");
    // Track 2's sectors drop out: 683 - 662 = 21 unmatched sectors and 34/35 data matches, with no
    // errors counted.
    expect_ending(out, summary(35, 34, 35, 662, 683, 0, 0, 0, ""));
}

// One case of the ID test: what to change on disk 2, whether to clear the directory track on both
// disks, and the IDs expected for disk 2.
struct IdCase {
    const char* name;
    std::function<void(fixtures::TestDisk&)> change;  // applied to disk 2, a copy of disk 1
    bool remove_directories;
    const char* format2;
    const char* cosmetic2;
};

class IdLines : public CompareDisks, public testing::WithParamInterface<IdCase> {};

// The format ID comes from the sector headers, the cosmetic ID from the directory
// header; each pair is judged on its own.
TEST_P(IdLines, JudgeFormatAndCosmeticIdsSeparately) {
    // Disk 1 always has "AB" for both IDs unless the directory track is cleared.
    const IdCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 67);
    fixtures::TestDisk other = disk;
    if (c.change) c.change(other);
    DiskImage a, b;
    fixtures::load_revolutions(a, disk);
    fixtures::load_revolutions(b, other);
    std::string format1 = "AB", cosmetic1 = "AB";
    if (c.remove_directories) {
        // Slot 36 holds track 18 on both disks, so neither disk yields an ID and all four expected
        // strings are empty.
        for (DiskImage* image : {&a, &b}) std::memset(image->slot(36), 0, RAW_TRACK_SIZE);
        format1 = cosmetic1 = "";
    }
    std::string out = run(a, b);
    EXPECT_TRUE(out.ends_with(id_lines(format1, c.format2, cosmetic1, c.cosmetic2))) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Ids, IdLines,
    testing::Values(IdCase{"same_disk", nullptr, false, "AB", "AB"},
                    IdCase{"second_id_character_differs",
                           [](fixtures::TestDisk& d) {
                               // The second format ID byte and byte 0xA3 of track 18, sector 0
                               // change together, so both pairs read "AC".
                               d.id[1] = 'C';
                               d.sector(18, 0)[0xA3] = 'C';
                           },
                           false, "AC", "AC"},
                    IdCase{"only_the_cosmetic_id_differs",
                           [](fixtures::TestDisk& d) { d.sector(18, 0)[0xA2] = 'X'; }, false, "AB",
                           "XB"},
                    IdCase{"only_the_format_id_differs",
                           [](fixtures::TestDisk& d) {
                               // Only the sector header IDs change, so the format pair differs
                               // while the directory header still gives "AB".
                               d.id[0] = 'C';
                               d.id[1] = 'D';
                           },
                           false, "CD", "AB"},
                    IdCase{"no_directory_on_either_disk", nullptr, true, "", ""}),
    fixtures::CaseName());

TEST_F(CompareDisks, RangeBeyondTheArraysIsClampedAndHalftracksAreSkipped) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 71);
    DiskImage a, b;
    load_both(disk, a, b);
    // Halftrack 5 gets a copy of track 2, so there is real data on a halftrack that must still not
    // be reported.
    std::memcpy(a.slot(5), a.slot(4), RAW_TRACK_SIZE);
    a.track_length[5] = a.track_length[4];
    // These values lie outside the arrays and are not even steps; the output shows the range
    // clamped to tracks 0.0 through 42.0 and only whole tracks printed.
    start_track = -4;
    end_track = 400;
    track_inc = 1;
    std::string out = run(a, b);

    // The report opens with track 0.0, empty on both disks, which adds nothing to the summary
    // counts.
    EXPECT_EQ(out.rfind(track_headers(0, 0, 0, 0, 0) + "1 - UNFORMATTED!\n2 - UNFORMATTED!\n", 0),
              0u);
    EXPECT_NE(out.find("Track 42.0, Disk 2:"), std::string::npos);
    EXPECT_EQ(out.find("Track 43.0"), std::string::npos);
    EXPECT_EQ(out.find(".5, Disk"), std::string::npos);
    expect_ending(out, summary(35, 35, 35, 683, 683, 0, 0, 0, ""));
}

// With the pause switch on, the report reads one key after the IDs, after a size
// mismatch, and after a track whose sectors all differ or whose densities differ.
TEST_F(CompareDisks, PausesReadOneKeyAtEachNamedPlace) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 73);
    DiskImage a, b;
    load_both(disk, a, b);
    // 0x82 on track 20 is a density mismatch; the cleared slot 60 makes track 30 a size mismatch
    // whose sectors all differ.
    b.track_density[40] = 0x82;
    std::memset(b.slot(60), 0, RAW_TRACK_SIZE);
    // Copies are taken before either run, so the quiet run and the paused run start from the same
    // images.
    DiskImage a2 = a, b2 = b;

    std::string quiet = run(a2, b2);
    waitkey = 1;
    // Four keys are consumed, leaving "efg": one after the IDs, one for the size mismatch, one for
    // track 30's sectors and one for track 20's densities. The output must not change.
    report_helpers::StdinFeed input("abcdefg");
    std::string paused = run(a, b);
    EXPECT_EQ(input.remaining(), "efg");
    EXPECT_EQ(paused, quiet);
}

// Two files of one disk, loaded by their readers, agree sector for sector.
struct FormsCase {
    const char* name;
    const char* file1;
    const char* file2;
    bool same_gcr;
};

class ImageForms : public CompareDisks, public testing::WithParamInterface<FormsCase> {};

TEST_P(ImageForms, TwoFormsOfOneDiskMatchAsData) {
    const FormsCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_sample_disk();
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("disk.g64"), fixtures::disk_to_g64(disk));
    fixtures::write_file(dir.file("disk.d64"), fixtures::to_d64(disk));
    // The lambda gives each track its own start value in the written file.
    fixtures::write_file(dir.file("disk.zub"),
                         fixtures::disk_to_zub(disk, [](int track) { return 97 * track + 1000; }));
    fixtures::write_file(dir.file("copy.g64"), fixtures::disk_to_g64(disk));

    end_track = LAST_HALFTRACK;
    DiskImage a, b;
    std::string name1 = dir.file(c.file1), name2 = dir.file(c.file2);
    int loaded1 = 0, loaded2 = 0;
    // The loaders' own messages are captured and dropped, so only the compare output is checked.
    fixtures::capture_stdout([&] {
        loaded1 = load_image(name1, a, track_alignment);
        loaded2 = load_image(name2, b, track_alignment);
    });
    ASSERT_EQ(loaded1, 1);
    ASSERT_EQ(loaded2, 1);
    std::string out = run(a, b);

    for (int t = 2; t <= 70; t += 2) {
        std::string block = block_of(out, t);
        // Every one of the 35 tracks must match as data, whatever form each file has.
        EXPECT_NE(block.find("[*DATA MATCH*]\n"), std::string::npos) << block;
        if (c.same_gcr) {
            EXPECT_NE(block.find("\n[*GCR MATCH*]\n"), std::string::npos) << block;
        }
    }
    EXPECT_NE(out.find("35/35 of likely formatted tracks matched all sector data\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("683/683 total sectors (or errors) matched (0 mismatched)\n"),
              std::string::npos);
    EXPECT_NE(out.find("CBM DOS errors (d1/0 - d2/0)\n"), std::string::npos);
    if (c.same_gcr) {
        EXPECT_NE(out.find("35/35 tracks had a perfect GCR match\n"), std::string::npos);
    }
    // The sample disk's format and cosmetic IDs are both "SD".
    EXPECT_TRUE(out.ends_with(id_lines("SD", "SD", "SD", "SD"))) << out;
}

INSTANTIATE_TEST_SUITE_P(Forms, ImageForms,
                         testing::Values(FormsCase{"g64_and_its_copy", "disk.g64", "copy.g64",
                                                   true},
                                         FormsCase{"zub_and_g64", "disk.zub", "disk.g64", false},
                                         FormsCase{"g64_and_d64", "disk.g64", "disk.d64", false}),
                         fixtures::CaseName());

// --- the gcrprobe program comparing two files --------------------------------------

// The "*MATCH*" and "*no match*" lines of a run, in order.
std::vector<std::string> verdicts(const std::string& out) {
    // Only whole lines equal to a verdict are kept, so other text that contains the words does not
    // count.
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "*MATCH*" || line == "*no match*") found.push_back(line);
    }
    return found;
}

// The checksum lines of a run ("BAM/DIR CRC:", "Full MD5:", ...), in order.
std::vector<std::string> checksum_lines(const std::string& out) {
    // Lines are picked by prefix, so their order is the order in which the program prints them.
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("BAM/DIR ") || line.starts_with("Full ")) found.push_back(line);
    }
    return found;
}

fixtures::RunResult gcrprobe(const std::vector<std::string>& args) {
    return fixtures::run_program(GCRPROBE_PATH, args);
}

// A 20-track and a 35-track image of one disk: each is loaded with its own size,
// tracks 21 to 35 count as differences, each disk's checksums are those of its own
// scan, and the verdict is the same in both orders.
TEST(GcrprobeCompare, EachDiskIsLoadedWithItsOwnTrackRange) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 41);
    // Both files share the start lambda, so tracks 1 to 20 are written alike in both files.
    fixtures::TestDisk part = disk;
    part.tracks = 20;
    auto start = [](int track) { return 131 * track + 500; };
    fixtures::TempDir dir;
    const std::string full = dir.file("full.zub"), part20 = dir.file("part20.zub");
    fixtures::write_file(full, fixtures::disk_to_zub(disk, start));
    fixtures::write_file(part20, fixtures::disk_to_zub(part, start));

    // Independent checksums: the sectors in D64 order; a missing track reads as zeros.
    Bytes all = fixtures::to_d64(disk);
    Bytes first20 = all;
    // Every byte from track 21, sector 0 on is zeroed, yet the expected line still counts 683
    // blocks.
    std::fill(first20.begin() + fixtures::TestDisk::sector_index(21, 0) * 256, first20.end(), 0);
    const std::string full_crc = report_helpers::format("Full CRC:\t0x%X (683 blocks)",
                                                        report_helpers::reference_crc32(all));
    const std::string part_crc = report_helpers::format("Full CRC:\t0x%X (683 blocks)",
                                                        report_helpers::reference_crc32(first20));

    fixtures::RunResult alone_full = gcrprobe({full});
    fixtures::RunResult alone_part = gcrprobe({part20});
    ASSERT_EQ(alone_full.status, 0);
    ASSERT_EQ(alone_part.status, 0);
    std::vector<std::string> sums_full = checksum_lines(alone_full.out);
    std::vector<std::string> sums_part = checksum_lines(alone_part.out);
    // Each lone run prints four checksum lines; the second is the Full CRC line checked below.
    ASSERT_EQ(sums_full.size(), 4u);
    ASSERT_EQ(sums_part.size(), 4u);
    EXPECT_EQ(sums_full[1], full_crc);
    EXPECT_EQ(sums_part[1], part_crc);

    // The four verdicts, in order, must be the same whichever file comes first.
    const std::vector<std::string> expected = {"*MATCH*", "*no match*", "*MATCH*", "*no match*"};
    for (bool part_first : {true, false}) {
        fixtures::RunResult r = part_first ? gcrprobe({part20, full}) : gcrprobe({full, part20});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(verdicts(r.out), expected) << r.out;
        // Only the 20 tracks on both disks match, out of 35 compared.
        EXPECT_NE(r.out.find("20/35 tracks had a perfect GCR match\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("20/35 of likely formatted tracks matched all sector data\n"),
                  std::string::npos);
        const auto& first = part_first ? sums_part : sums_full;
        const auto& second = part_first ? sums_full : sums_part;
        std::vector<std::string> both;
        // A comparing run prints each checksum for disk 1, then disk 2, so the expected lines
        // interleave the two lone runs in argument order.
        for (int k = 0; k < 4; k++) {
            both.push_back(first[k]);
            both.push_back(second[k]);
        }
        EXPECT_EQ(checksum_lines(r.out), both);
    }
}

// Checksums that could not be computed (track 18 sector 0 has no header) match nothing,
// not even each other.
TEST(GcrprobeCompare, ChecksumsThatCouldNotBeComputedNeverMatch) {
    fixtures::TestDisk readable = fixtures::make_random_disk(35, 42);
    fixtures::TestDisk unreadable = readable;
    // Track 18, sector 0 gets no header, so the directory, and with it the checksums, cannot be
    // read.
    unreadable.error(18, 0) = ERR_NO_HEADER;
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("a.g64"), fixtures::disk_to_g64(unreadable));
    fixtures::write_file(dir.file("b.g64"), fixtures::disk_to_g64(unreadable));
    fixtures::write_file(dir.file("c.g64"), fixtures::disk_to_g64(readable));
    // Every pair expects four "*no match*" lines: a and b hold the same image yet still do not
    // match, and the readable c matches neither order.
    const std::vector<std::string> none(4, "*no match*");
    for (const auto& [first, second] :
         {std::pair{"a.g64", "b.g64"}, std::pair{"a.g64", "c.g64"}, std::pair{"c.g64", "a.g64"}}) {
        fixtures::RunResult r = gcrprobe({dir.file(first), dir.file(second)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(verdicts(r.out), none) << first << " " << second << "\n" << r.out;
        // Each pair must print the directory error on stderr.
        EXPECT_NE(r.err.find("Cannot find directory sector.\n"), std::string::npos);
    }
}

}  // namespace
