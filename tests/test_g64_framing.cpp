// G64 files whose tracks are not framed on their sync marks: re-framed on load as a
// 1541 reads them, reported, and written framed by the repair; framed files untouched.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bit_framing.h"
#include "bit_support.h"
#include "fixtures.h"
#include "g64.h"
#include "reports_support.h"
#include "scan_report.h"
#include "sector.h"
#include "settings.h"
#include "shared_corpus.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;

const std::string COUNT_LINE = "Tracks re-framed on their sync marks: ";
const std::string TRACK_NOTE = " (re-framed on its sync marks)";
const std::string MISTER = fixtures::shared_corpus("mister-c64_Empty.g64");

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Track offsets: every bit shift 1 to 7, with the turned track beginning inside the
// header sync, the header, the data sync or the data block of sector 0, or 3 bytes
// before the end (the padding and sector 0's sync then lie across the end).
size_t turned_offset(int track) {
    size_t shift = 1 + static_cast<size_t>(track) % 7;
    size_t length = NOMINAL_CAPACITY[speed_map[track]];
    const size_t starts[] = {2, 8, 26, 200, length - 3};
    return 8 * starts[track % 5] + shift;
}

class G64Framing : public fixtures::ScannerStateTest {
protected:
    std::string load(const std::string& path, DiskImage& disk) {
        int result = 0;
        std::string out = fixtures::capture_stdout([&] { result = read_g64(path, disk); });
        EXPECT_EQ(result, 1) << out;
        return out;
    }
    std::string load(const Bytes& file, DiskImage& disk) {
        std::string path = dir.file("disk.g64");
        fixtures::write_file(path, file);
        return load(path, disk);
    }

    // Every sector of the disk's tracks decodes with no error to the disk's data.
    void expect_sectors(const DiskImage& image, const fixtures::TestDisk& disk) {
        for (int track = 1; track <= disk.tracks; track++) {
            const uint8_t* slot = image.slot(2 * track);
            for (int s = 0; s < sector_map[track]; s++) {
                uint8_t record[SECTOR_RECORD_SIZE] = {};
                ASSERT_EQ(convert_GCR_sector(slot, slot + image.track_length[2 * track], record,
                                             track, s, disk.id),
                          ERR_OK)
                    << "track " << track << " sector " << s;
                EXPECT_EQ(0,
                          std::memcmp(record + 1, disk.sector(track, s).data(), SECTOR_DATA_SIZE))
                    << "track " << track << " sector " << s;
            }
        }
    }

    fixtures::TempDir dir;
};

TEST_F(G64Framing, TurnedTracksReadLikeTheFramedOriginal) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 21);
    DiskImage framed;
    std::string framed_out = load(fixtures::disk_to_g64(disk), framed);
    EXPECT_EQ(framed_out.find(COUNT_LINE), std::string::npos);

    DiskImage turned;
    std::string out = load(fixtures::disk_to_turned_g64(disk, turned_offset), turned);
    EXPECT_NE(out.find(COUNT_LINE + "35\n"), std::string::npos) << out;
    expect_sectors(turned, disk);
    EXPECT_EQ(report_helpers::checksum_lines(turned), report_helpers::checksum_lines(framed));
    for (int track = 1; track <= 35; track++) {
        // The fixture's syncs stand behind gap bytes 0x55, so the mark reading starts
        // at grows by 7 bits to a whole byte: one byte more than stored.
        EXPECT_EQ(turned.track_length[2 * track], framed.track_length[2 * track] + 1) << track;
        EXPECT_FALSE(has_unframed_block(turned.slot(2 * track), turned.track_length[2 * track]));
    }
}

TEST_F(G64Framing, VerboseLineNamesEachReframedTrack) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 22);
    verbose = 1;
    // Tracks 1 to 5 turned by bits, the others by whole bytes only.
    auto offset_of = [](int track) {
        return track <= 5 ? turned_offset(track) : 8 * turned_offset(track);
    };
    DiskImage image;
    std::string out = load(fixtures::disk_to_turned_g64(disk, offset_of), image);
    EXPECT_EQ(occurrences(out, TRACK_NOTE), 5u);
    EXPECT_NE(out.find(COUNT_LINE + "5\n"), std::string::npos) << out;
    for (int track = 1; track <= 35; track++) {
        int t = 2 * track;
        int zone = speed_map[track];
        std::string line =
            report_helpers::format("%4.1f: (%d:%d) %.1f%%", t / 2.0, zone, image.track_length[t],
                                   100.0 * image.track_length[t] / capacity[zone]);
        EXPECT_NE(out.find(line + (track <= 5 ? TRACK_NOTE : "") + "\n"), std::string::npos)
            << line;
    }
    expect_sectors(image, disk);
}

// Tracks framed on their syncs but beginning anywhere (sectors and syncs across the end),
// a killer track and gap bytes behind syncs out of step load byte for byte as stored.
TEST_F(G64Framing, TracksWithBlocksOnByteBoundariesOrNoBlocksStayAsStored) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 23);
    std::vector<fixtures::G64Entry> entries(84);
    for (int track = 1; track <= 35; track++) {
        entries[2 * track - 2] = {
            true, fixtures::rotate_bits(fixtures::track_gcr(disk, track), 8 * turned_offset(track)),
            speed_map[track]};
    }
    Bytes gaps;
    for (int i = 0; i < 200; i++) {
        gaps.insert(gaps.end(), 5, 0xFF);
        gaps.insert(gaps.end(), 26, 0x55);
    }
    entries[70] = {true, Bytes(6250, 0xFF), 0};
    entries[72] = {true, fixtures::rotate_bits(gaps, 3), 0};
    DiskImage image;
    std::string out = load(fixtures::g64_file(entries), image);
    EXPECT_EQ(out.find(COUNT_LINE), std::string::npos);
    for (int entry = 0; entry <= 72; entry += 2) {
        const Bytes& data = entries[entry].data;
        int t = entry + 2;
        ASSERT_EQ(image.track_length[t], static_cast<int>(data.size())) << t;
        EXPECT_EQ(0, std::memcmp(image.slot(t), data.data(), data.size())) << t;
    }
}

