// SCP flux captures: the reader (entry conventions, quirks of real files, refused
// input), and whole disks read from flux against the same disks in other formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "checksum.h"
#include "d64.h"
#include "fixtures.h"
#include "g64.h"
#include "image_loader.h"
#include "io.h"
#include "scan_report.h"
#include "scp.h"
#include "scp_support.h"
#include "sector.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;

// The exit status both programs give when an input file cannot be loaded.
constexpr int EXIT_LOAD_FAILED = 2;

// A short revolution: the reader tests need entries, not whole tracks.
const Bytes SMALL_REVOLUTION = {0xFF, 0xFF, 0x52, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

// One plan for each halftrack from first to last in the given step. Each plan holds the same short
// revolution at zone 3.
std::vector<fixtures::ScpTrackPlan> small_tracks(int first_halftrack, int last_halftrack,
                                                 int step) {
    std::vector<fixtures::ScpTrackPlan> tracks;
    for (int t = first_halftrack; t <= last_halftrack; t += step)
        tracks.push_back({t, SMALL_REVOLUTION, 3});
    return tracks;
}

// Returns parse_scp's reason text. The tests treat an empty string as success.
std::string parse(const Bytes& file, ScpImage& image) {
    return parse_scp(file.data(), file.size(), image);
}

// The halftracks the reader assigned to its tracks, in order.
std::vector<int> halftracks_of(const ScpImage& image) {
    std::vector<int> out;
    for (const ScpTrack& track : image.tracks) out.push_back(track.halftrack);
    return out;
}

// The halftracks written, in order, to compare with the reader's placement.
std::vector<int> halftracks_of(const std::vector<fixtures::ScpTrackPlan>& tracks) {
    std::vector<int> out;
    for (const fixtures::ScpTrackPlan& track : tracks) out.push_back(track.halftrack);
    return out;
}

TEST(ScpReader, DecidesTheEntryConventionAndPlacesEveryTrack) {
    struct ConventionCase {
        const char* label;
        ScpConvention written;
        int first, last, step;  // halftrack slots written
        ScpConvention expected;
    };
    // The same layout can be written under different conventions. For example, halftracks 2 to 71
    // written as entry pairs must still be read as pairs rather than as consecutive halftracks.
    const ConventionCase cases[] = {
        {"whole tracks at even entries", ScpConvention::entry_pairs, 2, 70, 2,
         ScpConvention::entry_pairs},
        {"halftracks in head 1's position", ScpConvention::entry_pairs, 2, 71, 1,
         ScpConvention::entry_pairs},
        {"consecutive halftracks", ScpConvention::entry_halftracks, 2, 84, 1,
         ScpConvention::entry_halftracks},
        {"a few halftracks, 96 tpi", ScpConvention::entry_halftracks, 30, 41, 1,
         ScpConvention::entry_halftracks},
        {"35 whole tracks in a row", ScpConvention::entry_tracks, 2, 70, 2,
         ScpConvention::entry_tracks},
        {"42 whole tracks in a row", ScpConvention::entry_tracks, 2, 84, 2,
         ScpConvention::entry_tracks},
    };
    // Each case writes two revolutions per track and needs the reader to find the written
    // convention, the same halftracks in order, and the last one written.
    for (const ConventionCase& c : cases) {
        fixtures::ScpOptions options;
        options.convention = c.written;
        options.revolutions = 2;
        std::vector<fixtures::ScpTrackPlan> tracks = small_tracks(c.first, c.last, c.step);
        ScpImage image;
        ASSERT_EQ(parse(fixtures::scp_file(tracks, options), image), "") << c.label;
        EXPECT_EQ(image.convention, c.expected) << c.label;
        EXPECT_EQ(halftracks_of(image), halftracks_of(tracks)) << c.label;
        EXPECT_EQ(image.last_halftrack, c.last) << c.label;
    }
}

TEST(ScpReader, MapsEntriesToHalftracks) {
    struct EntryCase {
        ScpConvention convention;
        int entry;
        int halftrack;
    };
    // Entry pairs and halftracks both add 2: entry 0 gives 2, 34 gives 36 and 82 gives 84, while
    // 83 is past the end. Entry tracks give 2e+2: 17 gives 36 and 41 gives 84, while 42 and -1
    // give -1.
    const EntryCase cases[] = {
        {ScpConvention::entry_pairs, 0, 2},    {ScpConvention::entry_pairs, 1, 3},
        {ScpConvention::entry_pairs, 34, 36},  {ScpConvention::entry_pairs, 82, 84},
        {ScpConvention::entry_pairs, 83, -1},  {ScpConvention::entry_halftracks, 33, 35},
        {ScpConvention::entry_tracks, 0, 2},   {ScpConvention::entry_tracks, 17, 36},
        {ScpConvention::entry_tracks, 41, 84}, {ScpConvention::entry_tracks, 42, -1},
        {ScpConvention::entry_tracks, -1, -1},
    };
    for (const EntryCase& c : cases) {
        EXPECT_EQ(scp_entry_halftrack(c.convention, c.entry), c.halftrack)
            << scp_convention_text(c.convention) << ", entry " << c.entry;
    }
}

TEST(ScpReader, ToleratesTheQuirksOfRealFiles) {
    struct QuirkCase {
        const char* label;
        void (*set)(fixtures::ScpOptions&);
        double tick_ns;
        bool checksum_matches;
    };
    // The tick is 25 ns at the default resolution and grows as 25·(resolution+1): 50 ns at 1 and
    // 100 ns at 3. A wrong checksum is still parsed; only the stored and computed values differ.
    const QuirkCase cases[] = {
        {"plain", [](fixtures::ScpOptions&) {}, 25.0, true},
        {"short table", [](fixtures::ScpOptions& o) { o.table_entries = 84; }, 25.0, true},
        {"trailing empty revolution",
         [](fixtures::ScpOptions& o) { o.trailing_empty_revolution = true; }, 25.0, true},
        {"dummy revolution at the end", [](fixtures::ScpOptions& o) { o.dummy_revolution = true; },
         25.0, true},
        {"first revolution not at the index", [](fixtures::ScpOptions& o) { o.index_cued = false; },
         25.0, true},
        {"wrong checksum", [](fixtures::ScpOptions& o) { o.wrong_checksum = true; }, 25.0, false},
        {"resolution 1", [](fixtures::ScpOptions& o) { o.resolution = 1; }, 50.0, true},
        {"resolution 3", [](fixtures::ScpOptions& o) { o.resolution = 3; }, 100.0, true},
    };
    // Real GCR of tracks 1 to 3 at halftracks 2, 4 and 6, so each decoded revolution can be
    // compared byte for byte.
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 3);
    std::vector<fixtures::ScpTrackPlan> tracks;
    for (int track = 1; track <= 3; track++)
        tracks.push_back({2 * track, fixtures::track_gcr(disk, track), 3});

    for (const QuirkCase& c : cases) {
        fixtures::ScpOptions options;
        options.revolutions = 2;
        options.random_index = false;
        c.set(options);
        Bytes file = fixtures::scp_file(tracks, options);
        ScpImage image;
        ASSERT_EQ(parse(file, image), "") << c.label;
        EXPECT_DOUBLE_EQ(image.tick_ns, c.tick_ns) << c.label;
        EXPECT_EQ(image.stored_checksum == image.computed_checksum, c.checksum_matches) << c.label;
        ASSERT_EQ(image.tracks.size(), 3u) << c.label;
        for (size_t i = 0; i < image.tracks.size(); i++) {
            const ScpTrack& track = image.tracks[i];
            // Only the two whole revolutions from the index are kept.
            ASSERT_EQ(track.revolutions.size(), 2u) << c.label;
            // Turns the first kept revolution into tick intervals for the decoder.
            FluxRevolution first = scp_flux(track.revolutions[0]);
            const Bytes& revolution = tracks[i].revolution;
            // Started at the index: the whole revolution is read, every bit in its place.
            FluxBits bits = decode_flux({first}, image.tick_ns, 3, revolution.size() * 8);
            EXPECT_EQ(bits.first_revolution_bits, revolution.size() * 8) << c.label;
            EXPECT_EQ(bits.bits, revolution) << c.label;
        }
    }
}

