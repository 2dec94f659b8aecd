// D64 files of 35 to 42 tracks, with and without error bytes: every such size loads
// its tracks, every other size is refused, the writer keeps the tracks the disk has,
// and the corpus pairs of D64 and G64 read alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "d64.h"
#include "formats_support.h"
#include "g64.h"
#include "reports_support.h"
#include "sector.h"
#include "settings.h"
#include "shared_corpus.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;

// 683 sectors on tracks 1 to 35, 17 on each track from 36 on.
size_t sectors_for(int tracks) { return 683 + 17 * static_cast<size_t>(tracks - 35); }

// Decodes one sector from the built track in slot 2 × track and returns only its result code. The
// any_track variant is used so that tracks 36 to 42 can be decoded too.
uint8_t decode(const DiskImage& disk, int track, int sector, const uint8_t* id) {
    uint8_t record[SECTOR_RECORD_SIZE] = {};
    const uint8_t* slot = disk.slot(2 * track);
    return convert_GCR_sector_any_track(slot, slot + disk.track_length[2 * track], record, track,
                                        sector, id);
}

class D64Sizes : public fixtures::ScannerStateTest {
protected:
    // Runs read_d64 on any path, such as a corpus file, while capturing standard error only.
    int read(const std::string& file, DiskImage& disk, std::string* err = nullptr) {
        return fixtures::run_captured([&] { return read_d64(file, disk); }, nullptr, err);
    }
    // Stores the bytes at the fixture's path first and then reads them with the overload above.
    int read(const Bytes& bytes, DiskImage& disk, std::string* err = nullptr) {
        fixtures::write_file(path, bytes);
        return read(path, disk, err);
    }
    // Expects write_d64 to succeed, with its standard output discarded, and returns the bytes it
    // wrote.
    Bytes write(const DiskImage& disk) {
        int result = 0;
        fixtures::capture_stdout([&] { result = write_d64(path, disk); });
        EXPECT_EQ(result, 1);
        return fixtures::read_file(path);
    }

    fixtures::TempDir dir;
    // Declared after dir, so dir already exists when this path is built.
    std::string path = dir.file("disk.d64");
};

TEST_F(D64Sizes, EveryTrackCountFrom35To42LoadsWithAndWithoutErrorBytes) {
    // For example, 41 tracks have 683 + 17 × 6 = 785 sectors, giving 785 × 256 = 200960 bytes. 42
    // tracks have 802 sectors, giving 802 × 257 = 206114 bytes with errors.
    EXPECT_EQ(d64_size(41, false), 200960);
    EXPECT_EQ(d64_size(42, true), 206114);
    for (int tracks = 35; tracks <= 42; tracks++) {
        for (bool with_errors : {false, true}) {
            std::string what =
                std::to_string(tracks) + (with_errors ? " tracks with errors" : " tracks");
            fixtures::TestDisk sample = fixtures::make_random_disk(tracks, 30 + tracks);
            // An error on the last sector of the last track shows the error bytes are
            // read to their end.
            int last_sector = sector_map[tracks] - 1;
            sample.error(tracks, last_sector) = ERR_DATA_CHECKSUM;
            Bytes file = fixtures::to_d64(sample, with_errors);
            size_t sectors = sectors_for(tracks);
            ASSERT_EQ(file.size(), sectors * (with_errors ? 257 : 256)) << what;
            EXPECT_EQ(d64_size(tracks, with_errors), static_cast<long>(file.size())) << what;

            DiskImage disk;
            ASSERT_EQ(read(file, disk), 1) << what;
            // Without error bytes every sector is built good.
            if (!with_errors) sample.error(tracks, last_sector) = ERR_OK;
            for (int track = 1; track <= tracks; track++) {
                fixtures::TrackLayout unpadded;
                unpadded.length = 0;
                Bytes expected = fixtures::track_gcr(sample, track, unpadded);
                // The built track holds only the sectors, 361 bytes each, with nothing after them.
                ASSERT_EQ(disk.track_length[2 * track], static_cast<int>(expected.size()))
                    << what << " " << track;
                EXPECT_EQ(0, std::memcmp(disk.slot(2 * track), expected.data(), expected.size()))
                    << what;
                EXPECT_EQ(disk.track_density[2 * track], speed_map[track]) << what;
            }
            // The error code survives only through the error table. Without it, the same sector
            // decodes as good.
            EXPECT_EQ(decode(disk, tracks, last_sector, sample.id),
                      with_errors ? ERR_DATA_CHECKSUM : ERR_OK)
                << what;
            // Past the last track: cleared for 35 tracks, left alone otherwise.
            for (int track = tracks + 1; track <= 42; track++) {
                // The DiskImage starts zeroed. For 35 tracks the reader sets zone 2 with
                // FLAG_NO_SYNC on the missing tracks; for more tracks the rest stay 0.
                EXPECT_EQ(disk.track_density[2 * track], tracks == 35 ? FLAG_NO_SYNC | 2 : 0)
                    << what;
            }
        }
    }
}

