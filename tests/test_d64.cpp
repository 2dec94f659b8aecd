// D64 images: the four sizes, error bytes shaping the built sectors, the missing
// tracks of a 35-track image, refusals, and the writer's choice of size and error
// bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "d64.h"
#include "formats_support.h"
#include "gcr_code.h"
#include "io.h"
#include "sector.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;

// Each zone's track length is 361 encoded bytes times that zone's sector count: zone 0 has 17
// sectors, so 17 × 361 = 6137, and zone 3 has 21, so 21 × 361 = 7581.
constexpr int TRACK_LENGTH_BY_ZONE[4] = {6137, 6498, 6859, 7581};

// The track as the reader must build it: sector after sector, 361 bytes each.
Bytes expected_track(const fixtures::TestDisk& disk, int track) {
    // Setting the layout length to 0 asks track_gcr for the sectors alone, so the result is
    // exactly as long as the track_length the reader sets, and the two can be compared byte for
    // byte.
    fixtures::TrackLayout layout;
    layout.length = 0;
    return fixtures::track_gcr(disk, track, layout);
}

// Each test gets a fresh scanner state, a temporary directory and one D64 path inside it, which
// the read and write helpers both use.
class D64Test : public fixtures::ScannerStateTest {
protected:
    // Stores the given bytes at path, then runs read_d64 on it. Standard output and standard error
    // go into out and err when these are given. The tests expect 1 for a loaded image and 0 for a
    // refused one.
    int read(const Bytes& file, DiskImage& disk, std::string* out = nullptr,
             std::string* err = nullptr) {
        fixtures::write_file(path, file);
        return fixtures::run_captured([&] { return read_d64(path, disk); }, out, err);
    }
    // Runs write_d64 on the same path as read, so a test can write and then read back the file it
    // produced.
    int write(const DiskImage& disk, std::string* out = nullptr, std::string* err = nullptr) {
        return fixtures::run_captured([&] { return write_d64(path, disk); }, out, err);
    }

    fixtures::TempDir dir;
    // This is built from dir, so it must be declared after dir: members are initialised in
    // declaration order.
    std::string path = dir.file("disk.d64");
};

TEST_F(D64Test, TheFourSizesLoadTheirTracks) {
    struct Case {
        int tracks;
        bool with_errors;
        size_t size;
    };
    // The sizes are 683 or 768 sectors of 256 bytes, plus one error byte per sector when there is
    // an error table. For example 683 × 257 = 175531 and 768 × 256 = 196608.
    const Case cases[] = {
        {35, false, 174848}, {35, true, 175531}, {40, false, 196608}, {40, true, 197376}};
    for (const Case& c : cases) {
        set_defaults(Program::scanner);
        fixtures::TestDisk sample = fixtures::make_random_disk(c.tracks, 11);
        Bytes file = fixtures::to_d64(sample, c.with_errors);
        ASSERT_EQ(file.size(), c.size);
        DiskImage disk;
        // Tracks 41 and 42 (slots 82 and 84) are filled with marker values, so the test can see
        // whether the reader clears a track or leaves it as it was.
        for (int t = 82; t <= 84; t += 2) {
            std::memset(disk.slot(t), 0xAA, RAW_TRACK_SIZE);
            disk.track_length[t] = 77;
            disk.track_density[t] = 0x13;
        }
        // Slot 3 is a halftrack. Its marker bytes must survive, which shows the reader writes only
        // even slots.
        std::memset(disk.slot(3), 0xAA, RAW_TRACK_SIZE);
        std::string out;
        ASSERT_EQ(read(file, disk, &out), 1) << c.size;
        EXPECT_EQ(out, "\nReading D64 file...\nSuccessfully loaded D64 file\n");
        // After either track count, the reader has set end_track to 84, the slot of track 42.
        EXPECT_EQ(end_track, 84);
        for (int track = 1; track <= c.tracks; track++) {
            // Track n lives in slot 2n, so track 1 is in slot 2 and track 18 in slot 36.
            int t = 2 * track;
            int zone = speed_map[track];
            EXPECT_EQ(disk.track_length[t], TRACK_LENGTH_BY_ZONE[zone]) << track;
            // For example, track 1 is in zone 3 with 21 sectors, so its length is 21 × 361 = 7581.
            EXPECT_EQ(disk.track_length[t], ENCODED_SECTOR_SIZE * sector_map[track]) << track;
            // The density byte holds the zone number alone, with no flag bits set.
            EXPECT_EQ(disk.track_density[t], zone) << track;
            EXPECT_EQ(fixtures::slot_bytes(disk, t, disk.track_length[t]),
                      expected_track(sample, track))
                << track;
        }
        EXPECT_EQ(fixtures::slot_bytes(disk, 3),
                  Bytes(RAW_TRACK_SIZE, 0xAA));  // halftracks untouched
        // Slots 72 to 84 are tracks 36 to 42. A 40-track image only has tracks 41 and 42 (slots 82
        // and 84) beyond its end to check.
        for (int t = 72; t <= 84; t += 2) {
            bool missing = c.tracks == 35;
            if (!missing && t <= 80) continue;
            // Tracks 36 to 42 of a 35-track image are cleared; 41 and 42 of a 40-track
            // image are left as they were.
            EXPECT_EQ(disk.track_density[t], missing ? 0x42 : 0x13) << t;
            EXPECT_EQ(disk.track_length[t], missing ? 0 : 77) << t;
            EXPECT_EQ(fixtures::slot_bytes(disk, t), Bytes(RAW_TRACK_SIZE, missing ? 0 : 0xAA))
                << t;
        }
    }
}

