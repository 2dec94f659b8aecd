// ZUB raw images: the reader's size rules and loading, the writer's layout, round
// trips in both layouts, refusals, and the bundled sample.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "extract.h"
#include "formats_support.h"
#include "io.h"
#include "raw_image.h"
#include "settings.h"
#include "state_reset.h"
#include "zub.h"

namespace {

using fixtures::Bytes;

// A block whose every byte tells which block it is.
Bytes marked_block(int i) {
    // Byte k holds i * 7 + k * 13 + 1, cut to eight bits: block 0 starts 1, 14, 27 and block 1
    // starts 8, 21, 34. Since 7 is odd, two blocks whose numbers differ modulo 256 differ at every
    // byte.
    Bytes block(RAW_TRACK_SIZE);
    for (int k = 0; k < RAW_TRACK_SIZE; k++) block[k] = static_cast<uint8_t>(i * 7 + k * 13 + 1);
    return block;
}

// Copies a whole slot, including any bytes past the track's length.
Bytes slot_bytes(const DiskImage& disk, int t) {
    return Bytes(disk.slot(t), disk.slot(t) + RAW_TRACK_SIZE);
}

// A ZUB of `count` marked blocks, each with density byte `density`.
Bytes marked_zub(int count, uint8_t density = 3) {
    std::vector<fixtures::TableEntry> table;
    std::vector<Bytes> blocks;
    for (int i = 0; i < count; i++) {
        // Table entries count 2, 3, 4 and on as halftrack numbers; the reader places blocks by
        // file order and size, not by these.
        table.push_back({static_cast<uint8_t>(2 + i), density});
        blocks.push_back(marked_block(i));
    }
    return fixtures::zub_file(table, blocks);
}

class ZubTest : public fixtures::ScannerStateTest {
protected:
    // Writes the image to the fixture's path and returns read_zub's result, catching stdout when
    // asked.
    int read(const Bytes& file, DiskImage& disk, std::string* out = nullptr) {
        fixtures::write_file(path, file);
        return fixtures::run_captured([&] { return read_zub(path, disk); }, out);
    }
    // Reads the written file back with the scanner's defaults: the end track is `last`,
    // and slots 2 to `last` (every `step`) hold what `disk` held, the density without
    // its flags.
    void expect_read_back(const DiskImage& disk, int last, int step) {
        // A fresh image and restored defaults, so the end track and the slots come from the file
        // alone.
        DiskImage back;
        set_defaults(Program::scanner);
        EXPECT_EQ(fixtures::run_captured([&] { return read_zub(path, back); }), 1);
        EXPECT_EQ(end_track, last);
        for (int t = 2; t <= last; t += step) {
            EXPECT_EQ(slot_bytes(back, t), slot_bytes(disk, t)) << t;
            // The writer stores the whole density byte, but the reader keeps only its low four
            // bits, hence the mask.
            EXPECT_EQ(back.track_density[t], disk.track_density[t] & 0x0F) << t;
        }
    }