TEST_F(D64Sizes, SizesBesideTheValidOnesAreRefused) {
    for (int tracks = 35; tracks <= 42; tracks++) {
        size_t plain = sectors_for(tracks) * 256;
        size_t with_errors = sectors_for(tracks) * 257;
        // The sizes are one byte off each valid size, and also 17 bytes over the plain size, which
        // is one track's sector count but not its 17 × 256 bytes.
        for (size_t size : {plain - 1, plain + 1, plain + 17, with_errors - 1, with_errors + 1}) {
            DiskImage disk;
            std::string err;
            EXPECT_EQ(read(Bytes(size, 0), disk, &err), 0) << size;
            EXPECT_EQ(err, "Bad d64 image size.\n") << size;
        }
    }
    // One track past the largest, and the 42-track sectors with only 683 error bytes.
    for (size_t size : {sectors_for(43) * 256, sectors_for(42) * 256 + 683}) {
        DiskImage disk;
        std::string err;
        EXPECT_EQ(read(Bytes(size, 0), disk, &err), 0) << size;
        EXPECT_EQ(err, "Bad d64 image size.\n") << size;
    }
}

TEST_F(D64Sizes, TheWriterKeepsTheTracksTheDiskHas) {
    struct Case {
        const char* what;
        int tracks;
        int bad_track;  // a data checksum error on sector 2 of this track; 0 = none
        int written_tracks;
        bool error_bytes;
    };
    // An error only on track 41 gives no error table, as an error only on track 38 does for 40
    // tracks. Sectors on track 36 alone still give a 40-track file.
    const Case cases[] = {
        {"42 clean", 42, 0, 42, false},
        {"41 clean", 41, 0, 41, false},
        {"42 with an error on track 20", 42, 20, 42, true},
        {"42 with an error on track 41 only", 42, 41, 42, false},
        // Sectors past track 35 always gave at least 40 tracks.
        {"36 clean", 36, 0, 40, false},
    };
    for (const Case& c : cases) {
        set_defaults(Program::scanner);
        fixtures::TestDisk sample = fixtures::make_random_disk(c.tracks, 50 + c.tracks);
        if (c.bad_track != 0) sample.error(c.bad_track, 2) = ERR_DATA_CHECKSUM;
        DiskImage disk;
        fixtures::load_revolutions(disk, sample);
        Bytes written = write(disk);
        size_t sectors = sectors_for(c.written_tracks);
        ASSERT_EQ(written.size(), sectors * (c.error_bytes ? 257 : 256)) << c.what;
        // The 36-track sample has fewer sectors than the 40-track file. So only the sectors both
        // hold are compared, and the rest of the file is left unchecked here.
        size_t data_sectors = std::min(sectors, static_cast<size_t>(sample.sector_count()));
        Bytes data = fixtures::to_d64(sample);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + data_sectors * 256, written.begin()))
            << c.what;
        if (c.error_bytes) {
            EXPECT_EQ(written[sectors * 256 + fixtures::TestDisk::sector_index(c.bad_track, 2)],
                      ERR_DATA_CHECKSUM);
            // The last code belongs to the last sector of track 42, which shows the table reaches
            // the end of the extra tracks.
            EXPECT_EQ(written.back(), ERR_OK);
        }
    }
}

TEST_F(D64Sizes, A42TrackFileWithErrorBytesReadsAndWritesBackTheSame) {
    fixtures::TestDisk sample = fixtures::make_random_disk(42, 60);
    sample.error(3, 4) = ERR_HEADER_CHECKSUM;
    sample.error(42, 16) = ERR_ID_MISMATCH;
    Bytes file = fixtures::to_d64(sample, true);
    DiskImage disk;
    ASSERT_EQ(read(file, disk), 1);
    // Codes on both a low track and track 42 must come back byte for byte after a read and a
    // write.
    EXPECT_EQ(write(disk), file);
}