// A full 8192-byte track out of step with its bytes but packed with short sync marks
// (ten 1 bits and a 0, each completed to two bytes when framed) would outgrow its slot:
// it stays as stored.
TEST_F(G64Framing, TrackWhoseFramingWouldNotFitStaysAsStored) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 25);
    fixtures::TrackLayout header_only;
    header_only.data_sync = 0;
    Bytes track =
        fixtures::encode_sector(disk.sector(1, 0).data(), 1, 0, disk.id, ERR_OK, header_only);
    track.resize(30);  // syncs and header block only
    std::string units;
    while (units.size() < 8 * (RAW_TRACK_SIZE - track.size())) units += "11111111110";
    fixtures::BitString fill = fixtures::bits(units.substr(0, 8 * (RAW_TRACK_SIZE - track.size())));
    track.insert(track.end(), fill.bytes.begin(), fill.bytes.end());
    ASSERT_EQ(track.size(), static_cast<size_t>(RAW_TRACK_SIZE));
    track = fixtures::rotate_bits(track, 3);
    ASSERT_TRUE(has_unframed_block(track.data(), track.size()));
    ASSERT_GT(frame_bit_circle(track.data(), 8 * track.size()).size(),
              static_cast<size_t>(RAW_TRACK_SIZE));

    std::vector<fixtures::G64Entry> entries(84);
    entries[0] = {true, track, 3};
    DiskImage image;
    std::string out = load(fixtures::g64_file(entries, RAW_TRACK_SIZE), image);
    EXPECT_EQ(out.find(COUNT_LINE), std::string::npos);
    ASSERT_EQ(image.track_length[2], RAW_TRACK_SIZE);
    EXPECT_EQ(0, std::memcmp(image.slot(2), track.data(), track.size()));
}

TEST_F(G64Framing, CorpusDiskOfAnotherToolReadsWhole) {
    SKIP_UNLESS_PRESENT(MISTER);
    DiskImage disk;
    std::string out = load(MISTER, disk);
    EXPECT_NE(out.find(COUNT_LINE), std::string::npos) << out;

    // A blank disk named MISTER with ID 99: every sector of tracks 1 to 35 decodes, and
    // the BAM holds the name at 0x90 (padded with 0xA0) and the ID at 0xA2.
    uint8_t id[2] = {};
    ASSERT_EQ(extract_id(disk.slot(DIRECTORY_HALFTRACK), id), 1);
    EXPECT_EQ(id[0], '9');
    EXPECT_EQ(id[1], '9');
    for (int track = 1; track <= 35; track++) {
        int t = 2 * track;
        for (int s = 0; s < sector_map[track]; s++) {
            uint8_t record[SECTOR_RECORD_SIZE] = {};
            EXPECT_EQ(convert_GCR_sector(disk.slot(t), disk.slot(t) + disk.track_length[t], record,
                                         track, s, id),
                      ERR_OK)
                << "track " << track << " sector " << s;
            if (track == 18 && s == 0) {
                EXPECT_EQ(0, std::memcmp(record + 1 + 0x90, "MISTER\xA0", 7));
                EXPECT_EQ(record[1 + 0xA2], '9');
            }
        }
    }
    std::string sums = report_helpers::checksum_lines(disk);
    EXPECT_EQ(sums.find("Cannot"), std::string::npos);

    // Written framed by this system and read back: nothing to re-frame, same sums.
    std::string written = dir.file("framed.g64");
    int result = 0;
    fixtures::capture_stdout([&] { result = write_g64(written, disk); });
    ASSERT_EQ(result, 1);
    DiskImage again;
    std::string again_out = load(written, again);
    EXPECT_EQ(again_out.find(COUNT_LINE), std::string::npos);
    EXPECT_EQ(report_helpers::checksum_lines(again), sums);

    // Tracks 36 to 42 hold nothing but 1 bits: killer tracks.
    fixtures::capture_stdout([&] { scandisk(disk); });
    for (int track = 36; track <= 42; track++) {
        EXPECT_NE(disk.track_density[2 * track] & FLAG_KILLER, 0) << track;
    }
}

// gcrmend writes the re-framed tracks: its G64 needs no framing and reads the same.
TEST_F(G64Framing, RepairWritesFramedTracks) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 24);
    std::string input = dir.file("turned.g64");
    fixtures::write_file(input, fixtures::disk_to_turned_g64(disk, turned_offset));
    fixtures::RunResult run = fixtures::run_program(GCRMEND_PATH, {input}, "", dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(COUNT_LINE + "35\n"), std::string::npos) << run.out;

    DiskImage repaired;
    std::string out = load(dir.file("turned_repaired.g64"), repaired);
    EXPECT_EQ(out.find(COUNT_LINE), std::string::npos) << out;
    expect_sectors(repaired, disk);
    DiskImage framed;
    load(fixtures::disk_to_g64(disk), framed);
    EXPECT_EQ(report_helpers::checksum_lines(repaired), report_helpers::checksum_lines(framed));
}

}  // namespace