// Flux values of 0 carry 65536 ticks into the next value.
TEST(ScpReader, ZeroFluxValuesAddToTheNextInterval) {
    // Seven 16-bit big-endian values: 0x0100, 0, 5, 0, 0, 1, 0x1234. Each zero adds 65536 to the
    // next value, so the first six give 0x100, 65536+5 and 2·65536+1.
    const uint8_t values[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00,
                              0x00, 0x00, 0x00, 0x00, 0x01, 0x12, 0x34};
    // Duration 1000 ticks, and only the first 6 values are used.
    ScpRevolution revolution{1000, 6, values};
    FluxRevolution flux = scp_flux(revolution);
    EXPECT_EQ(flux.intervals, (std::vector<uint32_t>{0x100, 65536 + 5, 2 * 65536 + 1}));
    EXPECT_EQ(flux.duration, 1000u);
    // A count of 7 adds 0x1234 as a fourth interval with nothing carried into it.
    revolution.count = 7;
    EXPECT_EQ(scp_flux(revolution).intervals.back(), 0x1234u);
}

// A well-formed file of three tracks to break in the cases below.
Bytes good_file() {
    fixtures::ScpOptions options;
    options.revolutions = 2;
    return fixtures::scp_file(small_tracks(2, 6, 2), options);
}