TEST_F(D64Test, TheMissingTracksAreClearedOnlyUpToEndTrack) {
    // Slot 76 is track 38. Clearing the missing tracks must stop here, so slot 78 (track 39) keeps
    // its marker bytes and its length of 5.
    end_track = 76;
    DiskImage disk;
    std::memset(disk.slot(78), 0xAA, RAW_TRACK_SIZE);
    disk.track_length[78] = 5;
    ASSERT_EQ(read(fixtures::to_d64(fixtures::make_random_disk(35, 2)), disk), 1);
    EXPECT_EQ(disk.track_density[76], 0x42);
    EXPECT_EQ(disk.track_length[78], 5);
    EXPECT_EQ(fixtures::slot_bytes(disk, 78), Bytes(RAW_TRACK_SIZE, 0xAA));
}

TEST_F(D64Test, ErrorBytesShapeTheirSectors) {
    // Track 18 sector 1 is sector 358 overall (counting from 0).
    ASSERT_EQ(fixtures::TestDisk::sector_index(18, 1), 358);
    struct Case {
        uint8_t code;
        uint8_t decoded;
    };
    // Codes 0 and 7 build a sector that decodes as good, just as ERR_OK does. Every other code
    // listed here, except ERR_NO_SYNC, decodes back as itself.
    const Case cases[] = {
        {ERR_OK, ERR_OK},
        {0, ERR_OK},
        {ERR_NO_HEADER, ERR_NO_HEADER},
        {ERR_NO_SYNC, ERR_NO_HEADER},  // the sector is all gap: its header is never met
        {ERR_NO_DATA, ERR_NO_DATA},
        {ERR_DATA_CHECKSUM, ERR_DATA_CHECKSUM},
        {ERR_BAD_GCR, ERR_BAD_GCR},
        {7, ERR_OK},
        {ERR_HEADER_CHECKSUM, ERR_HEADER_CHECKSUM},
        {ERR_ID_MISMATCH, ERR_ID_MISMATCH},
    };
    // The disk ID QR is put into the sample's BAM. The id array below must match it for a good
    // sector to decode as ERR_OK.
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 5, 'Q', 'R');
    const uint8_t id[2] = {'Q', 'R'};
    for (const Case& c : cases) {
        fixtures::TestDisk damaged = sample;
        damaged.error(18, 1) = c.code;
        Bytes file = fixtures::to_d64(damaged, true);
        // The error table follows the 683 × 256 = 174848 data bytes, so sector 358 has its code at
        // byte 175206.
        ASSERT_EQ(file[174848 + 358], c.code);
        DiskImage disk;
        ASSERT_EQ(read(file, disk), 1);
        // Slot 36 holds track 18, whose built track must match the sample with its one damaged
        // sector.
        int t = 36;
        EXPECT_EQ(fixtures::slot_bytes(disk, t, disk.track_length[t]), expected_track(damaged, 18))
            << int(c.code);
        // Track 18 has 19 sectors. All of them except sector 1 must still decode as good, so the
        // damage stays inside its own 361 bytes.
        for (int s = 0; s < 19; s++) {
            uint8_t record[SECTOR_RECORD_SIZE];
            uint8_t result = convert_GCR_sector(disk.slot(t), disk.slot(t) + disk.track_length[t],
                                                record, 18, s, id);
            EXPECT_EQ(result, s == 1 ? c.decoded : ERR_OK) << int(c.code) << " sector " << s;
        }
    }
    // The sector with no sync is gap bytes throughout.
    uint8_t no_sync[ENCODED_SECTOR_SIZE];
    // When the encoder is given ERR_NO_SYNC, it emits all 361 bytes as 0x55 gap bytes, with no
    // sync, header or data.
    convert_sector_to_GCR(sample.sector(18, 1).data(), no_sync, 18, 1, id, ERR_NO_SYNC);
    EXPECT_EQ(Bytes(no_sync, no_sync + ENCODED_SECTOR_SIZE), Bytes(ENCODED_SECTOR_SIZE, 0x55));
}

