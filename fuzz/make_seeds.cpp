// Writes the seed inputs of the fuzz harnesses, built with the test fixtures:
//   fuzz_seeds OUT_DIR [CORPUS_DIR]
// OUT_DIR/zub, zu2, g64, d64, scp get image files of that format (good disks, damaged ones,
// odd layouts, cut-off and header-only files); OUT_DIR/compare gets pairs of images
// (compare_input.h); OUT_DIR/repair gets repair inputs (options, answers and an image,
// repair_input.h), including one per D64 or G64 file of CORPUS_DIR when that directory
// is given and exists; OUT_DIR/options gets inputs of the options harness
// (options_input.h); OUT_DIR/zip gets inputs of the ZIP harness (zip_input.h). OUT_DIR
// is emptied first.
// The images are real files of their format, so the batch scan test uses them too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bit_support.h"
#include "compare_input.h"
#include "cycle_support.h"
#include "d64.h"
#include "extract.h"
#include "fixtures.h"
#include "formats_support.h"
#include "io.h"
#include "options_input.h"
#include "raw_image.h"
#include "repair_input.h"
#include "scp_support.h"
#include "sector.h"
#include "zip_input.h"
#include "zu2.h"
#include "zu2_input.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// A ZU2 needs track 18 for its disk ID; more tracks only make the seed larger.
constexpr int ZU2_SEED_TRACKS = 18;
// Sample images larger than this would not fit the harnesses' maximum input length.
constexpr std::uintmax_t MAX_SAMPLE_IMAGE = 590000;

// The error codes the sector encoder can reproduce, spread over a disk.
constexpr uint8_t ENCODABLE_ERRORS[] = {ERR_NO_SYNC,       ERR_NO_HEADER,       ERR_NO_DATA,
                                        ERR_DATA_CHECKSUM, ERR_HEADER_CHECKSUM, ERR_ID_MISMATCH};

struct Writer {
    fs::path root;
    int written = 0;

    void put(const std::string& kind, const std::string& name, const Bytes& bytes) {
        fs::path directory = root / kind;
        fs::create_directories(directory);
        fixtures::write_file((directory / name).string(), bytes);
        written++;
    }
};

int from_sector0(int) { return 0; }
int scattered(int track) { return (track * 977) % 6000; }

// A random disk whose sectors carry every reproducible error on several tracks, and a
// data and a header checksum error on the directory track (the repair asks about both).
fixtures::TestDisk damaged_disk(uint32_t seed) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, seed);
    int code = 0;
    for (int track = 3; track <= 35; track += 4) {
        for (int sector = 1; sector < 6; sector += 2) {
            disk.error(track, sector) = ENCODABLE_ERRORS[code++ % std::size(ENCODABLE_ERRORS)];
        }
    }
    disk.error(18, 2) = ERR_DATA_CHECKSUM;
    disk.error(18, 5) = ERR_HEADER_CHECKSUM;
    return disk;
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

// Noise that has neither sync marks nor a repeat: an unformatted-looking capture.
Bytes noise(uint32_t seed) {
    Bytes bytes(RAW_TRACK_SIZE);
    uint32_t state = seed;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>((state >> 16) & 0x7F);  // never 0xFF: no sync
    }
    return bytes;
}

// Whole tracks 1..count of one kind of capture each: sync-dense (the capture that
// drove the sync-based cycle search to cubic time), and periodic just below and just
// above the zone's lowest accepted revolution, where both searches work hardest.
Bytes hostile_zub(int count) {
    std::vector<fixtures::TableEntry> table;
    std::vector<Bytes> blocks;
    for (int track = 1; track <= count; track++) {
        const int zone = speed_map[track];
        const int lowest = static_cast<int>(capacity_min[zone]) - CAPACITY_MARGIN;
        table.push_back({static_cast<uint8_t>(2 * track), static_cast<uint8_t>(zone)});
        switch (track % 3) {
        case 0:
            blocks.push_back(track_builders::sync_dense_capture());
            break;
        case 1:
            blocks.push_back(
                track_builders::periodic_capture(lowest - 10, static_cast<uint32_t>(track)));
            break;
        default:
            blocks.push_back(
                track_builders::periodic_capture(lowest + 10, static_cast<uint32_t>(track)));
            break;
        }
    }
    return fixtures::zub_file(table, blocks);
}

