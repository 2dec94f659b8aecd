/*
 * Checks the four checksum functions against a reference CRC-32 and MD5 of the sector data a disk
 * should give. The directory part covers sectors 0 and 1 of track 18, and the full part covers the
 * sectors of tracks 1 to 35 in D64 order. Each test builds an image from a generated disk, either
 * by loading its revolutions or by reading a file form through load_image, and may rotate, fault
 * or damage it. It then calls all four functions inside one run_all. The captured standard output
 * is compared with expected_lines, and the returned values with the reference sums. The Checksums
 * fixture restores the scanner defaults around each test, so the start_track, end_track and other
 * settings changed here do not reach the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "case_name.h"
#include "checksum.h"
#include "fixtures.h"
#include "image_loader.h"
#include "reports_support.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// The 512 bytes the BAM/DIR lines must cover: sector 0 of track 18 followed by sector 1.
Bytes directory_bytes(const fixtures::TestDisk& disk) {
    Bytes out(disk.sector(18, 0).begin(), disk.sector(18, 0).end());
    out.insert(out.end(), disk.sector(18, 1).begin(), disk.sector(18, 1).end());
    return out;
}

// What the four checksum lines must read for these directory and whole-disk bytes.
std::string expected_lines(const Bytes& directory, const Bytes& whole, int blocks) {
    // The lines follow the order in which run_all calls the functions: directory CRC, full CRC
    // with the block count, directory MD5, then full MD5 with the block count. The CRCs go through
    // %X, so they are upper case without leading zeros, while the MD5 lines take md5_hex's text
    // after 0x.
    return report_helpers::format("BAM/DIR CRC:\t0x%X\n",
                                  report_helpers::reference_crc32(directory)) +
           report_helpers::format("Full CRC:\t0x%X (%d blocks)\n",
                                  report_helpers::reference_crc32(whole), blocks) +
           "BAM/DIR MD5:\t0x" + report_helpers::md5_hex(directory) + "\n" + "Full MD5:\t0x" +
           report_helpers::md5_hex(whole) + report_helpers::format(" (%d blocks)\n", blocks);
}

// Outputs of one run_all. The flags start at -1 and the digests at 0xAA bytes, so a function that
// neither sets its flag nor writes its digest cannot pass for one that returned 0 or wrote the
// zeros NoDirectory expects.
struct Results {
    uint32_t dir_crc = 0;
    uint32_t full_crc = 0;
    uint8_t dir_md5[MD5_DIGEST_SIZE];
    uint8_t full_md5[MD5_DIGEST_SIZE];
    int dir_md5_ok = -1;
    int full_md5_ok = -1;
    std::string out;
};

Results run_all(const DiskImage& image) {
    Results r;
    std::memset(r.dir_md5, 0xAA, sizeof r.dir_md5);
    std::memset(r.full_md5, 0xAA, sizeof r.full_md5);
    // All four calls share one capture, so out holds their lines in call order, while anything
    // they print on standard error stays outside it.
    r.out = fixtures::capture_stdout([&] {
        r.dir_crc = crc_dir_track(image);
        r.full_crc = crc_all_tracks(image);
        r.dir_md5_ok = md5_dir_track(image, r.dir_md5);
        r.full_md5_ok = md5_all_tracks(image, r.full_md5);
    });
    return r;
}

// Lower-case hex with two digits per byte, which gives 32 characters for an MD5 digest.
std::string hex(const uint8_t* digest) {
    std::string out;
    for (int i = 0; i < MD5_DIGEST_SIZE; i++) out += report_helpers::format("%02x", digest[i]);
    return out;
}

// Turns every loaded track so that its revolution starts `offset` bytes later.
void rotate_tracks(DiskImage& image, int offset) {
    // Even halftrack slots 2 to 70 hold tracks 1 to 35. Empty slots are skipped, which also keeps
    // offset % length from dividing by zero.
    for (int t = 2; t <= 70; t += 2) {
        int length = image.track_length[t];
        if (length <= 0) continue;
        uint8_t* slot = image.slot(t);
        // After the rotate, the byte that was at offset % length comes first; with offset 1234
        // each revolution now begins at its former byte 1234.
        std::rotate(slot, slot + offset % length, slot + length);
    }
}

class Checksums : public fixtures::ScannerStateTest {
protected:
    void SetUp() override {
        // The base SetUp restores the defaults first, and end_track is set only after it; in the
        // other order the reset would undo it.
        fixtures::ScannerStateTest::SetUp();
        end_track = 70;  // as the readers leave it for a 35-track image
    }
};

// 0xCBF43926 is the standard CRC-32 check value of the nine digits, so the reference that every
// other test relies on is plain CRC-32.
TEST(ReferenceCrc, MatchesTheCatalogueCheckValue) {
    const char* text = "123456789";
    EXPECT_EQ(report_helpers::reference_crc32(reinterpret_cast<const uint8_t*>(text), 9),
              0xCBF43926u);
}

// One layout to test: the track layout the revolutions are built with, and the byte offset each
// loaded track is then turned by.
struct LayoutCase {
    const char* name;
    fixtures::TrackLayout layout;
    int rotation;
};

class CleanDisk : public Checksums, public testing::WithParamInterface<LayoutCase> {};

// Whatever the sync and gap lengths and wherever the revolution starts, the checksums
// are those of the sector data in D64 order.
TEST_P(CleanDisk, ChecksumsAreThoseOfTheSectorDataInD64Order) {
    const LayoutCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 11);
    DiskImage image;
    fixtures::load_revolutions(image, disk, c.layout);
    // Rotating after loading moves the start of every revolution, so some sector's bytes run
    // across the end of the slot, yet the sums must not change.
    rotate_tracks(image, c.rotation);

    Bytes d64 = fixtures::to_d64(disk);
    // 174848 bytes is 683 sectors of 256 bytes for tracks 1 to 35, the 683 blocks the full lines
    // must report.
    ASSERT_EQ(d64.size(), 174848u);
    Bytes directory = directory_bytes(disk);
    Results r = run_all(image);

    EXPECT_EQ(r.out, expected_lines(directory, d64, 683));
    EXPECT_EQ(r.dir_crc, report_helpers::reference_crc32(directory));
    EXPECT_EQ(r.full_crc, report_helpers::reference_crc32(d64));
    EXPECT_EQ(r.dir_md5_ok, 1);
    EXPECT_EQ(r.full_md5_ok, 1);
    EXPECT_EQ(hex(r.dir_md5), report_helpers::md5_hex(directory));
    EXPECT_EQ(hex(r.full_md5), report_helpers::md5_hex(d64));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CleanDisk,
                         testing::Values(LayoutCase{"standard", {}, 0},
                                         LayoutCase{"long_syncs_short_gaps", {8, 5, 10, 3, -1}, 0},
                                         LayoutCase{"short_syncs_long_gaps", {2, 14, 3, 11, -1}, 0},
                                         LayoutCase{"rotated_into_a_sector", {}, 1234},
                                         LayoutCase{"rotated_long_syncs", {8, 5, 10, 3, -1}, 5000}),
                         fixtures::CaseName());

// The sample disk holds formatted sectors as well; their bytes enter both sums as the disk has
// them, still as 683 blocks.
TEST_F(Checksums, SampleDiskWithFormattedSectorsChecksumsItsD64) {
    fixtures::TestDisk disk = fixtures::make_sample_disk();
    DiskImage image;
    fixtures::load_revolutions(image, disk);
    Results r = run_all(image);
    EXPECT_EQ(r.out, expected_lines(directory_bytes(disk), fixtures::to_d64(disk), 683));
}

// One damage case. fault and damage may be null and are then skipped, but expected is always
// called.
struct FaultCase {
    const char* name;
    // Changes the disk before its tracks are built.
    std::function<void(fixtures::TestDisk&)> fault;
    // Changes the image after loading.
    std::function<void(DiskImage&)> damage;
    // Turns the disk's data into what the checksums must cover.
    std::function<void(fixtures::TestDisk&)> expected;
};

class SectorFaults : public Checksums, public testing::WithParamInterface<FaultCase> {};

TEST_P(SectorFaults, EachSectorContributesWhatTheDecoderLeaves) {
    const FaultCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 5);
    if (c.fault) c.fault(disk);
    DiskImage image;
    fixtures::load_revolutions(image, disk);
    if (c.damage) c.damage(image);

    // The image was built from the faulted disk; covered is a copy that c.expected turns into what
    // the decoder is expected to leave for each sector.
    fixtures::TestDisk covered = disk;
    c.expected(covered);
    Results r = run_all(image);
    EXPECT_EQ(r.out, expected_lines(directory_bytes(covered), fixtures::to_d64(covered), 683));
}

// Value-initialised, so every byte is zero.
const fixtures::SectorData ZERO_SECTOR{};

INSTANTIATE_TEST_SUITE_P(
    Faults, SectorFaults,
    testing::Values(
        FaultCase{"track_without_data_gives_zeros", nullptr,
                  [](DiskImage& image) { image.track_length[10] = 0; },
                  [](fixtures::TestDisk& d) {
                      // Halftrack slot 10 is track 5 with 21 sectors. With its length zeroed none
                      // of them can be decoded, each contributes zeros, and the block count stays
                      // 683.
                      for (int s = 0; s < 21; s++) d.sector(5, s) = ZERO_SECTOR;
                  }},
        FaultCase{"missing_header_gives_formatted_pattern",
                  [](fixtures::TestDisk& d) { d.error(7, 3) = ERR_NO_HEADER; }, nullptr,
                  [](fixtures::TestDisk& d) { d.sector(7, 3) = fixtures::formatted_sector(); }},
        FaultCase{"missing_directory_sector_changes_both",
                  [](fixtures::TestDisk& d) { d.error(18, 1) = ERR_NO_HEADER; }, nullptr,
                  [](fixtures::TestDisk& d) { d.sector(18, 1) = fixtures::formatted_sector(); }},
        FaultCase{"data_checksum_error_keeps_its_data",
                  [](fixtures::TestDisk& d) { d.error(7, 3) = ERR_DATA_CHECKSUM; }, nullptr,
                  [](fixtures::TestDisk&) {}},
        FaultCase{"header_checksum_error_keeps_its_data",
                  [](fixtures::TestDisk& d) { d.error(30, 17) = ERR_HEADER_CHECKSUM; }, nullptr,
                  [](fixtures::TestDisk&) {}},
        FaultCase{"foreign_id_keeps_its_data",
                  [](fixtures::TestDisk& d) { d.error(20, 4) = ERR_ID_MISMATCH; }, nullptr,
                  [](fixtures::TestDisk&) {}}),
    fixtures::CaseName());

// A file name inside the temporary directory, and the builder of that file's bytes from the disk.
struct FileFormCase {
    const char* name;
    const char* file;
    std::function<Bytes(const fixtures::TestDisk&)> build;
};

class FileForms : public Checksums, public testing::WithParamInterface<FileFormCase> {};

// Every file form of one disk, loaded by its reader, gives the checksums of its D64.
TEST_P(FileForms, GiveTheChecksumsOfTheSectorData) {
    const FileFormCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 13);
    fixtures::TempDir dir;
    std::string name = dir.file(c.file);
    fixtures::write_file(name, c.build(disk));
    // load_image runs with end_track at LAST_HALFTRACK, not the fixture's 70; the checksums then
    // run with whatever range the reader leaves.
    end_track = LAST_HALFTRACK;
    DiskImage image;
    int loaded = 0;
    // The reader's own messages are captured and dropped so they cannot reach r.out; a return of 1
    // means the file loaded.
    fixtures::capture_stdout([&] { loaded = load_image(name, image, track_alignment); });
    ASSERT_EQ(loaded, 1);

    Results r = run_all(image);
    EXPECT_EQ(r.out, expected_lines(directory_bytes(disk), fixtures::to_d64(disk), 683));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileForms,
    testing::Values(FileFormCase{"zub_captured_at_sector_0", "disk.zub",
                                 [](const fixtures::TestDisk& d) {
                                     // The function gives a per-track value for where each capture
                                     // starts: 0 on every track here, while the next case's 211 ×
                                     // track + 37 gives 3835 on track 18.
                                     return fixtures::disk_to_zub(d, [](int) { return 0; });
                                 }},
                    FileFormCase{"zub_captured_anywhere", "disk.zub",
                                 [](const fixtures::TestDisk& d) {
                                     return fixtures::disk_to_zub(
                                         d, [](int track) { return 211 * track + 37; });
                                 }},
                    FileFormCase{
                        "g64", "disk.g64",
                        [](const fixtures::TestDisk& d) { return fixtures::disk_to_g64(d); }},
                    FileFormCase{"d64", "disk.d64",
                                 [](const fixtures::TestDisk& d) { return fixtures::to_d64(d); }}),
    fixtures::CaseName());

// start and end are halftrack values written into start_track and end_track; first_track and
// last_track bound the tracks whose sectors the expected full sum holds.
struct RangeCase {
    const char* name;
    int start;
    int end;
    int first_track;  // first track whose sectors are covered
    int last_track;   // last one
};

class TrackRange : public Checksums, public testing::WithParamInterface<RangeCase> {};

// Blocks are appended from the front for the tracks in range; the rest stay zero and
// the checksum still covers all 174848 bytes.
TEST_P(TrackRange, CoversTheTracksInRangeAndZerosBehind) {
    const RangeCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_random_disk(40, 3);
    DiskImage image;
    fixtures::load_revolutions(image, disk);
    // Set after loading, so only the checksum functions see the range.
    start_track = c.start;
    end_track = c.end;

    Bytes whole;
    int blocks = 0;
    // For start 36 this appends tracks 18 to 35: 7 × 19 + 6 × 18 + 5 × 17 = 326 blocks, or 83456
    // bytes, with the rest left zero.
    for (int track = c.first_track; track <= c.last_track; track++) {
        for (int s = 0; s < sector_map[track]; s++, blocks++)
            whole.insert(whole.end(), disk.sector(track, s).begin(), disk.sector(track, s).end());
    }
    // Padded to the full D64 size whatever the block count, so the full sums always cover 174848
    // bytes.
    whole.resize(174848, 0);
    Results r = run_all(image);
    EXPECT_EQ(r.out, expected_lines(directory_bytes(disk), whole, blocks));
}

// Halftrack 4 is track 2 and 36 is track 18. An end of 40 or 80 still leaves tracks up to 35
// covered, and -6 and 400 come out as tracks 1 to 35.
INSTANTIATE_TEST_SUITE_P(
    Ranges, TrackRange,
    testing::Values(RangeCase{"defaults_stop_at_track_35", 2, 84, 1, 35},
                    RangeCase{"forty_tracks_loaded_stop_at_35", 2, 80, 1, 35},
                    RangeCase{"later_start_leaves_zeros", 4, 70, 2, 35},
                    RangeCase{"start_at_directory_track", 36, 70, 18, 35},
                    RangeCase{"earlier_end_still_covers_track_35", 2, 40, 1, 35},
                    RangeCase{"range_beyond_the_arrays_is_clamped", -6, 400, 1, 35}),
    fixtures::CaseName());

struct NoDirectoryCase {
    const char* name;
    std::function<void(fixtures::TestDisk&, DiskImage&)> damage;
};

class NoDirectory : public Checksums, public testing::WithParamInterface<NoDirectoryCase> {};

// Each of the four functions prints the message once and writes nothing to standard output. Each
// returns 0 and leaves a zeroed digest in place of the 0xAA fill.
TEST_P(NoDirectory, EachFunctionSaysSoOnStandardErrorAndReturnsZero) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 9);
    DiskImage image;
    GetParam().damage(disk, image);
    Results r;
    std::string err = fixtures::capture_stderr([&] { r = run_all(image); });

    EXPECT_EQ(r.out, "");
    std::string message = "Cannot find directory sector.\n";
    EXPECT_EQ(err, message + message + message + message);
    EXPECT_EQ(r.dir_crc, 0u);
    EXPECT_EQ(r.full_crc, 0u);
    EXPECT_EQ(r.dir_md5_ok, 0);
    EXPECT_EQ(r.full_md5_ok, 0);
    EXPECT_EQ(hex(r.dir_md5), std::string(32, '0'));
    EXPECT_EQ(hex(r.full_md5), std::string(32, '0'));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, NoDirectory,
    testing::Values(NoDirectoryCase{"track_18_missing",
                                    [](fixtures::TestDisk& d, DiskImage& image) {
                                        fixtures::load_revolutions(image, d);
                                        // Slot 36 is track 18, so clearing its bytes and length
                                        // leaves no directory sector to find.
                                        std::memset(image.slot(36), 0, RAW_TRACK_SIZE);
                                        image.track_length[36] = 0;
                                    }},
                    NoDirectoryCase{"bam_header_missing",
                                    [](fixtures::TestDisk& d, DiskImage& image) {
                                        // Only the header of the BAM sector is removed; sector 1
                                        // of track 18 stays intact, yet every function still
                                        // reports the directory missing.
                                        d.error(18, 0) = ERR_NO_HEADER;
                                        fixtures::load_revolutions(image, d);
                                    }}),
    fixtures::CaseName());

}  // namespace
