// ZU2 multi-pass images: the size rules, the directory block at density 2, the
// choice of pass by sector errors, and refusals.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "extract.h"
#include "formats_support.h"
#include "raw_image.h"
#include "settings.h"
#include "state_reset.h"
#include "zu2.h"

namespace {

using fixtures::Bytes;
using Passes = std::array<Bytes, 16>;

// Copies a whole slot of RAW_TRACK_SIZE bytes, so comparisons also cover any bytes past the
// track's length.
Bytes slot_bytes(const DiskImage& disk, int t) {
    return Bytes(disk.slot(t), disk.slot(t) + RAW_TRACK_SIZE);
}

// A capture of `track` with the first `errors` sectors stored with a wrong data
// checksum, starting `start` bytes into the revolution.
Bytes capture_with_errors(const fixtures::TestDisk& disk, int track, int errors, int start) {
    // Marks go on a copy, so `disk` keeps no errors for later captures; sectors 0 to errors - 1
    // get the bad checksum, and a count of zero leaves the track clean.
    fixtures::TestDisk damaged = disk;
    for (int s = 0; s < errors; s++) damaged.error(track, s) = ERR_DATA_CHECKSUM;
    return fixtures::make_capture(fixtures::track_gcr(damaged, track), start);
}

// A ZU2 of `stored` tracks whose blocks are all zeros except those `fill` sets,
// with table density `density(i)` for stored track i.
Bytes zu2_of(int stored, bool halftracks, const std::function<uint8_t(int)>& density,
             const std::function<void(int, Passes&)>& fill) {
    std::vector<fixtures::TableEntry> table;
    std::vector<Passes> passes(stored);
    for (int i = 0; i < stored; i++) {
        // Stored track i goes into halftrack slot 2 + i, or into whole-track slot 2 + 2 * i; with
        // whole tracks, i = 17 lands in slot 36, which is track 18.
        table.push_back({static_cast<uint8_t>(halftracks ? 2 + i : 2 + 2 * i), density(i)});
        // Each stored track has 16 blocks, numbered 4 * density + pass, and those `fill` leaves
        // alone stay zero.
        fill(i, passes[i]);
    }
    return fixtures::zu2_file(table, passes);
}

class Zu2Test : public fixtures::ScannerStateTest {
protected:
    int read(const Bytes& file, DiskImage& disk, std::string* out = nullptr,
             std::string* err = nullptr) {
        // Every call writes to the same temporary path, so each read sees only the latest file;
        // the result is read_zu2's, with stdout and stderr caught when asked for.
        fixtures::write_file(path, file);
        return fixtures::run_captured([&] { return read_zu2(path, disk, track_alignment); }, out,
                                      err);
    }

    // Stored tracks 1 to `stored`; track 18's density-2 pass 0 is a good capture, and
    // `fill` may set any other block.
    Bytes whole_image(int stored, const std::function<uint8_t(int)>& density,
                      const std::function<void(int, Passes&)>& fill) {
        return zu2_of(stored, false, density, [&](int i, Passes& blocks) {
            // Block 8 is density 2, pass 0, of stored index 17, which is track 18; `fill` runs
            // after it and may overwrite it.
            if (i == 17) blocks[8] = fixtures::make_capture(fixtures::track_gcr(sample, 18), 0);
            fill(i, blocks);
        });
    }

    // A random 35-track disk whose ID is ZW, as the expected output lines show.
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 4, 'Z', 'W');
    fixtures::TempDir dir;
    std::string path = dir.file("disk.zu2");
};

// Stored index i is track i + 1, so the table gets that track's density from speed_map.
uint8_t standard_density(int i) { return speed_map[i + 1]; }
// A fill that sets no block.
void no_more(int, Passes&) {}