void zub_seeds(Writer& out) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 1);
    out.put("zub", "aligned.zub", fixtures::disk_to_zub(disk, from_sector0));
    out.put("zub", "scattered.zub",
            fixtures::disk_to_zub(fixtures::make_random_disk(35, 2), scattered));
    out.put("zub", "damaged.zub", fixtures::disk_to_zub(damaged_disk(3), scattered));
    out.put("zub", "halftracks.zub", fixtures::disk_to_zub(disk, scattered, true));
    out.put("zub", "sample.zub", fixtures::sample_zub());

    fixtures::TrackLayout tight;
    tight.header_sync = 2;
    tight.header_gap = 1;
    tight.data_sync = 2;
    tight.tail_gap = 1;
    tight.length = 0;
    out.put("zub", "tight_layout.zub", fixtures::disk_to_zub(disk, scattered, false, tight));
    fixtures::TrackLayout long_tracks;
    long_tracks.header_sync = 40;
    long_tracks.tail_gap = 30;
    long_tracks.length = 7900;
    out.put("zub", "long_tracks.zub", fixtures::disk_to_zub(disk, scattered, false, long_tracks));

    // Small files: two tracks, the directory track among noise, a header, a cut block.
    Bytes track1 = fixtures::make_capture(fixtures::track_gcr(disk, 1), 100);
    Bytes track2 = fixtures::make_capture(fixtures::track_gcr(disk, 2), 5000);
    out.put("zub", "two_blocks.zub", fixtures::zub_file({{2, 3}, {4, 3}}, {track1, track2}));
    std::vector<fixtures::TableEntry> table;
    std::vector<Bytes> blocks;
    for (int track = 1; track <= 18; track++) {
        table.push_back(
            {static_cast<uint8_t>(2 * track),
             static_cast<uint8_t>(speed_map[track] | (track % 3 == 0 ? FLAG_NO_SYNC : 0))});
        blocks.push_back(track == 18 ? fixtures::make_capture(fixtures::track_gcr(disk, 18), 777)
                                     : noise(track));
    }
    out.put("zub", "noise.zub", fixtures::zub_file(table, blocks));
    out.put("zub", "header_only.zub", fixtures::zub_file({}, {}));
    out.put("zub", "cut_block.zub",
            cut(fixtures::zub_file({{2, 3}}, {track1}), RAW_HEADER_SIZE + 3000));
    const Bytes dense = track_builders::sync_dense_capture();
    out.put("zub", "sync_dense.zub",
            fixtures::zub_file({{2, 3}, {4, 3}, {36, 2}}, {dense, dense, dense}));
    out.put("zub", "hostile.zub", hostile_zub(18));
}

// The pass of a ZU2 file at ZU2_ID_PASS_OFFSET, zeros where the file ends before.
Bytes zu2_id_pass(const Bytes& file) {
    Bytes pass(RAW_TRACK_SIZE, 0);
    for (std::size_t k = 0; k < pass.size() && ZU2_ID_PASS_OFFSET + k < file.size(); k++)
        pass[k] = file[ZU2_ID_PASS_OFFSET + k];
    return pass;
}

// A ZU2 seed in the harness's layout (zu2_input.h): the header and the first
// ZU2_INPUT_TRACKS stored tracks of `file`, with `id_pass`.
void put_zu2(Writer& out, const std::string& name, const Bytes& file, const Bytes& id_pass) {
    out.put("zu2", name, fuzz::zu2_input_of_file(file, id_pass, fuzz::ZU2_INPUT_TRACKS));
}