    fixtures::TempDir dir;
    std::string path = dir.file("disk.zub");
};

TEST_F(ZubTest, FileSizeDecidesTheLayoutAndTheEndTrack) {
    struct Case {
        long size;
        int blocks;
        int end_track;
    };
    // Below the header plus one block minus one byte, nothing loads and the end track is 0. Up to
    // 42 blocks the layout is whole tracks with end 2 * blocks, so 35 gives 70. Above 42 it is
    // halftracks with end blocks + 1, held to 84: 43 gives 44, 82 gives 83, and 84 gives 84 rather
    // than 85.
    const Case cases[] = {
        {RAW_HEADER_SIZE, 0, 0},
        {RAW_HEADER_SIZE + RAW_TRACK_SIZE - 2, 0, 0},
        {RAW_HEADER_SIZE + RAW_TRACK_SIZE - 1, 1, 2},  // one byte short still counts
        {RAW_HEADER_SIZE + 35 * RAW_TRACK_SIZE, 35, 70},
        {RAW_HEADER_SIZE + 35 * RAW_TRACK_SIZE - 1, 35, 70},
        {RAW_HEADER_SIZE + 35 * RAW_TRACK_SIZE + 100, 35, 70},
        {RAW_HEADER_SIZE + 42 * RAW_TRACK_SIZE, 42, 84},
        {RAW_HEADER_SIZE + 43 * RAW_TRACK_SIZE, 43, 44},
        {RAW_HEADER_SIZE + 82 * RAW_TRACK_SIZE, 82, 83},
        {RAW_HEADER_SIZE + 84 * RAW_TRACK_SIZE, 84, 84},
    };
    for (const Case& c : cases) {
        set_defaults(Program::scanner);
        // A header with no blocks, grown with 0x55 bytes to the size tried, so the block count
        // comes from the size alone.
        Bytes file = marked_zub(0);
        file.resize(c.size, 0x55);
        DiskImage disk;
        std::string out;
        ASSERT_EQ(read(file, disk, &out), 1) << c.size;
        EXPECT_EQ(end_track, c.end_track) << c.size;
        std::string expected = "\nReading ZUB file...";
        // Only counts above 42 print the halftrack line.
        if (c.blocks > 42) expected += "\nImage contains halftracks!\n";
        expected += "\n";
        expected += std::to_string(c.blocks) +
                    " track image (filesize = " + std::to_string(c.size) +
                    " bytes)\nSuccessfully loaded ZUB file\n";
        EXPECT_EQ(out, expected) << c.size;
    }
}

TEST_F(ZubTest, WholeTrackBlocksFillEverySecondSlotWithTheirDensities) {
    std::vector<fixtures::TableEntry> table = {{2, 0xC3}, {4, 0x4E}, {6, 0x01}};
    std::vector<Bytes> blocks = {marked_block(0), marked_block(1), marked_block(2)};
    DiskImage disk;
    // Slot 3's bytes and slot 2's length are preset to show what the reader leaves alone.
    std::memset(disk.slot(3), 0xAA, RAW_TRACK_SIZE);
    disk.track_length[2] = 1234;
    // The header's halftrack flag is set, yet three blocks still load as whole tracks into slots
    // 2, 4 and 6.
    ASSERT_EQ(read(fixtures::zub_file(table, blocks, /*halftrack_flag=*/true), disk), 1);
    EXPECT_EQ(end_track, 6);
    EXPECT_EQ(slot_bytes(disk, 2), blocks[0]);
    EXPECT_EQ(slot_bytes(disk, 4), blocks[1]);
    EXPECT_EQ(slot_bytes(disk, 6), blocks[2]);
    EXPECT_EQ(slot_bytes(disk, 3), Bytes(RAW_TRACK_SIZE, 0xAA));  // the flag byte is not read
    // Only the low four bits of a density byte are kept.
    EXPECT_EQ(disk.track_density[2], 0x03);
    EXPECT_EQ(disk.track_density[4], 0x0E);
    EXPECT_EQ(disk.track_density[6], 0x01);
    EXPECT_EQ(disk.track_length[2], 1234);  // lengths are the alignment's business
}

TEST_F(ZubTest, TheTableIndicesAreNotConsulted) {
    // Indices 40 and 10 do not match where the blocks end up.
    std::vector<fixtures::TableEntry> table = {{40, 2}, {10, 1}};
    std::vector<Bytes> blocks = {marked_block(0), marked_block(1)};
    DiskImage disk;
    ASSERT_EQ(read(fixtures::zub_file(table, blocks), disk), 1);
    EXPECT_EQ(slot_bytes(disk, 2), blocks[0]);
    EXPECT_EQ(slot_bytes(disk, 4), blocks[1]);
    EXPECT_EQ(disk.track_density[2], 2);
    // Slot 40 stays zero because the blocks went to slots 2 and 4 in file order.
    EXPECT_EQ(slot_bytes(disk, 40), Bytes(RAW_TRACK_SIZE, 0));
}

TEST_F(ZubTest, AHalftrackImageLoadsItsLastBlock) {
    DiskImage disk;
    // 82 blocks make a halftrack image, filling slots 2 to 83 one by one.
    ASSERT_EQ(read(marked_zub(82), disk), 1);
    EXPECT_EQ(end_track, 83);
    for (int i = 0; i < 82; i++) EXPECT_EQ(slot_bytes(disk, 2 + i), marked_block(i)) << i;
}

TEST_F(ZubTest, ALargeEndTrackNeverLoadsPastTheLastSlot) {
    end_track = 144;  // what -E72 leaves
    // 100 blocks are more than slots 2 to 84 hold; slot 84 receives block 82 and the rest are not
    // loaded.
    Bytes file = marked_zub(100);
    DiskImage disk;
    ASSERT_EQ(read(file, disk), 1);
    EXPECT_EQ(end_track, 84);
    EXPECT_EQ(slot_bytes(disk, 84), marked_block(82));
}

TEST_F(ZubTest, ALowerEndTrackLimitsTheLoad) {
    // With end_track 10, only slots 2 to 10 (blocks 0 to 4) are filled, and slot 12 stays zero.
    end_track = 10;
    DiskImage disk;
    ASSERT_EQ(read(marked_zub(35), disk), 1);
    EXPECT_EQ(end_track, 10);
    EXPECT_EQ(slot_bytes(disk, 10), marked_block(4));
    EXPECT_EQ(slot_bytes(disk, 12), Bytes(RAW_TRACK_SIZE, 0));
}

TEST_F(ZubTest, ATruncatedLastBlockKeepsTheRestOfItsSlot) {
    // One byte short: the block still counts and its last byte stays as it was.
    Bytes file = marked_zub(2);
    file.pop_back();
    DiskImage disk;
    // 0xAA marks the slot so the unread last byte shows.
    std::memset(disk.slot(4), 0xAA, RAW_TRACK_SIZE);
    ASSERT_EQ(read(file, disk), 1);
    EXPECT_EQ(end_track, 4);
    Bytes expected = marked_block(1);
    expected.back() = 0xAA;
    EXPECT_EQ(slot_bytes(disk, 4), expected);
    EXPECT_EQ(slot_bytes(disk, 2), marked_block(0));

    // Two bytes short: the block does not count.
    set_defaults(Program::scanner);
    file.pop_back();
    std::memset(disk.slot(4), 0xAA, RAW_TRACK_SIZE);
    ASSERT_EQ(read(file, disk), 1);
    EXPECT_EQ(end_track, 2);
    EXPECT_EQ(slot_bytes(disk, 4), Bytes(RAW_TRACK_SIZE, 0xAA));
}

TEST_F(ZubTest, AFileWithBadMagicIsRefused) {
    // Bytes 0, 4 and 12 lie in the 13-byte magic, and XOR with 0x20 changes each of them.
    for (int position : {0, 4, 12}) {
        Bytes file = marked_zub(1);
        file[position] ^= 0x20;
        DiskImage disk;
        std::string out;
        EXPECT_EQ(read(file, disk, &out), 0) << position;
        EXPECT_EQ(out, "\nReading ZUB file...input file " + path + " isn't an ZUB data file!\n");
        // A refused file leaves slot 2 at zero, so no block is loaded before the check.
        EXPECT_EQ(slot_bytes(disk, 2), Bytes(RAW_TRACK_SIZE, 0));
    }
    // Bytes 13 to 15 may hold anything.
    Bytes file = marked_zub(1);
    file[13] = 0xEE;
    file[14] = 0xEE;
    file[15] = 0xEE;
    DiskImage disk;
    EXPECT_EQ(read(file, disk), 1);
}

TEST_F(ZubTest, AFileShorterThanItsHeaderIsRefused) {
    Bytes file = marked_zub(0);
    // One byte short of the header.
    file.resize(RAW_HEADER_SIZE - 1);
    DiskImage disk;
    std::string out;
    EXPECT_EQ(read(file, disk, &out), 0);
    EXPECT_EQ(out, "\nReading ZUB file...unable to read ZUB header\n");
}

// Fills slots 0..84 with distinct bytes and densities (flags included).
void fill_disk(DiskImage& disk) {
    // Slot t gets block t + 100, so no two slots match. Its density has t % 4 in the low bits,
    // FLAG_NO_SYNC when t is a multiple of 3 and FLAG_KILLER when it is a multiple of 5; slot 15
    // gets 3 with both flags. Its length is 6000 + t.
    for (int t = 0; t <= LAST_HALFTRACK; t++) {
        Bytes block = marked_block(t + 100);
        std::memcpy(disk.slot(t), block.data(), RAW_TRACK_SIZE);
        disk.track_density[t] = static_cast<uint8_t>((t % 4) | (t % 3 == 0 ? FLAG_NO_SYNC : 0) |
                                                     (t % 5 == 0 ? FLAG_KILLER : 0));
        disk.track_length[t] = 6000 + t;
    }
}

TEST_F(ZubTest, WholeTrackRoundTrip) {
    DiskImage disk;
    fill_disk(disk);
    std::string out;
    int written = 0;
    out = fixtures::capture_stdout([&] { written = write_zub(path, disk); });
    ASSERT_EQ(written, 1);
    EXPECT_EQ(out, "\nWriting ZUB file...\nSuccessfully saved ZUB file\n");

    Bytes file = fixtures::read_file(path);
    // The 42 table entries checked below are one per whole-track slot, 2 to 84.
    ASSERT_EQ(file.size(), 344320u);
    // The first 13 bytes are the magic; byte 13 holds 3, and byte 15 is the halftrack flag, 0
    // here.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 13), "TZUB-1541-RAW");
    EXPECT_EQ(file[13], 3);
    EXPECT_EQ(file[14], 0);
    EXPECT_EQ(file[15], 0);
    for (int i = 0; i < 42; i++) {
        int t = 2 + 2 * i;
        // From byte 16 each entry takes two bytes, the slot number and then its whole density
        // byte; after 42 entries the header is zero to its end.
        EXPECT_EQ(file[16 + 2 * i], t);
        EXPECT_EQ(file[17 + 2 * i], disk.track_density[t]);  // whole byte, flags too
    }
    EXPECT_EQ(Bytes(file.begin() + 16 + 84, file.begin() + RAW_HEADER_SIZE),
              Bytes(RAW_HEADER_SIZE - 100, 0));
    expect_read_back(disk, 84, WHOLE_TRACK_STEP);
}

TEST_F(ZubTest, HalftrackRoundTripKeepsHalftrack41_5) {
    DiskImage disk;
    fill_disk(disk);
    // A step of one up to 83 writes 82 blocks, slots 2 to 83.
    track_inc = 1;
    end_track = 83;  // what -h sets
    int written = 0;
    fixtures::capture_stdout([&] { written = write_zub(path, disk); });
    ASSERT_EQ(written, 1);
    Bytes file = fixtures::read_file(path);
    ASSERT_EQ(file.size(), static_cast<size_t>(RAW_HEADER_SIZE + 82 * RAW_TRACK_SIZE));
    EXPECT_EQ(file[15], 1);
    // The last entry, index 81, names slot 83, track 41.5.
    EXPECT_EQ(file[16 + 2 * 81], 83);
    expect_read_back(disk, 83, 1);
}

TEST_F(ZubTest, APartialRangeIsWrittenFromTheFirstBlockAndReadBackFromSlot2) {
    DiskImage disk;
    fill_disk(disk);
    // Slots 10 to 20 at the whole-track step are 10, 12, ..., 20: six blocks.
    start_track = 10;
    end_track = 20;
    fixtures::capture_stdout([&] { EXPECT_EQ(write_zub(path, disk), 1); });
    Bytes file = fixtures::read_file(path);
    ASSERT_EQ(file.size(), static_cast<size_t>(RAW_HEADER_SIZE + 6 * RAW_TRACK_SIZE));
    EXPECT_EQ(file[15], 0);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(file[16 + 2 * i], 10 + 2 * i);
        EXPECT_EQ(file[17 + 2 * i], disk.track_density[10 + 2 * i]);
    }
    // The entry after the sixth is zero.
    EXPECT_EQ(file[16 + 12], 0);

