/*
 * Checks the scan report and the fat-track test. Each case builds a random fixture disk and may
 * plant faults before encoding. It then loads the disk into a DiskImage, may damage the loaded GCR
 * or change settings, runs scandisk under a stdout capture, and compares the output with text
 * built from header, the per-track lines and totals. The scanner settings are globals shared by
 * every test, so each test first resets them, through ScannerStateTest or
 * set_defaults(Program::scanner), and only then changes them. Dumping to raw/ happens only when
 * that directory exists, which the ScanDump tests rely on. check_fat is also called directly, on a
 * halftrack index and the slot two indices further on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "case_name.h"
#include "fixtures.h"
#include "g64.h"
#include "reports_support.h"
#include "scan_report.h"
#include "settings.h"
#include "shared_corpus.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// The fixture disk's track count: indices 2 to 80 expect a clean line, and every other index in
// the scanned range expects UNFORMATTED!.
constexpr int DISK_TRACKS = 40;

// Takes a halftrack index and prints half of it with %4.1f: index 37 gives "Track 18.5: " and
// index 10 gives "Track  5.0: ".
std::string track_prefix(int t) { return report_helpers::format("Track %4.1f: ", t / 2.0); }

// The line of a loaded track of the fixture disk with nothing to report.
std::string clean_line(int t) {
    // Integer halving turns the index into a whole track. Index 10 gives track 5, whose zone 3
    // yields "7692(3) " plus a newline.
    int track = t / 2;
    return track_prefix(t) + report_helpers::format("%u(%d) \n", NOMINAL_CAPACITY[speed_map[track]],
                                                    speed_map[track]);
}

// One [E<code>S<sector>] entry for each sector from 0 to sectors-1, with no separator: code c and
// 2 sectors give "[Ec S0]"-style entries for sectors 0 and 1 back to back.
std::string error_list(int code, int sectors) {
    std::string out;
    for (int s = 0; s < sectors; s++) out += report_helpers::format("[E%dS%d]", code, s);
    return out;
}

// The tail scandisk prints after the last track line: a blank line, the dash line, then the five
// counters in this fixed order.
std::string totals(int errors, int empty, int bad, int fat, int density) {
    std::string text = "\n";
    text += report_helpers::dash_line() + "\n" +
            report_helpers::format("%d disk errors detected.\n", errors) +
            report_helpers::format("%d empty sectors detected.\n", empty) +
            report_helpers::format("%d bad GCR bytes detected.\n", bad) +
            report_helpers::format("%d fat tracks detected.\n", fat) +
            report_helpers::format("%d tracks with non-standard density.\n", density);
    return text;
}

// The start of every scan output: both disk IDs on their own lines, then "Scanning...".
std::string header(const std::string& id, const std::string& cosmetic) {
    return "\ndisk id: " + id + "\ncosmetic disk id: " + cosmetic + "\nScanning...\n";
}

// Every counter defaults to zero, so a designated initialiser such as {.errors = 2} expects zero
// for the other four.
struct Totals {
    int errors = 0, empty = 0, bad = 0, fat = 0, density = 0;
};

// One parameterised case. Its hooks run in a fixed order: fault on the fixture, load, damage,
// settings, scan, then after. The lines map is keyed by halftrack index and replaces the default
// clean or UNFORMATTED! line at that index. The ID defaults to the fixture's "AB".
struct ScanCase {
    const char* name;
    std::function<void(fixtures::TestDisk&)> fault;  // before the tracks are built
    std::function<void(DiskImage&)> damage;          // after loading
    std::function<void()> settings;                  // after the defaults
    std::map<int, std::string> lines;                // by index: lines that differ from clean
    Totals expected_totals;
    std::function<void(const DiskImage&)> after;  // checks on the scanned image
    const char* id = "AB";
    const char* cosmetic = "AB";
};

// Resets the scanner state through ScannerStateTest and makes the scan cover the fixture's 40
// tracks.
class Scan : public fixtures::ScannerStateTest, public testing::WithParamInterface<ScanCase> {
protected:
    void SetUp() override {
        fixtures::ScannerStateTest::SetUp();
        // The end index is 80, so the last expected line is track 40.
        end_track = 2 * DISK_TRACKS;  // as a reader leaves it for a 40-track image
    }
    // Declared before cwd_, so the directory exists when cwd_ changes into it, and it is destroyed
    // only after cwd_ has restored the old directory.
    fixtures::TempDir dir_;
    report_helpers::WorkingDirectory cwd_{dir_.path()};  // no raw/ here: nothing is dumped
};

TEST_P(Scan, PrintsEachTrackLineAndTheTotals) {
    const ScanCase& c = GetParam();
    // Seed 17 fixes the sector contents. Faults are applied before loading, so they are encoded
    // into the GCR that gets loaded.
    fixtures::TestDisk disk = fixtures::make_random_disk(DISK_TRACKS, 17);
    if (c.fault) c.fault(disk);
    DiskImage image;
    fixtures::load_revolutions(image, disk);
    if (c.damage) c.damage(image);
    if (c.settings) c.settings();

    std::string expected = header(c.id, c.cosmetic);
    // Walks the same index range the scan uses, taken from first_index() and last_index(). Halves
    // 0 and 41 or above fall outside the fixture and expect UNFORMATTED!.
    for (int t = first_index(); t <= last_index(); t += 2) {
        auto found = c.lines.find(t);
        if (found != c.lines.end())
            expected += found->second;
        else if (t / 2 >= 1 && t / 2 <= DISK_TRACKS)
            expected += clean_line(t);
        else
            expected += track_prefix(t) + "UNFORMATTED!\n";
    }
    const Totals& n = c.expected_totals;
    expected += totals(n.errors, n.empty, n.bad, n.fat, n.density);

    int result = 0;
    // capture_stdout runs the lambda and returns whatever scandisk printed. The result comes out
    // through the captured reference.
    std::string out = fixtures::capture_stdout([&] { result = scandisk(image); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, expected);
    // track_inc must be 2 after every scan, including the case whose settings set it to 1.
    EXPECT_EQ(track_inc, 2);
    // No raw/ directory exists, so the scan must create no file at all.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    if (c.after) c.after(image);
}

// Three bytes 10001001 in the gap after sector 2's header of track 3: each holds three
// 0 bits, and each ends in 01, so the 0x55 behind the run is good again.
constexpr int BAD_RUN_AT = 2 * ENCODED_SECTOR_SIZE + HEADER_GAP_OFFSET + 2;
// Index 6 is track 3. The bytes are written into the loaded image, so only the stored GCR is bad
// and the fixture's sector data is unchanged.
void put_bad_run(DiskImage& image) {
    for (int i = 0; i < 3; i++) image.slot(6)[BAD_RUN_AT + i] = 0x89;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Scan,
    testing::Values(
        ScanCase{"clean_disk", nullptr, nullptr, nullptr, {}, {}, nullptr},
        ScanCase{"sector_errors_on_one_track",
                 [](fixtures::TestDisk& d) {
                     // Two faults on track 5 show up on the line of index 10, listed in sector
                     // order, with the header checksum printed as E9 and the missing data as E4.
                     // They count as 2 disk errors.
                     d.error(5, 3) = ERR_HEADER_CHECKSUM;
                     d.error(5, 7) = ERR_NO_DATA;
                 },
                 nullptr, nullptr,
                 {{10, track_prefix(10) + "7692(3) \n[E9S3][E4S7]\n"}},
                 {.errors = 2}, nullptr},
        ScanCase{"sector_errors_on_several_tracks",
                 [](fixtures::TestDisk& d) {
                     // Four faults on tracks 1, 20, 20 and 35 land on indices 2, 40 and 70. Track
                     // 20's two errors share one error line, in sector order.
                     d.error(1, 20) = ERR_DATA_CHECKSUM;
                     d.error(20, 0) = ERR_ID_MISMATCH;
                     d.error(20, 18) = ERR_NO_HEADER;
                     d.error(35, 16) = ERR_HEADER_CHECKSUM;
                 },
                 nullptr, nullptr,
                 {{2, track_prefix(2) + "7692(3) \n[E5S20]\n"},
                  {40, track_prefix(40) + "7142(2) \n[E11S0][E2S18]\n"},
                  {70, track_prefix(70) + "6250(0) \n[E9S16]\n"}},
                 {.errors = 4}, nullptr},
        ScanCase{"unformatted_track",
                 nullptr, [](DiskImage& image) { std::memset(image.slot(20), 0, RAW_TRACK_SIZE); },
                 nullptr,
                 {{20, track_prefix(20) + "UNFORMATTED!\n"}},
                 {},
                 [](const DiskImage& image) { EXPECT_EQ(image.track_length[20], 0); }},
        ScanCase{"killer_track",
                 nullptr, [](DiskImage& image) { std::memset(image.slot(24), 0xFF, 7692); },
                 nullptr,
                 {{24, track_prefix(24) + "7692(3:KILLER) \n" + error_list(ERR_NO_SYNC, 21) + "\n"}},
                 {.errors = 21},
                 [](const DiskImage& image) { EXPECT_EQ(image.track_density[24], 0x83); }},
        ScanCase{"track_without_sync",
                 nullptr, [](DiskImage& image) { std::memset(image.slot(28), 0x55, 7692); },
                 nullptr,
                 {{28, track_prefix(28) + "7692(3:NOSYNC) \n" + error_list(ERR_NO_SYNC, 21) + "\n"}},
                 {.errors = 21},
                 [](const DiskImage& image) { EXPECT_EQ(image.track_density[28], 0x43); }},
        ScanCase{"loaded_flags_and_bits_are_dropped",
                 nullptr, [](DiskImage& image) { image.track_density[6] = 0xC7; },
                 nullptr, {}, {},
                 [](const DiskImage& image) { EXPECT_EQ(image.track_density[6], 3); }},
        ScanCase{"wrong_zone",
                 nullptr, [](DiskImage& image) { image.track_density[36] = 3; },
                 nullptr,
                 {{36, track_prefix(36) + "7142(3!=2?) \n"}},
                 {.density = 1}, nullptr},
        ScanCase{"extended_tracks_are_not_counted_or_checked_for_errors",
                 [](fixtures::TestDisk& d) { d.error(37, 2) = ERR_NO_HEADER; },
                 [](DiskImage& image) { image.track_density[72] = 1; },
                 nullptr,
                 {{72, track_prefix(72) + "6250(1!=0?) \n"}},
                 {}, nullptr},
        ScanCase{"bad_gcr_is_counted_and_its_inner_byte_cleared",
                 nullptr, put_bad_run, nullptr,
                 {{6, track_prefix(6) + "7692(3) badgcr:3 \n"}},
                 {.bad = 3},
                 [](const DiskImage& image) {
                     // With GCR fixing on by default, the outer two bytes of the run stay and only
                     // the middle one is cleared. All three still count toward badgcr:3.
                     EXPECT_EQ(image.slot(6)[BAD_RUN_AT], 0x89);
                     EXPECT_EQ(image.slot(6)[BAD_RUN_AT + 1], 0x00);
                     EXPECT_EQ(image.slot(6)[BAD_RUN_AT + 2], 0x89);
                 }},
        ScanCase{"bad_gcr_check_off",
                 nullptr, put_bad_run, [] { fix_gcr = 0; },
                 {}, {},
                 [](const DiskImage& image) { EXPECT_EQ(image.slot(6)[BAD_RUN_AT + 1], 0x89); }},
        // Track 21's data written again over track 22's position: 21 matches 22, and
        // 22's sectors all name track 21.
        ScanCase{"fat_track",
                 nullptr,
                 [](DiskImage& image) {
                     // Track 21's GCR now also sits at track 22's slot. Track 21 is reported *FAT*
                     // and counted once, while all 19 sectors of track 22 fail with ERR_NO_HEADER
                     // because their headers name track 21.
                     std::memcpy(image.slot(44), image.slot(42), RAW_TRACK_SIZE);
                     // The length is copied as well, so both slots hold the same number of bytes
                     // for the comparison.
                     image.track_length[44] = image.track_length[42];
                 },
                 nullptr,
                 {{42, track_prefix(42) + "7142(2) *FAT* \n"},
                  {44, track_prefix(44) + "7142(2) \n" + error_list(ERR_NO_HEADER, 19) + "\n"}},
                 {.errors = 19, .fat = 1}, nullptr},
        ScanCase{"fat_test_stops_two_indices_before_the_end",
                 nullptr,
                 [](DiskImage& image) {
                     // Track 39 is copied into the last scanned index, 80. No *FAT* appears
                     // because the test stops two indices before the end. Track 40 lies past 35,
                     // where sector errors are not checked, so its line stays clean.
                     std::memcpy(image.slot(80), image.slot(78), RAW_TRACK_SIZE);
                     image.track_length[80] = image.track_length[78];
                 },
                 nullptr,
                 {{80, track_prefix(80) + "6250(0) \n"}},
                 {}, nullptr},
        ScanCase{"empty_sectors_are_counted_quietly",
                 [](fixtures::TestDisk& d) {
                     // Two blank formatted sectors on track 8 and one on track 39 give 3 empty
                     // sectors. Track 39 counts even though it is an extended track. Without
                     // verbose, no track line changes.
                     d.sector(8, 4) = fixtures::formatted_sector();
                     d.sector(8, 11) = fixtures::formatted_sector();
                     d.sector(39, 0) = fixtures::formatted_sector();
                 },
                 nullptr, nullptr, {}, {.empty = 3}, nullptr},
        ScanCase{"empty_sectors_are_listed_when_verbose",
                 [](fixtures::TestDisk& d) {
                     // With verbose on, each affected track adds an EMPTY line with the count and
                     // each sector number followed by '-': sectors 4 and 11 give "EMPTY:2
                     // (4-11-)".
                     d.sector(8, 4) = fixtures::formatted_sector();
                     d.sector(8, 11) = fixtures::formatted_sector();
                     d.sector(39, 0) = fixtures::formatted_sector();
                 },
                 nullptr, [] { verbose = 1; },
                 {{16, track_prefix(16) + "7692(3) \nEMPTY:2 (4-11-)\n"},
                  {78, track_prefix(78) + "6250(0) \nEMPTY:1 (0-)\n"}},
                 {.empty = 3}, nullptr},
        ScanCase{"formatted_track_without_length_ends_its_line",
                 nullptr, [](DiskImage& image) { image.track_length[14] = 0; },
                 nullptr,
                 {{14, track_prefix(14) + "0\n"}},
                 {}, nullptr},
        ScanCase{"halftracks_are_not_reported",
                 nullptr,
                 [](DiskImage& image) {
                     // Halftrack 1.5 becomes an exact copy of track 1. Even with the settings
                     // below, the report still shows only whole tracks and no *FAT* line.
                     std::memcpy(image.slot(3), image.slot(2), RAW_TRACK_SIZE);
                     image.track_length[3] = image.track_length[2];
                 },
                 [] {
                     // Halftrack stepping up to index 81. The expected text still steps by 2.
                     track_inc = 1;
                     end_track = 81;
                 },
                 {}, {}, nullptr},
        ScanCase{"later_start", nullptr, nullptr, [] { start_track = 36; }, {}, {}, nullptr},
        ScanCase{"range_beyond_the_arrays_is_clamped",
                 nullptr, nullptr,
                 [] {
                     // Limits far outside the arrays. The expected lines come from first_index()
                     // and last_index(), so the report may only cover the indices those functions
                     // clamp to.
                     start_track = -4;
                     end_track = 400;
                 },
                 {}, {}, nullptr},
        ScanCase{"cosmetic_id_from_the_directory_header",
                 [](fixtures::TestDisk& d) { d.sector(18, 0)[0xA2] = 'Z'; },
                 nullptr, nullptr, {}, {}, nullptr, "AB", "ZB"}),
    fixtures::CaseName());
// clang-format on

// Without the directory track both IDs print empty, and every sector is then read
// against the empty ID: each one is an ID mismatch.
TEST(ScanWithoutDirectory, PrintsEmptyIdsAndCountsIdMismatches) {
    // Resets the settings directly because this test has no fixture, then scans tracks 1 to 35.
    set_defaults(Program::scanner);
    end_track = 70;
    fixtures::TempDir dir;
    report_helpers::WorkingDirectory cwd(dir.path());
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 23);
    DiskImage image;
    fixtures::load_revolutions(image, disk);
    // Clearing slot 36 removes track 18, so the scan finds no directory to read the IDs from.
    std::memset(image.slot(36), 0, RAW_TRACK_SIZE);

    std::string out = fixtures::capture_stdout([&] { scandisk(image); });
    // rfind at position 0 is true only when the output begins with the empty-ID header.
    EXPECT_EQ(out.rfind(header("", ""), 0), 0u) << out;
    EXPECT_NE(out.find(track_prefix(2) + "7692(3) \n" + error_list(ERR_ID_MISMATCH, 21) + "\n"),
              std::string::npos);
    EXPECT_NE(out.find(track_prefix(36) + "UNFORMATTED!\n"), std::string::npos);
    // The 35 tracks hold 683 sectors. Track 18's 19 sectors fall on an unformatted track and are
    // not among the errors, which leaves 664 ID mismatches.
    EXPECT_NE(out.find(report_helpers::format("%d disk errors detected.\n", 683 - 19)),
              std::string::npos);
}

// The same state reset as Scan, with the scan limited to tracks 1 to 35.
class ScanDump : public fixtures::ScannerStateTest {
protected:
    void SetUp() override {
        fixtures::ScannerStateTest::SetUp();
        end_track = 70;
    }
};

TEST_F(ScanDump, WritesEveryTrackToRawWhenTheDirectoryExists) {
    fixtures::TempDir dir;
    // The raw/ directory under the working directory is what makes scandisk dump every scanned
    // track.
    std::filesystem::create_directory(dir.file("raw"));
    report_helpers::WorkingDirectory cwd(dir.path());
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 29);
    DiskImage image;
    fixtures::load_revolutions(image, disk);
    std::memset(image.slot(20), 0, RAW_TRACK_SIZE);  // track 10 unformatted
    image.track_density[36] = 3;                     // track 18 found in zone 3

    std::string plain = fixtures::capture_stdout([&] { scandisk(image); });

    std::set<std::string> expected_names, names;
    for (int track = 1; track <= 35; track++) {
        // The file name carries the zone found on the track, not the standard zone, so the zone-3
        // track 18 is named "tr18.0d3".
        int zone = track == 18 ? 3 : speed_map[track];
        std::string name = report_helpers::format("tr%d.0d%d", track, zone);
        expected_names.insert(name);
        Bytes content = fixtures::read_file(dir.file("raw/" + name));
        // The unformatted track is dumped as an empty file. Every other file holds exactly the GCR
        // bytes the fixture built for that track.
        if (track == 10)
            EXPECT_TRUE(content.empty());
        else
            EXPECT_EQ(content, fixtures::track_gcr(disk, track)) << name;
    }
    // Collects every file actually written, so any extra file fails the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("raw")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, expected_names);
    // Dumping says nothing.
    EXPECT_EQ(plain.find("raw"), std::string::npos);
}

// An empty image, so both dumped halftracks carry zone 0, and indices 35 and 37 are named 17.5 and
// 18.5.
TEST_F(ScanDump, HalftrackNamesCarryTheirHalf) {
    fixtures::TempDir dir;
    std::filesystem::create_directory(dir.file("raw"));
    report_helpers::WorkingDirectory cwd(dir.path());
    DiskImage image;
    start_track = 35;  // an odd start, set directly: the scan steps 35, 37, ...
    end_track = 37;
    fixtures::capture_stdout([&] { scandisk(image); });
    EXPECT_TRUE(std::filesystem::exists(dir.file("raw/tr17.5d0")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("raw/tr18.5d0")));
}

// With the pause switch on, the scan reads one key after the IDs, after each wrong
// zone and after each error text, and prints nothing more.
TEST(ScanPauses, ReadsOneKeyAtEachNamedPlace) {
    // Scans with one data checksum error on track 5, one missing header on track 22 and one wrong
    // zone on track 18.
    set_defaults(Program::scanner);
    end_track = 70;
    fixtures::TempDir dir;
    report_helpers::WorkingDirectory cwd(dir.path());
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 31);
    disk.error(5, 1) = ERR_DATA_CHECKSUM;
    disk.error(22, 3) = ERR_NO_HEADER;
    DiskImage image, copy;
    fixtures::load_revolutions(image, disk);
    image.track_density[36] = 1;
    // scandisk changes the image it scans, so the quiet run gets its own copy of the state before
    // any scan.
    copy = image;

    std::string quiet = fixtures::capture_stdout([&] { scandisk(copy); });
    // Pausing is turned on only for the second run, which must print the same text as the first.
    waitkey = 1;
    report_helpers::StdinFeed input("abcdef");
    std::string paused = fixtures::capture_stdout([&] { scandisk(image); });
    // Four keys were read: one after the IDs, one for track 18's wrong zone, and one for each of
    // the two error texts. That consumes "abcd" and leaves "ef".
    EXPECT_EQ(input.remaining(), "ef");
    EXPECT_EQ(paused, quiet);
}

// Uses its own reset because it has no fixture, and calls check_fat on a halftrack index.
TEST(CheckFat, ComparesWithTheNextWholeTrackOnly) {
    set_defaults(Program::scanner);
    fixtures::TestDisk disk = fixtures::make_random_disk(40, 37);
    DiskImage image;
    fixtures::load_revolutions(image, disk);
    // Track 5's GCR and length copied to track 6, so index 10 matches the next whole track at 12.
    std::memcpy(image.slot(12), image.slot(10), RAW_TRACK_SIZE);
    image.track_length[12] = image.track_length[10];

    int fat = 0;
    EXPECT_EQ(fixtures::capture_stdout([&] { fat = check_fat(image, 10); }), "*FAT* ");
    EXPECT_NE(fat, 0);
    // Index 8 (track 4) is compared with track 5, whose data differs, so nothing prints and the
    // result is 0.
    EXPECT_EQ(fixtures::capture_stdout([&] { fat = check_fat(image, 8); }), "");
    EXPECT_EQ(fat, 0);
    // A next track without data is never a match, even for identical zero bytes.
    image.track_length[12] = 0;
    EXPECT_EQ(fixtures::capture_stdout([&] { fat = check_fat(image, 10); }), "");
    EXPECT_EQ(fat, 0);
    // No index past 84 is read.
    EXPECT_EQ(fixtures::capture_stdout([&] { fat = check_fat(image, 83); }), "");
    EXPECT_EQ(fat, 0);
}

// What follows track 5 (slot 10) in slot 12, and whether track 5 is then fat.
struct FatCase {
    const char* name;
    std::function<Bytes(const fixtures::TestDisk&)> next;
    bool fat;
};

// Takes the bytes by value and returns the changed copy: count bytes from position at set to
// value.
Bytes put_in(Bytes bytes, int at, int count, uint8_t value) {
    std::fill_n(bytes.begin() + at, count, value);
    return bytes;
}

// Each case puts other GCR after track 5 and expects *FAT* only when the decoded data matches.
TEST(CheckFat, NeedsTheSameDataOnBothTracks) {
    const FatCase cases[] = {
        // The same data with other sync lengths, and with a longer last gap, is fat.
        {"same data, longer syncs",
         [](const fixtures::TestDisk& d) {
             return fixtures::track_gcr(d, 5, {.header_sync = 9, .data_sync = 7, .length = 0});
         },
         true},
        {"same data, shorter syncs",
         [](const fixtures::TestDisk& d) {
             return fixtures::track_gcr(d, 5, {.header_sync = 2, .data_sync = 3});
         },
         true},
        {"same data, longer last gap",
         [](const fixtures::TestDisk& d) { return fixtures::track_gcr(d, 5, {.length = 7800}); },
         true},
        // Stubs of zeros or sync bytes are not.
        {"100 zero bytes", [](const fixtures::TestDisk&) { return Bytes(100, 0x00); }, false},
        {"200 sync bytes", [](const fixtures::TestDisk&) { return Bytes(200, 0xFF); }, false},
        {"one zero byte", [](const fixtures::TestDisk&) { return Bytes(1, 0x00); }, false},
        {"the first 5 sectors",
         [](const fixtures::TestDisk& d) { return fixtures::track_gcr(d, 5, {.length = 5 * 361}); },
         false},
        {"another track's data",
         [](const fixtures::TestDisk& d) { return fixtures::track_gcr(d, 7); }, false},
    };
    // Every case starts from fresh settings and a fresh image built from the same seed.
    for (const FatCase& c : cases) {
        set_defaults(Program::scanner);
        fixtures::TestDisk disk = fixtures::make_random_disk(40, 38);
        DiskImage image;
        fixtures::load_revolutions(image, disk);
        Bytes next = c.next(disk);
        // Clears the whole slot first, so no byte of the old track 6 remains past the replacement.
        std::memset(image.slot(12), 0, RAW_TRACK_SIZE);
        std::copy(next.begin(), next.end(), image.slot(12));
        // The length is the replacement's size, so check_fat sees only those bytes.
        image.track_length[12] = static_cast<int>(next.size());
        int fat = 0;
        std::string out = fixtures::capture_stdout([&] { fat = check_fat(image, 10); });
        EXPECT_EQ(fat != 0, c.fat) << c.name;
        EXPECT_EQ(out, c.fat ? "*FAT* " : "") << c.name;
        // A stub is not fat with what follows it either.
        if (!c.fat && next.size() < 1000) {
            // Index 12 is compared with index 14, the untouched track 7.
            EXPECT_EQ(fixtures::capture_stdout([&] { fat = check_fat(image, 12); }), "") << c.name;
        }
    }
}

// A track of zeros (bad GCR everywhere) with a long sync and a few data bytes, followed
// by a longer track of zeros: walking the zeros steps over the data as bad spots, but
// nothing good was in common.
TEST(CheckFat, NoiseIsNotFatWithAnEmptyTrack) {
    // This test resets the settings itself and uses an image that starts empty.
    set_defaults(Program::scanner);
    DiskImage image;
    // 7106 zeros with 26 sync bytes at offsets 3000 to 3025.
    Bytes noise = put_in(Bytes(7106, 0x00), 3000, 26, 0xFF);
    // 100 bytes of 0xAA on even offsets from 3026 to 3224, separated by zeros.
    for (int k = 3026; k < 3226; k += 2) noise[k] = 0xAA;
    std::copy(noise.begin(), noise.end(), image.slot(72));
    image.track_length[72] = static_cast<int>(noise.size());
    // Slot 74 is still all zeros from the fresh image. Only its length is set.
    image.track_length[74] = 7142;  // zeros
    // Starts at 1, so a passing result must come from check_fat returning 0.
    int fat = 1;
    EXPECT_EQ(fixtures::capture_stdout([&] { fat = check_fat(image, 72); }), "");
    EXPECT_EQ(fat, 0);
}

// The real disk the fault was seen on: track 36 holds a long sync in noise, track 37 is
// empty.
TEST(CheckFat, CorpusNoiseTrackIsNotFat) {
    // A file from the shared corpus. The test is skipped when it is not present.
    const std::string path = fixtures::shared_corpus("vice-testprogs_hlstest.g64");
    SKIP_UNLESS_PRESENT(path);
    set_defaults(Program::scanner);
    DiskImage image;
    // read_g64 prints while loading, and that output is captured and dropped. ASSERT_EQ inside the
    // lambda leaves only the lambda on failure.
    fixtures::capture_stdout([&] { ASSERT_EQ(read_g64(path, image), 1); });
    int fat = 1;
    EXPECT_EQ(fixtures::capture_stdout([&] { fat = check_fat(image, 72); }), "");
    EXPECT_EQ(fat, 0);
}

}  // namespace