void zu2_seeds(Writer& out) {
    std::size_t eighteen =
        RAW_HEADER_SIZE + static_cast<std::size_t>(ZU2_SEED_TRACKS) * ZU2_TRACK_SIZE;
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 4);
    const Bytes whole = cut(fixtures::disk_to_zu2(disk, scattered), eighteen);
    const Bytes disk_id_pass = zu2_id_pass(whole);
    put_zu2(out, "disk.zu2", whole, disk_id_pass);
    // Whole up to track 18: the file's own bytes hold the ID pass.
    out.put("zu2", "disk_whole.zu2", fuzz::zu2_input_of_file(whole, disk_id_pass, ZU2_SEED_TRACKS));
    // The same with zeros where track 18 was recorded: no disk ID to be found.
    Bytes no_directory = whole;
    std::fill(no_directory.end() - ZU2_TRACK_SIZE, no_directory.end(), 0);
    out.put("zu2", "no_directory.zu2",
            fuzz::zu2_input_of_file(no_directory, zu2_id_pass(no_directory), ZU2_SEED_TRACKS));

    // Passes of differing quality: pass 0 damaged, pass 1 clean, pass 2 noise, pass 3
    // rotated; one track recorded with a flag bit in its density byte.
    fixtures::TestDisk damaged = damaged_disk(5);
    std::vector<fixtures::TableEntry> table;
    std::vector<std::array<Bytes, 16>> passes;
    for (int track = 1; track <= ZU2_SEED_TRACKS; track++) {
        uint8_t density = speed_map[track];
        table.push_back({static_cast<uint8_t>(2 * track),
                         static_cast<uint8_t>(track == 7 ? density | FLAG_NO_SYNC : density)});
        std::array<Bytes, 16> blocks;
        for (Bytes& block : blocks) block = Bytes(RAW_TRACK_SIZE, 0);
        blocks[4 * density + 0] = fixtures::make_capture(fixtures::track_gcr(damaged, track), 10);
        blocks[4 * density + 1] = fixtures::make_capture(fixtures::track_gcr(disk, track), 20);
        blocks[4 * density + 2] = noise(track);
        blocks[4 * density + 3] =
            fixtures::make_capture(fixtures::track_gcr(disk, track), scattered(track));
        passes.push_back(blocks);
    }
    const Bytes with_passes = fixtures::zu2_file(table, passes);
    put_zu2(out, "passes.zu2", with_passes, zu2_id_pass(with_passes));
    out.put("zu2", "header_only.zu2", fixtures::zu2_file({}, {}));
    put_zu2(out, "one_track.zu2",
            cut(fixtures::disk_to_zu2(disk, from_sector0), RAW_HEADER_SIZE + ZU2_TRACK_SIZE),
            disk_id_pass);

    // Sync-dense and periodic passes.
    std::vector<fixtures::TableEntry> hostile_table;
    std::vector<std::array<Bytes, 16>> hostile_passes;
    for (int track = 1; track <= 3; track++) {
        const int zone = speed_map[track];
        hostile_table.push_back({static_cast<uint8_t>(2 * track), static_cast<uint8_t>(zone)});
        std::array<Bytes, 16> blocks;
        for (Bytes& block : blocks) block = track_builders::sync_dense_capture();
        blocks[4 * zone + 1] = track_builders::periodic_capture(
            static_cast<int>(capacity_min[zone]) - CAPACITY_MARGIN - 10,
            static_cast<uint32_t>(track));
        blocks[4 * zone + 2] = track_builders::periodic_capture(
            static_cast<int>(capacity_min[zone]) - CAPACITY_MARGIN + 10,
            static_cast<uint32_t>(track));
        hostile_passes.push_back(blocks);
    }
    put_zu2(out, "hostile.zu2", fixtures::zu2_file(hostile_table, hostile_passes), disk_id_pass);
}

// Stores `value` little-endian at `at`.
void put_le32(Bytes& bytes, std::size_t at, uint32_t value) {
    for (int b = 0; b < 4; b++) bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
}