TEST_F(D64Test, WithoutErrorBytesEverySectorIsGood) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 8);
    // Without an error table, the reader cannot see this code, so it builds every sector as good.
    // The expected track is therefore built from a copy with the error removed.
    sample.error(5, 3) = ERR_DATA_CHECKSUM;  // not stored without error bytes
    DiskImage disk;
    ASSERT_EQ(read(fixtures::to_d64(sample, false), disk), 1);
    fixtures::TestDisk clean = sample;
    clean.error(5, 3) = ERR_OK;
    // Slot 10 is track 5, the track that holds the dropped error.
    EXPECT_EQ(fixtures::slot_bytes(disk, 10, disk.track_length[10]), expected_track(clean, 5));
}

TEST_F(D64Test, TheBamIdGoesIntoEveryHeader) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 9, 'X', 'Y');
    Bytes file = fixtures::to_d64(sample);
    // Tracks 1 to 17 hold 357 sectors, so track 18 sector 0 starts at 357 × 256 = 91392. The ID
    // bytes sit at 91392 + 162 and 91392 + 163.
    ASSERT_EQ(file[91554], 'X');
    ASSERT_EQ(file[91555], 'Y');
    DiskImage disk;
    ASSERT_EQ(read(file, disk), 1);
    uint8_t id[2] = {0, 0};
    // The ID is read back from the headers the reader built on track 18.
    ASSERT_EQ(extract_id(disk.slot(36), id), 1);
    EXPECT_EQ(id[0], 'X');
    EXPECT_EQ(id[1], 'Y');
    // Another ID in the BAM changes every header: no sector of track 1 matches XY then.
    file[91554] = 'M';
    ASSERT_EQ(read(file, disk), 1);
    uint8_t record[SECTOR_RECORD_SIZE];
    const uint8_t old_id[2] = {'X', 'Y'};
    const uint8_t new_id[2] = {'M', 'Y'};
    // Sector 4 of track 1 is far from the BAM. A mismatch there shows the new ID went into every
    // header, not only those on track 18.
    EXPECT_EQ(
        convert_GCR_sector(disk.slot(2), disk.slot(2) + disk.track_length[2], record, 1, 4, old_id),
        ERR_ID_MISMATCH);
    EXPECT_EQ(
        convert_GCR_sector(disk.slot(2), disk.slot(2) + disk.track_length[2], record, 1, 4, new_id),
        ERR_OK);
}

TEST_F(D64Test, OtherSizesAreRefused) {
    // These sizes are zero and values one byte either side of the valid sizes. Each one must be
    // refused before anything is loaded.
    for (size_t size : {size_t{0}, size_t{174847}, size_t{174849}, size_t{175530}, size_t{196609},
                        size_t{197377}}) {
        DiskImage disk;
        std::string out, err;
        EXPECT_EQ(read(Bytes(size, 0), disk, &out, &err), 0) << size;
        // The progress text stops without a newline, and the refusal goes to standard error.
        EXPECT_EQ(out, "\nReading D64 file...") << size;
        EXPECT_EQ(err, "Bad d64 image size.\n") << size;
        // Slot 2 (track 1) keeps length 0, so nothing was built before the refusal.
        EXPECT_EQ(disk.track_length[2], 0);
    }
}