// scan42err.d64: every sector of track T (2 to 15) carries error code T, every other
// sector code 1. The codes the sector encoder reproduces come back from the decoder,
// on the extra tracks as well.
TEST_F(D64Sizes, CorpusFileWithErrorBytesOf42Tracks) {
    const std::string path = fixtures::shared_corpus("vice-testprogs_scan42err.d64");
    // The test is skipped when the shared corpus file is not present.
    SKIP_UNLESS_PRESENT(path);
    DiskImage disk;
    ASSERT_EQ(read(path, disk), 1);
    uint8_t id[2] = {};
    // Each header is checked against the ID found on the directory track, which is the ID the
    // reader built into every header.
    ASSERT_EQ(extract_id(disk.slot(DIRECTORY_HALFTRACK), id), 1);
    for (int track : {2, 3, 4, 5, 9, 11, 16, 36, 41, 42}) {
        // The listed tracks 2 to 11 expect their own track number as the code. Tracks 16, 36, 41
        // and 42 expect every sector to be good.
        uint8_t expected = track <= 15 ? static_cast<uint8_t>(track) : ERR_OK;
        for (int s = 0; s < sector_map[track]; s++) {
            EXPECT_EQ(decode(disk, track, s, id), expected) << "track " << track << " sector " << s;
        }
    }
}

// The same disk as D64 and as G64: every sector of every track decodes alike, and the
// four checksums agree.
TEST_F(D64Sizes, CorpusPairsOfD64AndG64ReadAlike) {
    for (const char* pair : {"scan42", "scan40"}) {
        // When a pair's D64 is absent, the test is skipped.
        SKIP_UNLESS_PRESENT(
            fixtures::shared_corpus(std::string("vice-testprogs_") + pair + ".d64"));
        set_defaults(Program::scanner);
        DiskImage from_d64;
        ASSERT_EQ(
            read(fixtures::shared_corpus(std::string("vice-testprogs_") + pair + ".d64"), from_d64),
            1)
            << pair;
        DiskImage from_g64;
        int loaded = 0;
        fixtures::capture_stdout([&] {
            loaded = read_g64(
                fixtures::shared_corpus(std::string("vice-testprogs_") + pair + ".g64"), from_g64);
        });
        ASSERT_EQ(loaded, 1) << pair;
        // scan42 has 42 tracks and scan40 has 40, so every track of each image is compared.
        int tracks = std::string(pair) == "scan42" ? 42 : 40;
        uint8_t id[2] = {};
        ASSERT_EQ(extract_id(from_d64.slot(DIRECTORY_HALFTRACK), id), 1);
        uint8_t g64_id[2] = {};
        // Each image is decoded with the ID taken from its own directory track.
        ASSERT_EQ(extract_id(from_g64.slot(DIRECTORY_HALFTRACK), g64_id), 1);
        for (int track = 1; track <= tracks; track++) {
            for (int s = 0; s < sector_map[track]; s++) {
                uint8_t a[SECTOR_RECORD_SIZE] = {};
                uint8_t b[SECTOR_RECORD_SIZE] = {};
                const uint8_t* d = from_d64.slot(2 * track);
                const uint8_t* g = from_g64.slot(2 * track);
                EXPECT_EQ(convert_GCR_sector_any_track(d, d + from_d64.track_length[2 * track], a,
                                                       track, s, id),
                          ERR_OK)
                    << pair << " track " << track << " sector " << s;
                EXPECT_EQ(convert_GCR_sector_any_track(g, g + from_g64.track_length[2 * track], b,
                                                       track, s, g64_id),
                          ERR_OK)
                    << pair << " track " << track << " sector " << s;
                // Besides both decoding as good, the whole decoded records of the D64 and the G64
                // must be identical.
                EXPECT_EQ(0, std::memcmp(a, b, SECTOR_RECORD_SIZE))
                    << pair << " track " << track << " sector " << s;
            }
        }
        std::string sums = report_helpers::checksum_lines(from_d64);
        // The checksum report must contain no failure line, and it must match the one made from
        // the G64 exactly.
        EXPECT_EQ(sums.find("Cannot"), std::string::npos) << pair;
        EXPECT_EQ(sums, report_helpers::checksum_lines(from_g64)) << pair;
    }
}

}  // namespace