void g64_seeds(Writer& out) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 6);
    out.put("g64", "disk.g64", fixtures::disk_to_g64(disk));
    out.put("g64", "damaged.g64", fixtures::disk_to_g64(damaged_disk(7)));
    // Tracks whose bits are out of step with the bytes, as other tools store them: the
    // reader re-frames them on their sync marks.
    out.put("g64", "unframed.g64", fixtures::disk_to_turned_g64(disk, [](int track) {
                return 8 * static_cast<size_t>(track) * 97 + 1 + track % 7;
            }));

    std::vector<fixtures::G64Entry> halftracks(84);
    for (int i = 0; i < 84; i++) {
        int track = (i + 2) / 2;
        if (track > 35) continue;
        halftracks[i] = {true, fixtures::track_gcr(disk, track), speed_map[track]};
    }
    out.put("g64", "halftracks.g64", fixtures::g64_file(halftracks));

    // Tracks 1 to 5 and the directory track only, in a table of 36 entries.
    std::vector<fixtures::G64Entry> few(36);
    for (int track : {1, 2, 3, 4, 5, 18})
        few[2 * track - 2] = {true, fixtures::track_gcr(disk, track), speed_map[track]};
    Bytes small = fixtures::g64_file(few);
    out.put("g64", "few_tracks.g64", small);

    // Per-byte speed pointers and a small maximum track size that every track fits.
    std::vector<fixtures::G64Entry> speeds = few;
    speeds[0].speed = 0x1234;
    speeds[2].speed = 4;
    out.put("g64", "speed_pointers.g64", fixtures::g64_file(speeds, 7700));
    // A track whose length field exceeds the maximum track size.
    std::vector<fixtures::G64Entry> long_track = few;
    long_track[2].data.resize(8100, 0x55);
    out.put("g64", "long_track.g64", fixtures::g64_file(long_track));

    // Offsets into the header (whose maximum-size field then reads as a length), past
    // the end of the file, and two entries sharing one block.
    Bytes pointers = small;
    const std::size_t offsets = 12;
    put_le32(pointers, offsets + 4 * 0, 10);
    put_le32(pointers, offsets + 4 * 2, 0x7FFFFFF0);
    uint32_t shared = pointers[offsets + 4 * 8] | (pointers[offsets + 4 * 8 + 1] << 8) |
                      (pointers[offsets + 4 * 8 + 2] << 16) |
                      (static_cast<uint32_t>(pointers[offsets + 4 * 8 + 3]) << 24);
    put_le32(pointers, offsets + 4 * 6, shared);
    out.put("g64", "wild_offsets.g64", pointers);
    out.put("g64", "cut.g64", cut(small, 5000));
    out.put("g64", "header_only.g64", fixtures::g64_file({}));
}

void d64_seeds(Writer& out) {
    out.put("d64", "plain35.d64", fixtures::to_d64(fixtures::make_random_disk(35, 8)));
    out.put("d64", "errors35.d64", fixtures::to_d64(damaged_disk(9), true));
    out.put("d64", "plain40.d64", fixtures::to_d64(fixtures::make_random_disk(40, 10)));
    fixtures::TestDisk forty = fixtures::make_random_disk(40, 11);
    forty.error(38, 4) = ERR_DATA_CHECKSUM;
    forty.error(18, 0) = ERR_HEADER_CHECKSUM;
    out.put("d64", "errors40.d64", fixtures::to_d64(forty, true));
    out.put("d64", "sample.d64", fixtures::to_d64(fixtures::make_sample_disk()));
}

// Index of a sample image's format among the harness formats (ZUB, ZU2, G64, D64):
// only D64 and G64 files are taken from the samples, and none too large for a harness.
constexpr int ZUB = 0, ZU2 = 1, G64 = 2, D64 = 3, SCP = 4;
int format_of(const fs::path& path) {
    std::error_code error;
    if (fs::file_size(path, error) > MAX_SAMPLE_IMAGE || error) return -1;
    if (path.extension() == ".g64") return G64;
    if (path.extension() == ".d64") return D64;
    return -1;
}