    DiskImage back;
    set_defaults(Program::scanner);
    fixtures::capture_stdout([&] { EXPECT_EQ(read_zub(path, back), 1); });
    // The reader ignores the stored slot numbers, so block i lands in slot 2 + 2 * i.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(slot_bytes(back, 2 + 2 * i), slot_bytes(disk, 10 + 2 * i));
}

TEST_F(ZubTest, VerboseWritingPrintsOneLinePerTrack) {
    DiskImage disk;
    disk.track_density[2] = 0xC3;
    disk.track_length[2] = 7000;
    disk.track_density[3] = 0x02;
    disk.track_length[3] = 0;
    // Slot 84's density 0x40 is used by the second write.
    disk.track_density[84] = 0x40;
    disk.track_length[84] = 6250;
    verbose = 1;
    track_inc = 1;
    end_track = 3;
    std::string out = fixtures::capture_stdout([&] { EXPECT_EQ(write_zub(path, disk), 1); });
    // Labels are the slot halved, so slot 2 prints 1.0 and slot 3 prints 1.5; 0xC3 prints both
    // flags before density 3, then the length.
    EXPECT_EQ(out,
              "\nWriting ZUB file...\n 1.0: (NOSYNC!KILLER!3:7000)\n 1.5: (2:0)\n"
              "Successfully saved ZUB file\n");
    // A range of just slot 84 prints one line labelled 42.0.
    start_track = 84;
    end_track = 84;
    out = fixtures::capture_stdout([&] { EXPECT_EQ(write_zub(path, disk), 1); });
    EXPECT_EQ(out, "\nWriting ZUB file...\n42.0: (NOSYNC!0:6250)\nSuccessfully saved ZUB file\n");
}