TEST_F(Zu2Test, ThePassWithTheFewestErrorsIsKept) {
    struct Case {
        std::array<int, 4> errors;
        int kept;
    };
    // Ties go to the lowest pass: {2, 2, 2, 2} keeps pass 0, {0, 1, 0, 0} keeps pass 0 rather than
    // pass 2, and {3, 0, 0, 1} keeps pass 1; an error count of 21 selects an all-zero capture
    // below.
    const Case cases[] = {
        {{3, 0, 0, 1}, 1}, {{2, 2, 2, 2}, 0},     {{0, 1, 0, 0}, 0},
        {{5, 4, 4, 3}, 3}, {{21, 21, 21, 21}, 0},
    };
    for (const Case& c : cases) {
        // Defaults are restored each round because the previous read changed end_track.
        set_defaults(Program::scanner);
        end_track = 2;  // examine track 1 only
        std::array<Bytes, 4> captures;
        for (int p = 0; p < 4; p++) {
            // Start offsets 100 + 500 * p make the four captures differ, so the kept slot shows
            // which pass won.
            captures[p] = c.errors[p] == 21
                              ? Bytes(RAW_TRACK_SIZE, 0)  // unformatted: every sector fails
                              : capture_with_errors(sample, 1, c.errors[p], 100 + 500 * p);
        }
        Bytes file = whole_image(18, standard_density, [&](int i, Passes& blocks) {
            if (i == 0) {
                // Blocks 12 to 15 are the four density-3 passes of track 1, the density the check
                // below expects for slot 2.
                for (int p = 0; p < 4; p++) blocks[12 + p] = captures[p];
            }
        });
        DiskImage disk;
        std::string out;
        ASSERT_EQ(read(file, disk, &out), 1);
        EXPECT_EQ(slot_bytes(disk, 2), captures[c.kept]) << c.kept;
        EXPECT_EQ(disk.track_density[2], 3);
        int errors = c.errors[c.kept];
        // A good track reports length 7692 and so 100.0%; an all-zero capture reports length 0 and
        // 0.0%.
        int length = errors == 21 ? 0 : 7692;
        char line[128];
        std::snprintf(line, sizeof line,
                      "\n 1.0: (0) (1) (2) (3) (3:%d) (pass %d, %d errors) %.1f%%", length, c.kept,
                      errors, 100.0 * length / 7692);
        std::string expected =
            "\nReading ZU2 file...\n18 track image (filesize = " + std::to_string(file.size()) +
            " bytes)\n\ndiskid: ZW\n" + line + "\nSuccessfully loaded ZU2 file\n";
        EXPECT_EQ(out, expected);
    }
}

TEST_F(Zu2Test, OnlyThePassesAtTheRecordedDensityAreExamined) {
    // Clean captures at densities 0 to 2, two errors in every density-3 pass: the
    // table says 3, so a density-3 pass is kept.
    end_track = 2;
    std::array<Bytes, 16> blocks;
    // Blocks 0 to 11 are clean passes at densities 0 to 2, blocks 12 to 15 carry two errors each,
    // and each start offset 40 * b is distinct.
    for (int b = 0; b < 16; b++) {
        blocks[b] = b < 12 ? capture_with_errors(sample, 1, 0, 40 * b)
                           : capture_with_errors(sample, 1, 2, 40 * b);
    }
    Bytes file = whole_image(18, standard_density, [&](int i, Passes& passes) {
        if (i == 0) passes = blocks;
    });
    DiskImage disk;
    std::string out;
    ASSERT_EQ(read(file, disk, &out), 1);
    // The four density-3 passes tie at two errors, so pass 0, block 12, is kept although cleaner
    // passes exist at other densities.
    EXPECT_EQ(slot_bytes(disk, 2), blocks[12]);
    EXPECT_NE(out.find("(3:7692) (pass 0, 2 errors)"), std::string::npos) << out;
}

TEST_F(Zu2Test, ADensityByteWithFlagsExaminesNoPass) {
    end_track = 2;
    Bytes file = whole_image(
        18, [](int i) { return i == 0 ? uint8_t{0x43} : standard_density(i); },
        [&](int i, Passes& passes) {
            if (i == 0) passes[12] = capture_with_errors(sample, 1, 0, 0);
        });
    DiskImage disk;
    // The 0xAA pattern shows that no pass is copied into slot 2.
    std::memset(disk.slot(2), 0xAA, RAW_TRACK_SIZE);
    std::string out;
    ASSERT_EQ(read(file, disk, &out), 1);
    EXPECT_EQ(slot_bytes(disk, 2), Bytes(RAW_TRACK_SIZE, 0xAA));
    EXPECT_EQ(disk.track_density[2], 0x43);  // kept whole
    // The pass is reported with length 0 and 0 errors although block 12 holds a clean capture.
    EXPECT_NE(out.find("\n 1.0: (0) (1) (2) (3) (NOSYNC!3:0) (pass 0, 0 errors) 0.0%"),
              std::string::npos)
        << out;
}