// The SCP seeds that the option and repair seeds wrap.
struct ScpSeeds {
    Bytes plain;         // two tracks, entries 2 x (track - 1)
    Bytes halftracks;    // consecutive entries are halftracks
    Bytes whole_tracks;  // consecutive entries are tracks, with a faulty index
    Bytes outside;       // the plain capture with one more entry past halftrack 42.5
};

// SCP captures small enough for the harness: a few tracks (the directory track among
// them) in each entry convention, with the quirks of real files, and broken ones.
ScpSeeds scp_seeds(Writer& out) {
    fixtures::TestDisk disk = damaged_disk(9);
    std::vector<fixtures::ScpTrackPlan> tracks;
    for (int track : {17, 18})
        tracks.push_back({2 * track, fixtures::track_gcr(disk, track), speed_map[track]});
    fixtures::ScpOptions options;
    options.revolutions = 2;
    options.jitter_ns = 100;
    ScpSeeds seeds;
    const Bytes& plain = seeds.plain = fixtures::scp_file(tracks, options);
    out.put("scp", "two_tracks.scp", plain);
    // Sparse flux: quick to scan, and never formatted.
    const Bytes sparse = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
    // One more track in a table entry past every halftrack of a disk (entry 160 would be
    // track 81).
    std::vector<fixtures::ScpTrackPlan> with_outside = tracks;
    with_outside.push_back({2 * 81, sparse, 0});
    seeds.outside = fixtures::scp_file(with_outside, options);
    out.put("scp", "entry_outside.scp", seeds.outside);

    fixtures::ScpOptions quirks = options;
    quirks.index_cued = false;
    quirks.resolution = 1;
    quirks.table_entries = 40;
    quirks.trailing_empty_revolution = true;
    quirks.dummy_revolution = true;
    quirks.wrong_checksum = true;
    quirks.rpm = 304;
    out.put("scp", "quirks.scp", fixtures::scp_file(tracks, quirks));

    std::vector<fixtures::ScpTrackPlan> halves = {{35, fixtures::track_gcr(disk, 17), 3},
                                                  {36, fixtures::track_gcr(disk, 18), 2}};
    fixtures::ScpOptions consecutive = options;
    consecutive.convention = ScpConvention::entry_halftracks;
    consecutive.revolutions = 1;
    seeds.halftracks = fixtures::scp_file(halves, consecutive);
    out.put("scp", "halftracks.scp", seeds.halftracks);
    fixtures::ScpOptions whole = options;
    whole.convention = ScpConvention::entry_tracks;
    whole.revolution_span = 1.01;
    seeds.whole_tracks = fixtures::scp_file(tracks, whole);
    out.put("scp", "whole_tracks.scp", seeds.whole_tracks);

    // Short revolutions of sparse flux over many entries (unformatted, so quick to
    // scan), an off-zone track, a cut file, a header.
    std::vector<fixtures::ScpTrackPlan> small;
    for (int t = 2; t <= 84; t++) small.push_back({t, sparse, t % 4});
    out.put("scp", "many_entries.scp", fixtures::scp_file(small, options));
    out.put("scp", "off_zone.scp",
            fixtures::scp_file({{36, fixtures::track_gcr(disk, 18), 0}}, options));
    out.put("scp", "cut.scp", cut(plain, plain.size() / 2));
    out.put("scp", "header_only.scp", cut(plain, 0x2B0));
    // The file ends one byte into the last track block, whose table entry still fits.
    const std::size_t last_block =
        read_le32(plain.data() + SCP_TABLE_OFFSET +
                  sizeof(uint32_t) * fixtures::scp_entry_of(options.convention, 2 * 18));
    out.put("scp", "cut_in_block.scp", cut(plain, last_block + 1));
    return seeds;
}