TEST_F(ZubTest, ALargeEndTrackWritesNoSlotPast84) {
    DiskImage disk;
    fill_disk(disk);
    end_track = 144;
    fixtures::capture_stdout([&] { EXPECT_EQ(write_zub(path, disk), 1); });
    // Same size as the whole-track round trip, since no slot past 84 is written.
    EXPECT_EQ(fixtures::read_file(path).size(), 344320u);
}

TEST_F(ZubTest, AFailedWriteLeavesTheExistingFileUntouched) {
    Bytes old = marked_zub(3);
    fixtures::write_file(path, old);
    DiskImage disk;
    fill_disk(disk);
    int result = 1;
    std::string out;
    {
        // The limit allows the header plus ten blocks, less than the file needs, so the write
        // fails partway; the braces drop the limit before the file is read back.
        fixtures::FileSizeLimit limit(RAW_HEADER_SIZE + 10 * RAW_TRACK_SIZE);
        out = fixtures::capture_stdout([&] { result = write_zub(path, disk); });
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "\nWriting ZUB file...\nunable to rewrite ZUB track data\n");
    // The old contents survive, and no other file is left in the directory.
    EXPECT_EQ(fixtures::read_file(path), old);
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"disk.zub"});
}

// The bundled sample is what the fixture code makes, byte for byte.
TEST(Sample, TheBundledSampleIsWhatTheFixturesMake) {
    // The source root is two levels above this file, and the sample lives under samples there.
    std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path();
    Bytes bundled = fixtures::read_file((source / "samples" / "sample.zub").string());
    EXPECT_TRUE(bundled == fixtures::sample_zub());
}