// Writing: the disk's revolutions, as a G64 reader would leave them.
TEST_F(D64Test, ACleanDiskIsWrittenWith35TracksAndNoErrorBytes) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 12);
    DiskImage disk;
    // The disk is filled as a G64 reader would leave it, with full revolutions per track, and then
    // handed to the writer.
    fixtures::load_revolutions(disk, sample);
    std::string out;
    ASSERT_EQ(write(disk, &out), 1);
    // A clean 35-track disk gives exactly to_d64(sample) with no error table, that is 174848
    // bytes.
    EXPECT_EQ(fixtures::read_file(path), fixtures::to_d64(sample));
    // Each progress line starts with the track number and the nominal capacity of its zone, which
    // is 7692 for zone 3, followed by the sectors found.
    EXPECT_EQ(out.rfind("\nWriting D64 file...\n01 (7692):0 1 2 3 ", 0), 0u);
    // Track 35 is in zone 0 (6250) and all 17 of its sectors are listed. Track 36 is still visited
    // on this empty disk, and its line starts with 03 instead of sector numbers.
    EXPECT_NE(out.find("\n35 (6250):0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 \n36 (6250):03"),
              std::string::npos);
    // The last 28 characters are exactly the success line with its newline.
    EXPECT_EQ(out.substr(out.size() - 28), "Successfully saved D64 file\n");
}

TEST_F(D64Test, TheWriterChoosesTracksAndErrorBytes) {
    struct Case {
        const char* what;
        int tracks;
        int bad_track;  // 0 = none
        size_t size;
    };
    // These cases show that an error on tracks 1 to 35 adds an error table, while an error only on
    // track 38 does not. Sectors found beyond track 35 give a 40-track file.
    const Case cases[] = {
        {"35 clean", 35, 0, 174848},
        {"35 with an error", 35, 5, 175531},
        {"40 clean", 40, 0, 196608},
        {"40 with an error on track 20", 40, 20, 197376},
        {"40 with an error on track 38 only", 40, 38, 196608},
    };
    for (const Case& c : cases) {
        set_defaults(Program::scanner);
        fixtures::TestDisk sample = fixtures::make_random_disk(c.tracks, 13);
        if (c.bad_track != 0) sample.error(c.bad_track, 2) = ERR_DATA_CHECKSUM;
        DiskImage disk;
        fixtures::load_revolutions(disk, sample);
        ASSERT_EQ(write(disk), 1) << c.what;
        Bytes written = fixtures::read_file(path);
        ASSERT_EQ(written.size(), c.size) << c.what;
        // The checksum error leaves the data readable: the sectors are the disk's own.
        size_t sectors = c.size >= 196608 ? 768 : 683;
        Bytes data = fixtures::to_d64(sample);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + sectors * 256, written.begin()))
            << c.what;
        // The error table is checked only when the file carries one, that is when it holds 257
        // bytes per sector.
        if (written.size() == sectors * 257) {
            Bytes expected_errors(sectors, ERR_OK);
            if (c.bad_track != 0)
                expected_errors[fixtures::TestDisk::sector_index(c.bad_track, 2)] =
                    ERR_DATA_CHECKSUM;
            EXPECT_EQ(Bytes(written.begin() + sectors * 256, written.end()), expected_errors)
                << c.what;
        }
    }
}

TEST_F(D64Test, ErrorBytesOfA40TrackImageCoverAll768Sectors) {
    // Tracks 36 to 40 hold sectors, one of tracks 1-35 is bad: all 768 codes follow.
    fixtures::TestDisk sample = fixtures::make_random_disk(40, 21);
    // Tracks 1 and 2 hold 42 sectors, so sector_index(3, 0) is 42, and its code lands at byte
    // 196608 + 42 = 196650.
    sample.error(3, 0) = ERR_HEADER_CHECKSUM;
    DiskImage disk;
    fixtures::load_revolutions(disk, sample);
    ASSERT_EQ(write(disk), 1);
    Bytes written = fixtures::read_file(path);
    ASSERT_EQ(written.size(), 197376u);
    EXPECT_EQ(written[196608 + fixtures::TestDisk::sector_index(3, 0)], ERR_HEADER_CHECKSUM);
    // Byte 767 is the last code in the table, for track 40 sector 16. Its presence proves the
    // table covers the extra tracks as well.
    EXPECT_EQ(written[196608 + 767], ERR_OK);
}