// The disk ID comes from the first pass of track 18 that holds it: the passes at
// density 2 first, then those at densities 0, 1 and 3. Blocks are numbered
// 4 * density + pass.
TEST_F(Zu2Test, TheDiskIdComesFromTheFirstPassOfTrack18ThatHoldsIt) {
    // `other` comes from a second random disk with ID XY, so the reported ID tells which block was
    // read.
    const Bytes good = fixtures::make_capture(fixtures::track_gcr(sample, 18), 0);
    const Bytes other = fixtures::make_capture(
        fixtures::track_gcr(fixtures::make_random_disk(35, 5, 'X', 'Y'), 18), 0);
    struct Case {
        const char* what;
        uint8_t table_density;
        std::vector<int> good_blocks;   // captures of the disk (ID ZW)
        std::vector<int> other_blocks;  // captures of another disk (ID XY)
        const char* id;                 // nullptr: not loaded
    };
    // The table density does not change the search: with 0 in the table, block 8 is still found
    // first. In the last two mixed cases, block 3 (density 0, pass 3) is reached before block 12
    // (density 3, pass 0), so XY is reported.
    const Case cases[] = {
        {"density 2 pass 0", 2, {8}, {}, "ZW"},
        {"table says density 0", 0, {8}, {}, "ZW"},
        {"blank pass 0, three good passes at density 2", 2, {9, 10, 11}, {}, "ZW"},
        {"only density 2 pass 3 is good", 2, {11}, {}, "ZW"},
        {"only density 0 pass 0 is good", 0, {0}, {}, "ZW"},
        {"only density 3 pass 3 is good", 3, {15}, {}, "ZW"},
        {"pass 0 before pass 1", 2, {9}, {8}, "XY"},
        {"density 2 before density 0", 2, {10}, {0, 1}, "ZW"},
        {"density 0 before density 3", 2, {12}, {3}, "XY"},
        {"none", 2, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        set_defaults(Program::scanner);
        end_track = 2;
        Bytes file = zu2_of(
            18, false, [&](int i) { return i == 17 ? c.table_density : standard_density(i); },
            [&](int i, Passes& passes) {
                // Only stored index 17, track 18, gets captures; every other block stays zero.
                if (i != 17) return;
                for (int b : c.good_blocks) passes[b] = good;
                for (int b : c.other_blocks) passes[b] = other;
            });
        DiskImage disk;
        std::string out, err;
        // The reader returns 1 when an ID was found and 0 otherwise.
        EXPECT_EQ(read(file, disk, &out, &err), c.id != nullptr ? 1 : 0) << c.what;
        if (c.id != nullptr) {
            EXPECT_NE(out.find(std::string("\ndiskid: ") + c.id + "\n"), std::string::npos)
                << c.what;
            EXPECT_EQ(err, "") << c.what;
        } else {
            // With no block holding the ID, the error goes to stderr and no diskid line is
            // printed.
            EXPECT_EQ(err, "Cannot find directory sector.\n") << c.what;
            EXPECT_EQ(out.find("diskid"), std::string::npos) << c.what;
        }
    }
}

TEST_F(Zu2Test, FileSizeDecidesTheLayoutAndTheEndTrack) {
    struct Case {
        int stored;
        long extra;  // bytes added to (or cut from) the whole tracks
        bool halftracks;
        int blocks;
        int end_track;
    };
    // Whole-track images end at twice the stored count, 18 giving 36 and 42 giving 84; at 43
    // stored tracks the layout turns to halftracks and the end is 44. Cutting one byte or adding
    // 500 keeps the count at 18.
    const Case cases[] = {
        {18, 0, false, 18, 36}, {18, -1, false, 18, 36}, {18, 500, false, 18, 36},
        {35, 0, false, 35, 70}, {42, 0, false, 42, 84},  {43, 0, true, 43, 44},
    };
    for (const Case& c : cases) {
        set_defaults(Program::scanner);
        // The directory block sits at stored index 34 with halftracks, slot 2 + 34 = 36, and at
        // index 17 with whole tracks, slot 2 + 2 * 17 = 36.
        int id_track = c.halftracks ? 34 : 17;
        Bytes file = zu2_of(
            c.stored, c.halftracks, [&](int i) { return i == id_track ? uint8_t{2} : uint8_t{0}; },
            [&](int i, Passes& passes) {
                if (i == id_track)
                    passes[8] = fixtures::make_capture(fixtures::track_gcr(sample, 18), 0);
            });
        // A negative extra cuts bytes, so -1 leaves the last block one byte short.
        file.resize(file.size() + c.extra, 0);
        DiskImage disk;
        std::string out;
        ASSERT_EQ(read(file, disk, &out), 1) << c.stored << " " << c.extra;
        EXPECT_EQ(end_track, c.end_track) << c.stored << " " << c.extra;
        std::string head = "\nReading ZU2 file...";
        if (c.halftracks) head += "\nImage contains halftracks!\n";
        head += "\n";
        head += std::to_string(c.blocks) +
                " track image (filesize = " + std::to_string(file.size()) +
                " bytes)\n\ndiskid: ZW\n";
        EXPECT_EQ(out.substr(0, head.size()), head) << c.stored << " " << c.extra;
        // One line per stored track in range.
        int lines = 0;
        for (size_t at = out.find(") (pass "); at != std::string::npos;
             at = out.find(") (pass ", at + 1))
            lines++;
        // Halftrack images report slots 2 to end_track, 44 - 1 = 43 lines; whole-track ones report
        // every second slot, 36 / 2 = 18 lines.
        EXPECT_EQ(lines, c.halftracks ? c.end_track - 1 : c.end_track / 2) << c.stored;
    }
}

TEST_F(Zu2Test, AFileTooShortForItsDirectoryBlockIsRefused) {
    Bytes full = zu2_of(18, false, standard_density, [&](int i, Passes& passes) {
        if (i == 17) passes[8] = fixtures::make_capture(fixtures::track_gcr(sample, 18), 0);
    });
    // The end of the directory block: its start offset plus one block.
    const long id_block_end = 0x230100 + RAW_TRACK_SIZE;
    for (long size :
         {long{RAW_HEADER_SIZE}, RAW_HEADER_SIZE + 17 * ZU2_TRACK_SIZE, id_block_end - 1}) {
        Bytes file(full.begin(), full.begin() + size);
        DiskImage disk;
        std::string out, err;
        EXPECT_EQ(read(file, disk, &out, &err), 0) << size;
        EXPECT_EQ(err, "input file " + path + " is too short to hold track 18!\n") << size;
        EXPECT_EQ(out.find("diskid"), std::string::npos) << size;
    }
    // Holding the whole directory block is enough.
    Bytes file(full.begin(), full.begin() + id_block_end);
    DiskImage disk;
    // end_track 2 limits the examination to track 1 of the cut file.
    end_track = 2;
    EXPECT_EQ(read(file, disk), 1);
}

TEST_F(Zu2Test, AWholeDiskLoadsEveryTrackAndAlignsToTheSameSectors) {
    // Each track's capture starts 97 * track bytes into its revolution.
    Bytes file = fixtures::disk_to_zu2(sample, [](int track) { return 97 * track; });
    DiskImage disk;
    std::string out;
    ASSERT_EQ(read(file, disk, &out), 1);
    EXPECT_EQ(end_track, 70);
    for (int track = 1; track <= 35; track++) {
        // Equal counts keep pass 0, the capture from 97 * track.
        Bytes expected = fixtures::make_capture(fixtures::track_gcr(sample, track), 97 * track);
        EXPECT_EQ(slot_bytes(disk, 2 * track), expected) << track;
        EXPECT_EQ(disk.track_density[2 * track], speed_map[track]) << track;
    }
    // Alignment runs with its printing caught; after it, each listed track's sectors decode
    // against the sample's ID.
    fixtures::capture_stdout([&] { align_tracks(disk, track_alignment); });
    for (int track : {1, 18, 35}) {
        int t = 2 * track;
        for (int s = 0; s < sector_map[track]; s++) {
            uint8_t record[SECTOR_RECORD_SIZE];
            ASSERT_EQ(convert_GCR_sector(disk.slot(t), disk.slot(t) + disk.track_length[t], record,
                                         track, s, sample.id),
                      ERR_OK);
            // The record is compared from its second byte, over SECTOR_DATA_SIZE bytes.
            EXPECT_EQ(0, std::memcmp(record + 1, sample.sector(track, s).data(), SECTOR_DATA_SIZE));
        }
    }
}

TEST_F(Zu2Test, BrokenFilesAreRefused) {
    Bytes good = zu2_of(18, false, standard_density, no_more);
    Bytes bad_magic = good;
    // Changing byte 5 breaks the magic.
    bad_magic[5] = 'X';
    Bytes short_header(good.begin(), good.begin() + 200);
    DiskImage disk;
    std::string out;
    EXPECT_EQ(read(bad_magic, disk, &out), 0);
    // Format refusals print on stdout after the heading, while a missing file reports on stderr.
    EXPECT_EQ(out, "\nReading ZU2 file...input file " + path + " isn't an ZU2 data file!\n");
    EXPECT_EQ(read(short_header, disk, &out), 0);
    EXPECT_EQ(out, "\nReading ZU2 file...unable to read ZUB header\n");

    // A name in the temporary directory that is never written, so opening it fails.
    std::string name = dir.file("absent.zu2");
    std::string err;
    int result = fixtures::run_captured([&] { return read_zu2(name, disk, track_alignment); },
                                        nullptr, &err);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "Couldn't open input file " + name + "!\n");
}

}  // namespace