TEST(Sample, TheSampleHoldsOneBadSectorAndOneShiftedCapture) {
    set_defaults(Program::scanner);
    Bytes zub = fixtures::sample_zub();
    // 35 whole-track blocks.
    ASSERT_EQ(zub.size(), static_cast<size_t>(RAW_HEADER_SIZE + 35 * RAW_TRACK_SIZE));
    fixtures::TestDisk sample = fixtures::sample_disk();
    // Track 7's capture begins inside the data block of sector 5.
    Bytes revolution = fixtures::track_gcr(sample, fixtures::SAMPLE_SHIFTED_TRACK);
    // Track n's block is at index n - 1 in the whole-track layout.
    int block_index = fixtures::SAMPLE_SHIFTED_TRACK - 1;
    Bytes shifted(zub.begin() + RAW_HEADER_SIZE + block_index * RAW_TRACK_SIZE,
                  zub.begin() + RAW_HEADER_SIZE + block_index * RAW_TRACK_SIZE + 100);
    EXPECT_TRUE(std::equal(shifted.begin(), shifted.end(),
                           revolution.begin() + fixtures::SAMPLE_SHIFTED_START));
    EXPECT_EQ(fixtures::SAMPLE_SHIFTED_START % ENCODED_SECTOR_SIZE, 195);  // inside the data block

    fixtures::TempDir dir;
    fixtures::write_file(dir.file("sample.zub"), zub);
    DiskImage disk;
    fixtures::capture_stdout([&] {
        ASSERT_EQ(read_zub(dir.file("sample.zub"), disk), 1);
        align_tracks(disk, track_alignment);
    });
    // The sample's disk ID, passed to each sector decode.
    const uint8_t id[2] = {'S', 'D'};
    int bad = 0;
    for (int track = 1; track <= 35; track++) {
        int t = 2 * track;
        for (int s = 0; s < sector_map[track]; s++) {
            uint8_t record[SECTOR_RECORD_SIZE];
            uint8_t result = convert_GCR_sector(disk.slot(t), disk.slot(t) + disk.track_length[t],
                                                record, track, s, id);
            bool is_bad = track == fixtures::SAMPLE_BAD_TRACK && s == fixtures::SAMPLE_BAD_SECTOR;
            // Only the one bad sector fails, with a data checksum error, yet its data still
            // matches the sample like every other sector.
            EXPECT_EQ(result, is_bad ? ERR_DATA_CHECKSUM : ERR_OK) << track << "/" << s;
            if (result != ERR_OK) bad++;
            EXPECT_EQ(0, std::memcmp(record + 1, sample.sector(track, s).data(), SECTOR_DATA_SIZE))
                << track << "/" << s;
        }
    }
    EXPECT_EQ(bad, 1);
}

}  // namespace