// The well-formed file with the byte at `at` replaced by `value`.
Bytes good_file_with(std::size_t at, uint8_t value) {
    Bytes f = good_file();
    f[at] = value;
    return f;
}

// The first table entry, read as a little-endian 32-bit offset: where entry 0's track block
// starts.
uint32_t first_block(const Bytes& file) { return read_le32(&file[SCP_TABLE_OFFSET]); }

// reason is a part the refusal text must contain. Some are whole messages, some only their start.
struct BadCase {
    const char* label;
    Bytes (*make)();
    const char* reason;
};

const BadCase BAD_FILES[] = {
    {"empty", [] { return Bytes{}; }, "shorter than the 16-byte SCP header"},
    {"header cut",
     [] {
         Bytes f = good_file();
         // 10 bytes, under the 16-byte header.
         f.resize(10);
         return f;
     },
     "shorter than the 16-byte SCP header"},
    {"not SCP", [] { return good_file_with(0, 'X'); }, "does not start with \"SCP\""},
    {"other disk type", [] { return good_file_with(4, 0x04); },
     "disk type 0x04 is not a Commodore 1541"},
    {"8-bit flux values", [] { return good_file_with(9, 8); }, "flux values of 8 bits"},
    {"no revolutions", [] { return good_file_with(5, 0); }, "holds no revolutions"},
    {"absurd revolution count", [] { return good_file_with(5, 255); },
     "runs past the end of the file"},
    {"offset past the end",
     [] {
         Bytes f = good_file();
         // Table entries are 4 bytes each, so +8 is entry 2. 0x7FFFFFF0 is reported in decimal as
         // 2147483632.
         write_le32(&f[SCP_TABLE_OFFSET + 8], 0x7FFFFFF0);
         return f;
     },
     "track entry 2 starts at offset 2147483632, past the end"},
    {"offset into the table",
     [] {
         Bytes f = good_file();
         // Entry 1 is pointed at offset 0x10, which lies inside the track table.
         write_le32(&f[SCP_TABLE_OFFSET + 4], 0x10);
         return f;
     },
     "track entry 1 points into the track table"},
    {"absurd flux count",
     [] {
         Bytes f = good_file();
         // The word 8 bytes into entry 0's block is set to the largest 32-bit value. The reason
         // reports it as revolution 1's flux count.
         write_le32(&f[first_block(f) + 8], 0xFFFFFFFF);
         return f;
     },
     "track entry 0, revolution 1: 4294967295 flux values"},
    {"flux cut off",
     [] {
         Bytes f = good_file();
         // Cutting 3 bytes leaves the last flux values short of what the block declares.
         f.resize(f.size() - 3);
         return f;
     },
     "run past the end of the file"},
    {"block cut off",
     [] {
         Bytes f = good_file();
         // Entry 4 is at table offset +16. The file now ends 10 bytes into that entry's block.
         f.resize(read_le32(&f[SCP_TABLE_OFFSET + 16]) + 10);
         return f;
     },
     "track entry 4: its block at offset"},
    {"no TRK",
     [] {
         Bytes f = good_file();
         // Overwrites the first byte of entry 0's block, so it no longer starts with TRK.
         f[first_block(f)] = 'X';
         return f;
     },
     "track entry 0: no track block"},
    {"block of another entry",
     [] {
         Bytes f = good_file();
         // Byte 3 of a block is the entry number it claims. 7 does not match entry 0.
         f[first_block(f) + 3] = 7;
         return f;
     },
     "track entry 0: its block says it is entry 7"},
    {"no track",
     [] {
         Bytes f = good_file();
         // Zeroes 168 four-byte entries from byte 16, so no entry points to any flux.
         std::fill(f.begin() + 16, f.begin() + 16 + 4 * 168, 0);
         return f;
     },
     "holds no track with flux"},
};