void compare_seeds(Writer& out, const fs::path& corpus) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 16);
    fixtures::TestDisk damaged = damaged_disk(16);
    Bytes aligned = fixtures::disk_to_zub(disk, from_sector0);
    out.put("compare", "zub_rotations.bin",
            fuzz::join_compare_input(ZUB, aligned, ZUB, fixtures::disk_to_zub(disk, scattered)));
    Bytes damaged_pair =
        fuzz::join_compare_input(ZUB, aligned, ZUB, fixtures::disk_to_zub(damaged, from_sector0));
    out.put("compare", "zub_damaged.bin", damaged_pair);
    damaged_pair[0] |= fuzz::COMPARE_VERBOSE | fuzz::COMPARE_MAP;
    out.put("compare", "zub_damaged_verbose_map.bin", damaged_pair);
    out.put("compare", "g64_d64.bin",
            fuzz::join_compare_input(G64, fixtures::disk_to_g64(damaged), D64,
                                     fixtures::to_d64(damaged, true)));
    out.put(
        "compare", "d64_other_disk.bin",
        fuzz::join_compare_input(D64, fixtures::to_d64(disk), D64,
                                 fixtures::to_d64(fixtures::make_random_disk(35, 17, 'X', 'Y'))));
    Bytes two = fixtures::zub_file({{2, 3}, {4, 3}},
                                   {fixtures::make_capture(fixtures::track_gcr(disk, 1), 9),
                                    fixtures::make_capture(fixtures::track_gcr(disk, 2), 99)});
    out.put("compare", "small.bin",
            fuzz::join_compare_input(ZUB, two, ZU2, fixtures::zu2_file({}, {})));

    std::error_code error;
    if (corpus.empty() || !fs::is_directory(corpus, error)) return;
    // Each sample image against the next one in name order, so that images of one disk
    // in two formats (which share a name) meet.
    std::vector<fs::path> images;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus, error)) {
        if (format_of(entry.path()) >= 0) images.push_back(entry.path());
    }
    std::sort(images.begin(), images.end());
    for (std::size_t i = 0; i + 1 < images.size(); i++) {
        const fs::path& a = images[i];
        const fs::path& b = images[i + 1];
        out.put("compare", "corpus_" + a.filename().string() + "_" + b.filename().string() + ".bin",
                fuzz::join_compare_input(format_of(a), fixtures::read_file(a.string()),
                                         format_of(b), fixtures::read_file(b.string())));
    }
}

void repair_seeds(Writer& out, const fs::path& corpus, const Bytes& scp) {
    using fuzz::RepairChoices;
    Bytes damaged_d64 = fixtures::to_d64(damaged_disk(12), true);
    out.put("repair", "d64_answers.bin",
            fuzz::join_repair_input({D64}, "y\nn\n\nN\nyes\n", damaged_d64));
    const uint8_t every_switch = fuzz::SWITCH_HALFTRACKS | fuzz::SWITCH_REAL_RPM |
                                 fuzz::SWITCH_REDUCE_GAPS | fuzz::SWITCH_REDUCE_BAD_GCR;
    const uint8_t level2_ff_huge_gap =
        2 | fuzz::LEVEL_FILL_FF | (fuzz::GAP_HUGE << fuzz::GAP_SHIFT);
    out.put(
        "repair", "d64_options.bin",
        fuzz::join_repair_input({D64, every_switch, level2_ff_huge_gap, 1, 60}, "", damaged_d64));
    // Alignment choices: 5 is -aa, 1 is -a0.
    out.put("repair", "zub_halftracks.bin",
            fuzz::join_repair_input(
                {ZUB, fuzz::SWITCH_HALFTRACKS | (5 << fuzz::ALIGNMENT_SHIFT), 1, 0, 0}, "n\nn\ny\n",
                fixtures::disk_to_zub(damaged_disk(13), scattered, true)));
    const uint8_t ignore_min_negative_gap =
        fuzz::LEVEL_IGNORE_MIN_CAPACITY | (fuzz::GAP_NEGATIVE << fuzz::GAP_SHIFT);
    out.put(
        "repair", "zub_sector0.bin",
        fuzz::join_repair_input({ZUB, fuzz::SWITCH_NO_SYNC_REDUCTION | (1 << fuzz::ALIGNMENT_SHIFT),
                                 ignore_min_negative_gap, 0, 0},
                                "\n\n\n", fixtures::disk_to_zub(damaged_disk(14), from_sector0)));
    out.put(
        "repair", "g64.bin",
        fuzz::join_repair_input({G64, fuzz::SWITCH_REAL_RPM | fuzz::SWITCH_REDUCE_GAPS, 3, 0, 0},
                                "y", fixtures::disk_to_g64(damaged_disk(15))));
    out.put("repair", "tiny.bin", fuzz::join_repair_input({ZU2}, "n", fixtures::zu2_file({}, {})));
    out.put("repair", "scp.bin", fuzz::join_repair_input({SCP}, "y\n", scp));

    std::error_code error;
    if (corpus.empty() || !fs::is_directory(corpus, error)) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus, error)) {
        int format = format_of(entry.path());
        if (format < 0) continue;
        RepairChoices choices;
        choices.format = format;
        out.put(
            "repair", "corpus_" + entry.path().filename().string() + ".bin",
            fuzz::join_repair_input(choices, "y\nn\n", fixtures::read_file(entry.path().string())));
    }
}