TEST_F(D64Test, TheTrackLineShowsEachSectorsCode) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 14);
    sample.error(18, 3) = ERR_DATA_CHECKSUM;
    DiskImage disk;
    fixtures::load_revolutions(disk, sample);
    std::string out;
    ASSERT_EQ(write(disk, &out), 1);
    // The number 7142 is the nominal capacity of zone 2, which track 18 is in. The bad sector 3
    // changes only its own part of the line, and sectors 0 to 2 and 4 to 18 print as usual.
    EXPECT_NE(out.find("\n18 (7142):0 1 2 354 5 6 7 8 9 10 11 12 13 14 15 16 17 18 \n"),
              std::string::npos)
        << out;
}

TEST_F(D64Test, ATrackWithoutLengthIsDecodedFromOneRevolutionOfItsCapture) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 15);
    DiskImage disk;
    fixtures::load_revolutions(disk, sample);
    // Tracks 1, 18 and 30 lie in zones 3, 2 and 1.
    for (int track : {1, 18, 30}) {
        int t = 2 * track;
        Bytes capture = fixtures::make_capture(fixtures::track_gcr(sample, track), 1234);
        std::memcpy(disk.slot(t), capture.data(), RAW_TRACK_SIZE);
        // A length of 0 makes the writer find one revolution inside the raw capture by itself. The
        // file must still match a clean build.
        disk.track_length[t] = 0;
    }
    ASSERT_EQ(write(disk), 1);
    EXPECT_EQ(fixtures::read_file(path), fixtures::to_d64(sample));
}

TEST_F(D64Test, ALaterStartTrackKeepsSectorsAtTheirOffsets) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 16);
    DiskImage disk;
    fixtures::load_revolutions(disk, sample);
    // Track 18 starts at sector 357, so the first 357 × 256 = 91392 bytes of the file are expected
    // to be zero. Every later sector keeps its usual offset and the file keeps its full size.
    start_track = 36;  // track 18
    std::string out;
    ASSERT_EQ(write(disk, &out), 1);
    Bytes expected = fixtures::to_d64(sample);
    size_t first = static_cast<size_t>(fixtures::TestDisk::sector_index(18, 0)) * 256;
    std::fill(expected.begin(), expected.begin() + first, 0);
    EXPECT_EQ(fixtures::read_file(path), expected);
    // The progress output starts directly with track 18, so no earlier track is visited.
    EXPECT_EQ(out.rfind("\nWriting D64 file...\n18 (7142):", 0), 0u);
}

TEST_F(D64Test, ReadingThenWritingGivesTheSameFile) {
    // Both a plain file and one with an error table must survive a read followed by a write byte
    // for byte. This includes the error codes that were set.
    for (bool with_errors : {false, true}) {
        fixtures::TestDisk sample = fixtures::make_random_disk(35, 17);
        if (with_errors) {
            sample.error(2, 7) = ERR_DATA_CHECKSUM;
            sample.error(30, 1) = ERR_ID_MISMATCH;
        }
        Bytes file = fixtures::to_d64(sample, with_errors);
        DiskImage disk;
        ASSERT_EQ(read(file, disk), 1);
        ASSERT_EQ(write(disk), 1);
        EXPECT_EQ(fixtures::read_file(path), file) << with_errors;
    }
}