// Every broken file must be refused with a reason on one line, since the programs print it as a
// single line.
TEST(ScpReader, RefusesBrokenFilesWithOneReason) {
    for (const BadCase& c : BAD_FILES) {
        Bytes file = c.make();
        ScpImage image;
        std::string reason = parse(file, image);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.label << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.label;
    }
}

// Both programs end such a file with one line on standard error and status 2.
TEST(ScpPrograms, EndBrokenFilesWithOneLineAndStatus2) {
    // Both programs are run in a temporary directory holding only the broken file.
    for (const char* program : {GCRPROBE_PATH, GCRMEND_PATH}) {
        for (const BadCase& c : BAD_FILES) {
            fixtures::TempDir dir;
            fixtures::write_file(dir.file("bad.scp"), c.make());
            fixtures::RunResult r = fixtures::run_program(program, {"bad.scp"}, "", dir.path());
            EXPECT_EQ(r.status, EXIT_LOAD_FAILED) << program << ", " << c.label << r.out << r.err;
            EXPECT_EQ(
                r.err, "input file bad.scp is not a usable SCP image: " +
                           [&] {
                               ScpImage i;
                               Bytes f = c.make();
                               return parse(f, i);
                           }() +
                           "\n")
                << program << ", " << c.label;
            // A refused input must not leave a repaired G64 behind.
            EXPECT_FALSE(std::filesystem::exists(dir.file("bad_repaired.g64")));
        }
    }
}

TEST(ScpPrograms, RefuseAFileLargerThanAnySCPOfA1541) {
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("huge.scp"), good_file());
    // Pads a valid file with zeros to one byte over the limit, so only its size is wrong.
    std::filesystem::resize_file(dir.file("huge.scp"), SCP_MAX_FILE_SIZE + 1);
    fixtures::RunResult r = fixtures::run_program(GCRPROBE_PATH, {"huge.scp"}, "", dir.path());
    EXPECT_EQ(r.status, EXIT_LOAD_FAILED);
    EXPECT_EQ(r.err, "input file huge.scp is larger than the largest SCP image read (" +
                         std::to_string(SCP_MAX_FILE_SIZE) + " bytes)!\n");
}

// ----- whole disks -----

class ScpDisk : public fixtures::ScannerStateTest {
protected:
    // Loads `bytes` as an image named `name`; returns what the loader printed.
    std::string load(const std::string& name, const Bytes& bytes, DiskImage& disk) {
        // Writes the bytes under the given name in the test's directory and loads that file
        // through the format-detecting loader with the current track_alignment.
        std::string path = dir_.file(name);
        fixtures::write_file(path, bytes);
        int result = 0;
        std::string out =
            fixtures::capture_stdout([&] { result = load_image(path, disk, track_alignment); });
        EXPECT_EQ(result, 1) << out;
        return out;
    }

    fixtures::TempDir dir_;
};

// Result codes of every sector of tracks 1..tracks that is not ERR_OK, as text.
std::string sector_errors(const DiskImage& disk, const uint8_t* id, int tracks) {
    std::string out;
    for (int track = 1; track <= tracks; track++) {
        const uint8_t* data = disk.slot(2 * track);
        for (int s = 0; s < sector_map[track]; s++) {
            uint8_t record[SECTOR_RECORD_SIZE] = {};
            uint8_t result =
                convert_GCR_sector(data, data + disk.track_length[2 * track], record, track, s, id);
            if (result != ERR_OK)
                out += std::to_string(track) + "/" + std::to_string(s) + ":" +
                       std::to_string(result) + " ";
        }
    }
    return out;
}

// The default == compares all four fields, which lets two loads of the same disk be compared in
// one check.
struct Checksums {
    uint32_t dir_crc = 0, all_crc = 0;
    std::string dir_md5, all_md5;
    bool operator==(const Checksums&) const = default;
};

// The directory and whole-disk CRC and MD5 of a loaded image. Anything these calls print is
// captured and dropped.
Checksums checksums_of(const DiskImage& disk) {
    Checksums c;
    uint8_t digest[MD5_DIGEST_SIZE];
    fixtures::capture_stdout([&] {
        c.dir_crc = crc_dir_track(disk);
        c.all_crc = crc_all_tracks(disk);
        md5_dir_track(disk, digest);
        // Keeps the raw digest bytes as a string so that == compares them.
        c.dir_md5.assign(digest, digest + MD5_DIGEST_SIZE);
        md5_all_tracks(disk, digest);
        c.all_md5.assign(digest, digest + MD5_DIGEST_SIZE);
    });
    return c;
}