// Inputs of the options harness: the switches byte, then a repair layout. Verbose
// scans of flux captures (whose entry convention and cross-check only a verbose run
// prints), and a verbose comparison of a damaged ZUB with itself that also writes and
// reads back the three writable formats.
void options_seeds(Writer& out, const ScpSeeds& scp) {
    const std::pair<const char*, const Bytes*> verbose_scans[] = {
        {"verbose_scp.bin", &scp.plain},
        {"verbose_scp_halftracks.bin", &scp.halftracks},
        {"verbose_scp_whole_tracks.bin", &scp.whole_tracks},
        {"verbose_scp_entry_outside.bin", &scp.outside}};
    for (const auto& [name, capture] : verbose_scans) {
        Bytes input = fuzz::join_repair_input({SCP}, "", *capture);
        input.insert(input.begin(), fuzz::EXTRA_VERBOSE);
        out.put("options", name, input);
    }
    Bytes compare_zub =
        fuzz::join_repair_input({ZUB}, "", fixtures::disk_to_zub(damaged_disk(16), scattered));
    compare_zub.insert(compare_zub.begin(),
                       fuzz::EXTRA_VERBOSE | fuzz::EXTRA_COMPARE | fuzz::EXTRA_ROUND_TRIP);
    out.put("options", "verbose_compare_round_trip_zub.bin", compare_zub);
}

// Inputs of the ZIP harness: a D64 image as the member, and a member one byte larger
// than the largest D64 whose entry declares a size below that, so that only the limit
// put on what unzip writes stops it.
void zip_seeds(Writer& out) {
    constexpr int ZIP_D64 = 0;
    static_assert(std::string_view(fuzz::ZIP_EXTENSIONS[ZIP_D64]) == "d64");
    out.put("zip", "d64.bin",
            fuzz::zip_seed(ZIP_D64, fixtures::to_d64(fixtures::make_random_disk(35, 17))));
    const Bytes oversized(static_cast<std::size_t>(d64_largest_image()) + 1, 0);
    out.put("zip", "d64_understated_oversized.bin", fuzz::zip_understated_seed(ZIP_D64, oversized));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR [CORPUS_DIR]\n");
        return 2;
    }
    Writer out{argv[1]};
    std::error_code error;
    fs::remove_all(out.root, error);
    fs::create_directories(out.root, error);
    if (error) {
        std::fprintf(stderr, "fuzz_seeds: cannot create %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    try {
        zub_seeds(out);
        zu2_seeds(out);
        g64_seeds(out);
        d64_seeds(out);
        const ScpSeeds scp = scp_seeds(out);
        options_seeds(out, scp);
        zip_seeds(out);
        fs::path corpus = argc == 3 ? fs::path(argv[2]) : fs::path();
        compare_seeds(out, corpus);
        repair_seeds(out, corpus, scp.plain);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    std::printf("fuzz_seeds: %d seeds written to %s\n", out.written, argv[1]);
    return 0;
}