// A disk with every sector fault the writer records (no header, no data block, data
// checksum, illegal GCR, header checksum, other ID, and a track without sync) is
// written, read back and written again: the second file is the first.
TEST_F(D64Test, EveryErrorCodeTheWriterProducesSurvivesARoundTrip) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 19);
    sample.error(3, 1) = ERR_NO_HEADER;
    sample.error(3, 4) = ERR_NO_DATA;
    sample.error(3, 7) = ERR_DATA_CHECKSUM;
    sample.error(3, 10) = ERR_HEADER_CHECKSUM;
    sample.error(3, 13) = ERR_ID_MISMATCH;
    DiskImage disk;
    fixtures::load_revolutions(disk, sample);
    // Illegal GCR put in by hand: data group 10 of T3S16 as all-zero GCR, with the
    // checksum of the four 0xFF bytes it reads as.
    fixtures::SectorData as_read = sample.sector(3, 16);
    // In the record, byte 0 is DATA_BLOCK_ID and the data starts at byte 1. Group 10 covers record
    // bytes 40 to 43, which are data bytes 39 to 42; these are set to 0xFF, the value the zeroed
    // GCR decodes to.
    std::fill_n(as_read.begin() + 39, 4, 0xFF);
    uint8_t x = 0;
    for (uint8_t b : as_read) x ^= b;
    uint8_t record[SECTOR_RECORD_SIZE] = {DATA_BLOCK_ID};
    std::memcpy(record + 1, as_read.data(), SECTOR_DATA_SIZE);
    // The checksum is the XOR of all 256 data bytes as they will be read. So this sector fails
    // only on its GCR and not on its checksum.
    record[DATA_CHECKSUM_BYTE] = x;
    // Slot 6 is track 3. Its sectors lie back to back, 361 bytes each, so sector 16 starts at 16 ×
    // 361.
    uint8_t* data_gcr = disk.slot(6) + 16 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET;
    // The whole record is re-encoded as 65 groups of 4 bytes, each into 5 GCR bytes. Then the GCR
    // of group 10 is zeroed.
    for (int g = 0; g < 65; g++) convert_4bytes_to_GCR(record + 4 * g, data_gcr + 5 * g);
    std::fill_n(data_gcr + 5 * 10, 5, 0x00);
    // Track 4 without any sync.
    std::memset(disk.slot(8), 0x55, disk.track_length[8]);

    ASSERT_EQ(write(disk), 1);
    const Bytes first = fixtures::read_file(path);
    // Errors on track 3 lie within tracks 1 to 35, so the writer adds an error table to the 683
    // sectors.
    ASSERT_EQ(first.size(), 175531u);
    const uint8_t* errors = first.data() + 174848;
    EXPECT_EQ(errors[fixtures::TestDisk::sector_index(3, 16)], ERR_BAD_GCR);
    EXPECT_EQ(errors[fixtures::TestDisk::sector_index(3, 7)], ERR_DATA_CHECKSUM);
    // A track without sync is recorded as ERR_NO_SYNC starting from its sector 0.
    EXPECT_EQ(errors[fixtures::TestDisk::sector_index(4, 0)], ERR_NO_SYNC);

    DiskImage again;
    ASSERT_EQ(read(first, again), 1);
    ASSERT_EQ(write(again), 1);
    // The second write must reproduce every code of the first, including the ones the reader
    // rebuilt from the error table.
    EXPECT_EQ(fixtures::read_file(path), first);
}

TEST_F(D64Test, WithoutTheDirectoryHeaderNothingIsWritten) {
    fixtures::write_file(path, Bytes{1, 2, 3});
    DiskImage disk;
    std::string err;
    // An empty disk has no readable directory header. The writer refuses before touching the file.
    EXPECT_EQ(write(disk, nullptr, &err), 0);
    EXPECT_EQ(err, "Cannot find directory sector.\n");
    EXPECT_EQ(fixtures::read_file(path), (Bytes{1, 2, 3}));
    // The listing shows that no extra file was left behind next to disk.d64.
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"disk.d64"});
}

TEST_F(D64Test, AnUncreatableFileEndsTheProgramWithStatus2) {
    DiskImage disk;
    std::string name = dir.file("missing/disk.d64");
    // The subdirectory does not exist, so the output file cannot be created. write_d64 then ends
    // the process with status 2 and the message shown.
    EXPECT_EXIT(write_d64(name, disk), ::testing::ExitedWithCode(2),
                "Couldn't create output file " + name + "!");
}

TEST_F(D64Test, AFailedWriteLeavesTheExistingFileUntouched) {
    Bytes old(500, 0x42);
    fixtures::write_file(path, old);
    DiskImage disk;
    fixtures::load_revolutions(disk, fixtures::make_random_disk(35, 18));
    std::string err;
    int result = 1;
    {
        // A 100000-byte file size limit is below the 174848 bytes a 35-track image needs, so the
        // data write fails. The limit is lifted at the end of this block, before the file is read
        // back.
        fixtures::FileSizeLimit limit(100000);
        result = write(disk, nullptr, &err);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "Cannot write d64 data.\n");
    // The old 500-byte file is intact, and no other file is left in the directory.
    EXPECT_EQ(fixtures::read_file(path), old);
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"disk.d64"});
}

}  // namespace