TEST_F(ScpDisk, EverySectorDecodesAtEverySpeedAndInEveryConvention) {
    struct DiskCase {
        const char* label;
        double rpm;
        double jitter_ns;
        ScpConvention convention;
        void (*extra)(fixtures::ScpOptions&);
    };
    const DiskCase cases[] = {
        {"300 rpm, 100 ns", 300, 100, ScpConvention::entry_pairs, [](fixtures::ScpOptions&) {}},
        {"295 rpm, 200 ns", 295, 200, ScpConvention::entry_halftracks,
         [](fixtures::ScpOptions&) {}},
        {"305 rpm, 200 ns", 305, 200, ScpConvention::entry_tracks, [](fixtures::ScpOptions&) {}},
        {"300 rpm, not cued, 50 ns ticks, short table", 300, 100, ScpConvention::entry_pairs,
         [](fixtures::ScpOptions& o) {
             o.index_cued = false;
             o.resolution = 1;
             o.table_entries = 84;
         }},
    };
    // The D64 of the same disk gives the checksums every SCP load below must reproduce.
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 11);
    DiskImage d64;
    load("disk.d64", fixtures::to_d64(disk), d64);
    const Checksums expected = checksums_of(d64);

    for (const DiskCase& c : cases) {
        // Each case starts from default settings and a fresh image, so nothing from an earlier
        // load carries over.
        set_defaults(Program::scanner);
        fixtures::ScpOptions options;
        options.rpm = c.rpm;
        options.jitter_ns = c.jitter_ns;
        options.convention = c.convention;
        options.seed = 99;
        c.extra(options);
        auto image = std::make_unique<DiskImage>();
        load("disk.scp", fixtures::disk_to_scp(disk, options), *image);
        EXPECT_EQ(sector_errors(*image, disk.id, 35), "") << c.label;
        EXPECT_TRUE(checksums_of(*image) == expected) << c.label;
        for (int track = 1; track <= 35; track++) {
            // Every track must come out in its standard zone and exactly one nominal revolution
            // long, for that zone's capacity.
            EXPECT_EQ(image->track_density[2 * track], speed_map[track])
                << c.label << ", track " << track;
            EXPECT_EQ(image->track_length[2 * track],
                      static_cast<int>(NOMINAL_CAPACITY[speed_map[track]]))
                << c.label << ", track " << track;
        }
    }
}

// A disk with faults of every kind the encoder makes, scanned from SCP and from G64:
// every line from the disk ID on is the same, and so are the four checksums.
TEST_F(ScpDisk, ScanEqualsTheScanOfTheG64OfTheSameDisk) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 21);
    const uint8_t faults[] = {ERR_NO_SYNC,       ERR_NO_HEADER,       ERR_NO_DATA,
                              ERR_DATA_CHECKSUM, ERR_HEADER_CHECKSUM, ERR_ID_MISMATCH};
    // Tracks 2, 5, …, 35 (12 tracks) each get one fault on sector (track·5) mod 17, with the six
    // kinds taken in turn. Track 2 gets ERR_NO_SYNC on sector 10, and track 5 gets ERR_NO_HEADER
    // on sector 8.
    int k = 0;
    for (int track = 2; track <= 35; track += 3)
        disk.error(track, (track * 5) % 17) = faults[k++ % 6];
    // One more fault, on the directory track 18.
    disk.error(18, 3) = ERR_DATA_CHECKSUM;

    // Resets the settings, loads, scans, and then computes the checksums on the image as the scan
    // left it.
    auto scan = [&](const std::string& name, const Bytes& bytes, Checksums& sums) {
        set_defaults(Program::scanner);
        auto image = std::make_unique<DiskImage>();
        load(name, bytes, *image);
        std::string out = fixtures::capture_stdout([&] { scandisk(*image); });
        sums = checksums_of(*image);
        return out;
    };
    fixtures::ScpOptions options;
    options.jitter_ns = 100;
    options.last_entry = 83;  // the capture reaches track 42.5, as the G64 does
    Checksums from_g64, from_scp;
    std::string g64 = scan("disk.g64", fixtures::disk_to_g64(disk), from_g64);
    std::string scp = scan("disk.scp", fixtures::disk_to_scp(disk, options), from_scp);
    EXPECT_EQ(scp, g64);
    EXPECT_TRUE(from_scp == from_g64);
    // The report must state a nonzero error count, so the comparison is not between two clean
    // scans.
    EXPECT_NE(g64.find("disk errors detected"), std::string::npos);
    EXPECT_EQ(g64.find("\n0 disk errors detected"), std::string::npos) << g64;
}

TEST_F(ScpDisk, OffZoneTrackIsReportedAsNonStandard) {
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 5);
    std::vector<fixtures::ScpTrackPlan> tracks;
    for (int track = 1; track <= 35; track++) {
        // Track 20 (zone 2, 19 sectors) written at the cells of zone 3.
        int zone = track == 20 ? 3 : speed_map[track];
        fixtures::TrackLayout layout;
        layout.length = static_cast<int>(NOMINAL_CAPACITY[zone]);
        tracks.push_back({2 * track, fixtures::track_gcr(disk, track, layout), zone});
    }
    fixtures::ScpOptions options;
    options.jitter_ns = 100;
    auto image = std::make_unique<DiskImage>();
    load("disk.scp", fixtures::scp_file(tracks, options), *image);
    // The track keeps the zone it was written in, not track 20's standard zone 2, and is one
    // zone-3 revolution long.
    EXPECT_EQ(image->track_density[40], 3);
    EXPECT_EQ(image->track_length[40], static_cast<int>(NOMINAL_CAPACITY[3]));
    std::string out = fixtures::capture_stdout([&] { scandisk(*image); });
    EXPECT_NE(out.find("Track 20.0: 7692(3!=2?) "), std::string::npos) << out;
    EXPECT_NE(out.find("\n1 tracks with non-standard density.\n"), std::string::npos) << out;
    // The sectors still decode, so the only report is the density line.
    EXPECT_EQ(sector_errors(*image, disk.id, 35), "");
}

// Tracks with too little flux for a byte, or none in range, load as unformatted.
TEST_F(ScpDisk, TracksWithAlmostNoFluxLoadAsUnformatted) {
    // Track 1 holds one byte and track 2 two bytes, too little to frame. Track 18 holds real GCR.
    std::vector<fixtures::ScpTrackPlan> tracks = {
        {2, {0x80}, 3},
        {4, {0x00, 0x01}, 3},
        {36, fixtures::track_gcr(fixtures::make_random_disk(35, 2), 18), 2}};
    fixtures::ScpOptions options;
    // One revolution per track, so the loader cannot measure a cycle between two revolutions.
    options.revolutions = 1;
    auto image = std::make_unique<DiskImage>();
    load("disk.scp", fixtures::scp_file(tracks, options), *image);
    EXPECT_EQ(image->track_length[2], 0);
    EXPECT_EQ(image->track_length[4], 0);
    // The unformatted slot is left all zeros.
    EXPECT_EQ(std::count(image->slot(2), image->slot(2) + RAW_TRACK_SIZE, 0), RAW_TRACK_SIZE);
    // One revolution is no cycle: the whole capture (7142 bytes framed, zeros after) is kept.
    EXPECT_EQ(image->track_length[36], RAW_TRACK_SIZE);
}

TEST_F(ScpDisk, HalftracksLandOnTheirHalftrack) {
    // Both disks share the ID "HT", so sectors of either decode against disk.id.
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 6, 'H', 'T');
    const fixtures::TestDisk other = fixtures::make_random_disk(35, 7, 'H', 'T');
    for (ScpConvention convention : {ScpConvention::entry_pairs, ScpConvention::entry_halftracks}) {
        set_defaults(Program::scanner);
        track_inc = 1;  // as option -h: halftracks are cut and aligned too
        std::vector<fixtures::ScpTrackPlan> tracks;
        for (int track = 1; track <= 35; track++) {
            tracks.push_back({2 * track, fixtures::track_gcr(disk, track), speed_map[track]});
            // Halftrack T.5 holds track T of the other disk.
            tracks.push_back({2 * track + 1, fixtures::track_gcr(other, track), speed_map[track]});
        }
        fixtures::ScpOptions options;
        options.convention = convention;
        options.jitter_ns = 100;
        auto image = std::make_unique<DiskImage>();
        std::string out = load("disk.scp", fixtures::scp_file(tracks, options), *image);
        EXPECT_NE(out.find("\nImage contains halftracks!\n"), std::string::npos);
        // Checks tracks 1, 17, 18 and 35 and both halves of each: the whole track must hold disk,
        // the halftrack other.
        for (int track : {1, 17, 18, 35}) {
            for (int half = 0; half <= 1; half++) {
                const fixtures::TestDisk& expected = half ? other : disk;
                int t = 2 * track + half;
                const uint8_t* data = image->slot(t);
                for (int s = 0; s < sector_map[track]; s++) {
                    uint8_t record[SECTOR_RECORD_SIZE] = {};
                    ASSERT_EQ(convert_GCR_sector(data, data + image->track_length[t], record, track,
                                                 s, disk.id),
                              ERR_OK)
                        << scp_convention_text(convention) << ", halftrack " << t / 2.0
                        << " sector " << s;
                    // The sector's data starts at record offset 1 and runs SECTOR_DATA_SIZE bytes.
                    EXPECT_TRUE(std::equal(record + 1, record + 1 + SECTOR_DATA_SIZE,
                                           expected.sector(track, s).begin()))
                        << scp_convention_text(convention) << ", halftrack " << t / 2.0
                        << " sector " << s;
                }
            }
        }
    }
}

TEST_F(ScpDisk, VerboseOutputNamesTheConventionAndCrossChecksTheCycle) {
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 8);
    struct VerboseCase {
        ScpConvention convention;
        double span;             // revolution between two index pulses, in turns
        const char* track_line;  // expected cross-check line of track 1
    };
    // Track 1 holds 7692 bytes; a revolution of 1.02 turns is measured as 7846 bytes.
    const VerboseCase cases[] = {
        {ScpConvention::entry_pairs, 1.0,
         "SCP  1.0: zone 3, 300.0 rpm, revolution 7692 bytes, cycle 7692 bytes\n"},
        {ScpConvention::entry_halftracks, 1.0,
         "SCP  1.0: zone 3, 300.0 rpm, revolution 7692 bytes, cycle 7692 bytes\n"},
        {ScpConvention::entry_tracks, 1.0,
         "SCP  1.0: zone 3, 300.0 rpm, revolution 7692 bytes, cycle 7692 bytes\n"},
        {ScpConvention::entry_pairs, 1.02,
         "SCP  1.0: zone 3, 294.1 rpm, revolution 7846 bytes, cycle 7692 bytes "
         "(cycle and measured revolution differ by -154 bytes)\n"},
    };
    // Track 1 holds 7692 bytes. A span of 1.02 turns measures 7692·1.02 ≈ 7846 bytes and 300/1.02
    // ≈ 294.1 rpm, and the cycle minus the measured revolution is 7692 − 7846 = −154.
    for (const VerboseCase& c : cases) {
        set_defaults(Program::scanner);
        verbose = 1;
        fixtures::ScpOptions options;
        options.convention = c.convention;
        options.revolution_span = c.span;
        // Whole tracks only, except where the convention needs halftracks to be told.
        auto image = std::make_unique<DiskImage>();
        // The third argument is true only for the halftrack convention, which also writes
        // halftracks.
        std::string out = load(
            "disk.scp",
            fixtures::disk_to_scp(disk, options, c.convention == ScpConvention::entry_halftracks),
            *image);
        EXPECT_NE(out.find(std::string("SCP entries: ") + scp_convention_text(c.convention) + "\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(c.track_line), std::string::npos) << out;
        // The "differ by" note must appear exactly when the span is not one turn.
        EXPECT_EQ(c.span == 1.0, out.find("differ by") == std::string::npos) << out;
    }
}

// ----- both programs -----

std::string from_disk_id(const std::string& out) {
    // Everything from the disk ID line on. If that line is missing, the whole output is returned
    // behind "(no scan)", so a comparison fails and shows what was printed.
    std::string::size_type at = out.find("\ndisk id:");
    return at == std::string::npos ? "(no scan)\n" + out : out.substr(at);
}

// Searches again from one past each find, so overlapping occurrences are counted too.
int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// Writes one disk, with a single data checksum error on track 5 sector 3, into a temporary
// directory as SCP (302 rpm, 150 ns jitter, entries up to 83), G64 and D64.
class ScpProgram : public ::testing::Test {
protected:
    void SetUp() override {
        disk_ = fixtures::make_random_disk(35, 31);
        disk_.error(5, 3) = ERR_DATA_CHECKSUM;
        fixtures::ScpOptions options;
        options.jitter_ns = 150;
        options.rpm = 302;
        options.last_entry = 83;
        fixtures::write_file(dir_.file("disk.scp"), fixtures::disk_to_scp(disk_, options));
        fixtures::write_file(dir_.file("disk.g64"), fixtures::disk_to_g64(disk_));
        fixtures::write_file(dir_.file("disk.d64"), fixtures::to_d64(disk_));
    }
    fixtures::RunResult run(const char* program, const std::vector<std::string>& args) {
        // Runs a program with empty input inside the test's directory.
        return fixtures::run_program(program, args, "", dir_.path());
    }
    fixtures::TestDisk disk_;
    fixtures::TempDir dir_;
};

TEST_F(ScpProgram, GcrprobeScanEqualsTheScanOfTheG64) {
    fixtures::RunResult scp = run(GCRPROBE_PATH, {"disk.scp"});
    fixtures::RunResult g64 = run(GCRPROBE_PATH, {"disk.g64"});
    ASSERT_EQ(scp.status, 0) << scp.err;
    ASSERT_EQ(g64.status, 0) << g64.err;
    EXPECT_EQ(from_disk_id(scp.out), from_disk_id(g64.out));
    // The SCP load must print its reading line and then its SCP summary.
    EXPECT_NE(scp.out.find("\nReading SCP file...\nSCP: "), std::string::npos) << scp.out;
    EXPECT_NE(scp.out.find("\n1 disk errors detected.\n"), std::string::npos) << scp.out;
}

TEST_F(ScpProgram, GcrprobeComparesAnScpWithTheOtherFormats) {
    for (const char* other : {"disk.g64", "disk.d64"}) {
        fixtures::RunResult r = run(GCRPROBE_PATH, {"disk.scp", other});
        ASSERT_EQ(r.status, 0) << r.err;
        // The four checksums agree.
        EXPECT_EQ(count_of(r.out, "*MATCH*"), 4) << other << "\n" << r.out;
        EXPECT_EQ(count_of(r.out, "*no match*"), 0) << other << "\n" << r.out;
    }
}

TEST_F(ScpProgram, GcrmendWritesTheCaptureAsG64) {
    // The one bad data checksum is repaired (the answer is the end of input: yes).
    fixtures::RunResult r = run(GCRMEND_PATH, {"disk.scp"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("disk.scp -> disk_repaired.g64\n"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(dir_.file("disk_repaired.g64")));

    set_defaults(Program::scanner);
    // Clears the alignment settings before loading the repaired G64.
    track_alignment.fill(0);
    auto repaired = std::make_unique<DiskImage>();
    std::string path = dir_.file("disk_repaired.g64");
    // The loader must have printed something while loading the repaired file.
    ASSERT_EQ(fixtures::capture_stdout([&] {
                  ASSERT_EQ(load_image(path, *repaired, track_alignment), 1);
              }).empty(),
              false);
    // Every sector now reads as good, with the data the disk holds.
    for (int track = 1; track <= 35; track++) {
        const uint8_t* data = repaired->slot(2 * track);
        for (int s = 0; s < sector_map[track]; s++) {
            uint8_t record[SECTOR_RECORD_SIZE] = {};
            ASSERT_EQ(convert_GCR_sector(data, data + repaired->track_length[2 * track], record,
                                         track, s, disk_.id),
                      ERR_OK)
                << track << "/" << s;
            EXPECT_TRUE(std::equal(record + 1, record + 1 + SECTOR_DATA_SIZE,
                                   disk_.sector(track, s).begin()))
                << track << "/" << s;
        }
    }
    // Puts the settings back to their defaults, since this test changed the shared settings.
    set_defaults(Program::scanner);
}

TEST_F(ScpProgram, GcrprobeReadsAnScpInsideAZip) {
    fixtures::RunResult zip =
        fixtures::run_program("/usr/bin/zip", {"-q", "disk.scp.zip", "disk.scp"}, "", dir_.path());
    // The zipped input is built with the system zip program, and the test is skipped when that
    // cannot run.
    if (zip.status != 0) GTEST_SKIP() << "no zip program";
    fixtures::RunResult zipped = run(GCRPROBE_PATH, {"disk.scp.zip"});
    fixtures::RunResult plain = run(GCRPROBE_PATH, {"disk.scp"});
    ASSERT_EQ(zipped.status, 0) << zipped.err;
    EXPECT_NE(zipped.out.find("Unzipping image...\n"), std::string::npos);
    EXPECT_NE(zipped.out.find("\nReading SCP file..."), std::string::npos);
    // The zipped SCP must give the same report, from the disk ID on, as the plain one.
    EXPECT_EQ(from_disk_id(zipped.out), from_disk_id(plain.out));
}

}  // namespace
