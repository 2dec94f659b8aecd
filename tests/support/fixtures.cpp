/*
 * Builds test disks and every image form the tests feed the program, and runs code or the program
 * with its output captured. A TestDisk keeps its sectors in track order with one error code each;
 * make_random_disk and make_sample_disk fill it, encode_sector and track_gcr turn it into GCR
 * revolutions, and make_capture cuts those into fixed-size captures that disk_to_zub and
 * disk_to_zu2 wrap in raw image headers, while disk_to_g64 stores the revolutions themselves.
 * load_revolutions puts the same revolutions straight into a DiskImage. The capture helpers and
 * run_program collect standard output and error, in process or from a child process.
 */
#include "fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "g64.h"
#include "gcr_code.h"
#include "raw_image.h"

namespace fixtures {

// Xorshift step with shifts 13, 17 and 5: it updates state in place and returns it; a zero state
// stays zero forever.
uint32_t next_random(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

uint8_t xor_of(const uint8_t* bytes, int count) {
    uint8_t x = 0;
    for (int i = 0; i < count; i++) x ^= bytes[i];
    return x;
}

uint8_t xor_of(const SectorData& data) {
    return xor_of(data.data(), static_cast<int>(data.size()));
}

// Every sector of the sample disk starts as this pattern before the files are stored over some of
// them.
SectorData formatted_sector() {
    SectorData data;
    data.fill(0x01);
    data[0] = 0x4B;
    return data;
}

namespace {

void append(Bytes& out, size_t count, uint8_t value) { out.insert(out.end(), count, value); }

void append(Bytes& out, const uint8_t* bytes, size_t count) {
    out.insert(out.end(), bytes, bytes + count);
}

void put_name(uint8_t* field, const std::string& name) {
    // Names are padded with 0xA0 to 16 bytes and cut at 16; the name's own bytes are copied
    // unchanged.
    std::memset(field, 0xA0, 16);
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 16));
}

// The BAM: directory link, DOS version, free-sector bitmaps of tracks 1-35, disk name
// and the ID at 0xA2/0xA3.
SectorData make_bam(const TestDisk& disk, const std::vector<bool>& used, const std::string& name) {
    // Zero-initialized, so the bitmap bits of used sectors and every byte not set below start
    // clear.
    SectorData bam{};
    bam[0] = 18;
    bam[1] = 1;
    bam[2] = 0x41;
    for (int track = 1; track <= 35; track++) {
        // Each track owns four bytes from offset 4*track: its free count, then a bitmap with bit
        // s%8 of byte 1 + s/8 set for each free sector s; track 1 starts at 4, track 35 at 140.
        uint8_t* entry = &bam[4 * track];
        int free_count = 0;
        for (int s = 0; s < sector_map[track]; s++) {
            if (used[TestDisk::sector_index(track, s)]) continue;
            free_count++;
            entry[1 + s / 8] |= static_cast<uint8_t>(1 << (s % 8));
        }
        entry[0] = static_cast<uint8_t>(free_count);
    }
    put_name(&bam[0x90], name);
    bam[0xA0] = 0xA0;
    bam[0xA1] = 0xA0;
    bam[0xA2] = disk.id[0];
    bam[0xA3] = disk.id[1];
    bam[0xA4] = 0xA0;
    bam[0xA5] = '2';
    bam[0xA6] = 'A';
    for (int i = 0xA7; i <= 0xAA; i++) bam[i] = 0xA0;
    return bam;
}

struct FileSpec {
    std::string name;
    uint8_t type;  // 0x82 PRG, 0x81 SEQ
    Bytes content;
    std::vector<std::pair<int, int>> chain;  // track, sector of each block
};

// Stores a file's blocks with their links: each block holds the next track and sector,
// the last one 0 and the index of its last used byte.
void store_file(TestDisk& disk, const FileSpec& file, std::vector<bool>& used) {
    size_t offset = 0;
    for (size_t b = 0; b < file.chain.size(); b++) {
        auto [track, sector] = file.chain[b];
        SectorData& data = disk.sector(track, sector);
        data.fill(0);
        // Each block carries up to 254 content bytes after its two link bytes; a 700-byte file in
        // three blocks takes 254, 254 and 192.
        size_t count = std::min<size_t>(254, file.content.size() - offset);
        std::memcpy(&data[2], file.content.data() + offset, count);
        offset += count;
        if (b + 1 < file.chain.size()) {
            data[0] = static_cast<uint8_t>(file.chain[b + 1].first);
            data[1] = static_cast<uint8_t>(file.chain[b + 1].second);
        } else {
            data[0] = 0;
            // The last block's second byte is count + 1: 192 bytes fill offsets 2..193, so 193 is
            // stored.
            data[1] = static_cast<uint8_t>(count + 1);
        }
        used[TestDisk::sector_index(track, sector)] = true;
    }
}

Bytes basic_program() {
    // 10 PRINT"HELLO, WORLD" / 20 GOTO 10, loaded at 0x0801.
    Bytes out = {0x01, 0x08};
    const std::vector<Bytes> lines = {
        {0x0A, 0x00, 0x99, 0x22, 'H', 'E', 'L', 'L', 'O', ',', ' ', 'W', 'O', 'R', 'L', 'D', 0x22},
        {0x14, 0x00, 0x89, ' ', '1', '0'}};
    uint16_t address = 0x0801;
    for (const Bytes& line : lines) {
        // Each line is preceded by the address just past it: the current address plus the two link
        // bytes, the line bytes and the terminating zero; the first line (17 bytes) links to
        // 0x0801 + 20 = 0x0815.
        address = static_cast<uint16_t>(address + 2 + line.size() + 1);
        out.push_back(static_cast<uint8_t>(address));
        out.push_back(static_cast<uint8_t>(address >> 8));
        out.insert(out.end(), line.begin(), line.end());
        out.push_back(0);
    }
    // These two zero bytes sit at the address the last line links to, ending the chain.
    out.push_back(0);
    out.push_back(0);
    return out;
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A failed or zero-length write ends the loop quietly; it is called only in the child
        // after a failed exec, through the raw descriptor.
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Unlike read_file, a file that cannot be opened yields an empty string instead of throwing.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int total_sectors(int tracks) {
    int count = 0;
    for (int t = 1; t <= tracks; t++) count += sector_map[t];
    return count;
}

int TestDisk::sector_index(int track, int sector) {
    int index = 0;
    for (int t = 1; t < track; t++) index += sector_map[t];
    return index + sector;
}

TestDisk make_random_disk(int tracks, uint32_t seed, char first_id, char second_id) {
    TestDisk disk;
    disk.tracks = tracks;
    disk.id[0] = static_cast<uint8_t>(first_id);
    disk.id[1] = static_cast<uint8_t>(second_id);
    int count = total_sectors(tracks);
    disk.sectors.resize(count);
    disk.errors.assign(count, ERR_OK);
    // Multiplying by an odd constant and adding 1 maps distinct seeds to distinct starting states;
    // each data byte takes bits 11 to 18 of one step.
    uint32_t state = seed * 2654435761u + 1;
    for (SectorData& data : disk.sectors) {
        for (uint8_t& b : data) b = static_cast<uint8_t>(next_random(state) >> 11);
    }
    // Every sector counts as used, so each track's BAM entry shows zero free sectors and an empty
    // bitmap.
    std::vector<bool> used(count, true);
    disk.sector(18, 0) = make_bam(disk, used, "RANDOM DISK");
    SectorData& dir = disk.sector(18, 1);
    // The directory sector links to nothing (track 0, then 0xFF); its other bytes keep their
    // random values.
    dir[0] = 0;
    dir[1] = 0xFF;
    return disk;
}

TestDisk make_sample_disk() {
    TestDisk disk;
    disk.tracks = 35;
    disk.id[0] = 'S';
    disk.id[1] = 'D';
    int count = total_sectors(35);
    disk.sectors.resize(count);
    disk.errors.assign(count, ERR_OK);
    for (SectorData& data : disk.sectors) data = formatted_sector();
    std::vector<bool> used(count, false);

    Bytes readme;
    const std::string text =
        "THIS DISK WAS MADE BY THE TEST FIXTURES.\r"
        "IT HOLDS A BASIC PROGRAM, THIS TEXT AND A DATA FILE.\r";
    for (int i = 0; i < 6; i++) readme.insert(readme.end(), text.begin(), text.end());
    Bytes data_file(700);
    uint32_t state = 12345;
    for (uint8_t& b : data_file) b = static_cast<uint8_t>(next_random(state) >> 7);

    const std::vector<FileSpec> files = {
        {"HELLO", 0x82, basic_program(), {{17, 0}}},
        {"README", 0x81, readme, {{17, 10}, {17, 20}}},
        {"DATA", 0x82, data_file, {{19, 0}, {19, 10}, {19, 1}}},
    };
    SectorData directory{};
    directory[0] = 0;
    directory[1] = 0xFF;
    for (size_t i = 0; i < files.size(); i++) {
        store_file(disk, files[i], used);
        // Each directory entry takes 32 bytes: the file type at 2, the first block's track and
        // sector at 3 and 4, the 0xA0-padded name at 5 and the block count at 30.
        uint8_t* entry = &directory[32 * i];
        entry[2] = files[i].type;
        entry[3] = static_cast<uint8_t>(files[i].chain[0].first);
        entry[4] = static_cast<uint8_t>(files[i].chain[0].second);
        put_name(entry + 5, files[i].name);
        entry[30] = static_cast<uint8_t>(files[i].chain.size());
    }
    disk.sector(18, 1) = directory;
    // The BAM and directory sectors are marked used before make_bam runs last, since the bitmap is
    // built from the final used list.
    used[TestDisk::sector_index(18, 0)] = true;
    used[TestDisk::sector_index(18, 1)] = true;
    disk.sector(18, 0) = make_bam(disk, used, "SAMPLE DISK");
    return disk;
}

Bytes encode_sector(const uint8_t* data, int track, int sector, const uint8_t* id, uint8_t error,
                    const TrackLayout& layout) {
    uint8_t encoded[ENCODED_SECTOR_SIZE];
    convert_sector_to_GCR(data, encoded, track, sector, id, error);
    Bytes out;
    // A sync run is written as SYNC_BYTE only where the encoder put a sync at that place,
    // otherwise as GAP_BYTE; the layout sets each run's length either way.
    append(out, layout.header_sync, encoded[0] == SYNC_BYTE ? SYNC_BYTE : GAP_BYTE);
    append(out, encoded + HEADER_GCR_OFFSET, HEADER_GCR_BYTES);
    append(out, layout.header_gap, GAP_BYTE);
    append(out, layout.data_sync, encoded[DATA_SYNC_OFFSET] == SYNC_BYTE ? SYNC_BYTE : GAP_BYTE);
    append(out, encoded + DATA_GCR_OFFSET, DATA_GCR_BYTES);
    append(out, layout.tail_gap, GAP_BYTE);
    return out;
}

Bytes track_gcr(const TestDisk& disk, int track, const TrackLayout& layout) {
    if (track < 1 || track > disk.tracks) return {};
    Bytes out;
    for (int s = 0; s < sector_map[track]; s++) {
        Bytes sector = encode_sector(disk.sector(track, s).data(), track, s, disk.id,
                                     disk.error(track, s), layout);
        out.insert(out.end(), sector.begin(), sector.end());
    }
    // A negative layout.length takes the nominal capacity of the track's speed zone; zero keeps
    // the bare sector bytes; a positive length pads with GAP_BYTE or cuts the track to that size.
    int length =
        layout.length < 0 ? static_cast<int>(NOMINAL_CAPACITY[speed_map[track]]) : layout.length;
    if (length > 0) out.resize(length, GAP_BYTE);
    return out;
}

Bytes cut_block_short(const Bytes& track, int sector, bool data_block, int keep,
                      const TrackLayout& layout) {
    // Every sector is taken to have the same layout, so sector k's block starts at k*span plus its
    // offset inside the sector; the bytes after the kept part up to the sector's end are dropped,
    // the next sector follows directly, and GAP_BYTE at the end restores the original size.
    const int header_at = layout.header_sync;
    const int data_at = header_at + HEADER_GCR_BYTES + layout.header_gap + layout.data_sync;
    const int span = data_at + DATA_GCR_BYTES + layout.tail_gap;
    const size_t cut_from =
        static_cast<size_t>(sector * span + (data_block ? data_at : header_at) + keep);
    const size_t cut_to = std::min(track.size(), static_cast<size_t>((sector + 1) * span));
    // Both cut points are clamped to the track size, so a sector past the end leaves the track
    // unchanged.
    Bytes out(track.begin(), track.begin() + static_cast<long>(std::min(cut_from, track.size())));
    out.insert(out.end(), track.begin() + static_cast<long>(cut_to), track.end());
    out.resize(track.size(), GAP_BYTE);
    return out;
}

Bytes make_capture(const Bytes& revolution, int start, int size) {
    Bytes out(size, 0);
    if (revolution.empty()) return out;
    size_t n = revolution.size();
    // The start is reduced into 0..n-1 even when negative: start -3 on a 100-byte revolution
    // begins at byte 97.
    size_t from = static_cast<size_t>(((start % static_cast<int>(n)) + n) % n);
    // The revolution repeats as often as the size needs, so a capture longer than one turn holds
    // it several times over.
    for (int i = 0; i < size; i++) out[i] = revolution[(from + i) % n];
    return out;
}

Bytes to_d64(const TestDisk& disk, bool with_errors) {
    Bytes out;
    for (const SectorData& data : disk.sectors) append(out, data.data(), data.size());
    if (with_errors) out.insert(out.end(), disk.errors.begin(), disk.errors.end());
    return out;
}

namespace {

// The 256-byte header both raw images start with: the magic, a 3, the halftrack flag
// and the track table (room for 120 entries).
Bytes raw_header(const std::vector<TableEntry>& table, bool halftrack_flag) {
    Bytes out(RAW_HEADER_SIZE, 0);
    std::memcpy(out.data(), "TZUB-1541-RAW", RAW_MAGIC_SIZE);
    out[RAW_MAGIC_SIZE] = 3;
    out[RAW_HALFTRACK_FLAG] = halftrack_flag ? 1 : 0;
    // Entries beyond 120 are dropped; each takes two bytes, the halftrack number then its density.
    for (size_t i = 0; i < table.size() && i < 120; i++) {
        out[RAW_TABLE_OFFSET + 2 * i] = table[i].halftrack;
        out[RAW_TABLE_OFFSET + 2 * i + 1] = table[i].density;
    }
    return out;
}

// A block of a raw image: the bytes padded with zeros or cut to one slot.
void append_block(Bytes& out, const Bytes& block) {
    const size_t kept = std::min(block.size(), static_cast<size_t>(RAW_TRACK_SIZE));
    append(out, block.data(), kept);
    append(out, RAW_TRACK_SIZE - kept, 0);
}

}  // namespace

Bytes zub_file(const std::vector<TableEntry>& table, const std::vector<Bytes>& blocks,
               bool halftrack_flag) {
    Bytes out = raw_header(table, halftrack_flag);
    for (const Bytes& block : blocks) append_block(out, block);
    return out;
}

Bytes disk_to_zub(const TestDisk& disk, const std::function<int(int)>& start_of, bool halftracks,
                  const TrackLayout& layout) {
    std::vector<TableEntry> table;
    std::vector<Bytes> blocks;
    // Halftrack numbers start at 2 for track 1; with halftracks every number is listed, the odd
    // ones carrying the whole track below them (t/2), up to 2*tracks+1.
    int last = halftracks ? 2 * disk.tracks + 1 : 2 * disk.tracks;
    for (int t = 2; t <= last; t += halftracks ? 1 : 2) {
        int track = t / 2;
        table.push_back({static_cast<uint8_t>(t), speed_map[track]});
        blocks.push_back(make_capture(track_gcr(disk, track, layout), start_of(track)));
    }
    return zub_file(table, blocks, halftracks);
}

Bytes zu2_file(const std::vector<TableEntry>& table,
               const std::vector<std::array<Bytes, 16>>& passes) {
    Bytes out = raw_header(table, false);
    for (const auto& track : passes) {
        for (const Bytes& block : track) append_block(out, block);
    }
    return out;
}

Bytes disk_to_zu2(const TestDisk& disk, const std::function<int(int)>& start_of) {
    std::vector<TableEntry> table;
    std::vector<std::array<Bytes, 16>> passes;
    for (int track = 1; track <= disk.tracks; track++) {
        uint8_t density = speed_map[track];
        table.push_back({static_cast<uint8_t>(2 * track), density});
        std::array<Bytes, 16> blocks;
        Bytes revolution = track_gcr(disk, track);
        // Sixteen blocks per track, four per density: only the track's own density gets captures,
        // each pass starting 37 bytes after the one before; the other densities get zero slots.
        for (int d = 0; d < 4; d++) {
            for (int p = 0; p < 4; p++) {
                blocks[4 * d + p] = d == density
                                        ? make_capture(revolution, start_of(track) + 37 * p)
                                        : Bytes(RAW_TRACK_SIZE, 0);
            }
        }
        passes.push_back(blocks);
    }
    return zu2_file(table, passes);
}

Bytes g64_file(const std::vector<G64Entry>& entries, uint16_t max_track_size, uint8_t fill) {
    size_t count = entries.size();
    // The header is followed by one four-byte offset and one four-byte speed per entry, both
    // little-endian; track data is appended after them in entry order.
    Bytes out(G64_HEADER_SIZE + 8 * count, 0);
    std::memcpy(out.data(), "GCR-1541", G64_SIGNATURE_SIZE);
    out[G64_VERSION_OFFSET] = 0;
    out[G64_COUNT_OFFSET] = static_cast<uint8_t>(count);
    out[G64_MAX_SIZE_OFFSET] = static_cast<uint8_t>(max_track_size);
    out[G64_MAX_SIZE_OFFSET + 1] = static_cast<uint8_t>(max_track_size >> 8);
    for (size_t i = 0; i < count; i++) {
        const G64Entry& entry = entries[i];
        uint8_t* speed = &out[G64_HEADER_SIZE + 4 * count + 4 * i];
        for (int b = 0; b < 4; b++) speed[b] = static_cast<uint8_t>(entry.speed >> (8 * b));
        // An absent entry keeps a zero offset but still gets its speed.
        if (!entry.present) continue;
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint8_t* field = &out[G64_HEADER_SIZE + 4 * i];
        for (int b = 0; b < 4; b++) field[b] = static_cast<uint8_t>(offset >> (8 * b));
        // Each track block is a two-byte length of the whole data, then at most max_track_size
        // bytes padded with fill to exactly that size, so longer data is stored cut while its
        // length field still gives the full size.
        uint16_t length = static_cast<uint16_t>(entry.data.size());
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        size_t stored = std::min<size_t>(entry.data.size(), max_track_size);
        out.insert(out.end(), entry.data.begin(), entry.data.begin() + stored);
        append(out, max_track_size - stored, fill);
    }
    return out;
}

Bytes disk_to_g64(const TestDisk& disk, const TrackLayout& layout) {
    std::vector<G64Entry> entries(G64_ENTRIES);
    for (int track = 1; track <= disk.tracks; track++) {
        // Whole track T goes to entry 2T-2, leaving the odd entries absent.
        G64Entry& entry = entries[2 * track - 2];
        entry.present = true;
        entry.data = track_gcr(disk, track, layout);
        entry.speed = speed_map[track];
    }
    return g64_file(entries);
}

void load_revolutions(DiskImage& image, const TestDisk& disk, const TrackLayout& layout) {
    for (int track = 1; track <= disk.tracks; track++) {
        Bytes revolution = track_gcr(disk, track, layout);
        int t = 2 * track;
        // The slot is cleared first so no bytes of an earlier load remain past the new
        // revolution's length.
        std::memset(image.slot(t), 0, RAW_TRACK_SIZE);
        std::memcpy(image.slot(t), revolution.data(), revolution.size());
        image.track_length[t] = static_cast<int>(revolution.size());
        image.track_density[t] = speed_map[track];
    }
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gcrtest.XXXXXX").string();
    // mkdtemp rewrites the X characters in place, so it needs a writable, null-terminated copy of
    // the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {
// The one capture: flush what `stream` already holds, divert it, run, collect.
std::string capture(FILE* stream, void (*start)(), std::string (*collect)(),
                    const std::function<void()>& action) {
    // Flushing before diverting keeps earlier buffered text out of the capture; flushing after
    // puts the action's own buffered text into it.
    fflush(stream);
    start();
    action();
    fflush(stream);
    return collect();
}
}  // namespace

std::string capture_stdout(const std::function<void()>& action) {
    return capture(stdout, testing::internal::CaptureStdout, testing::internal::GetCapturedStdout,
                   action);
}

std::string capture_stderr(const std::function<void()>& action) {
    return capture(stderr, testing::internal::CaptureStderr, testing::internal::GetCapturedStderr,
                   action);
}

int run_captured(const std::function<int()>& action, std::string* out, std::string* err) {
    int status = 0;
    std::string errors;
    // Standard error is captured inside the standard output capture, so both streams of one action
    // are collected in a single run.
    std::string printed =
        capture_stdout([&] { errors = capture_stderr([&] { status = action(); }); });
    if (out != nullptr) *out = printed;
    if (err != nullptr) *err = errors;
    return status;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::string& cwd) {
    // Input and both outputs go through files in a temporary directory that is removed on return,
    // so the child never blocks on a full pipe.
    TempDir io;
    std::string in_path = io.file("stdin"), out_path = io.file("stdout"),
                err_path = io.file("stderr");
    {
        std::ofstream in(in_path, std::ios::binary);
        in << input;
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child leaves only through _exit, so the parent's buffered streams and exit handlers are
    // not run a second time; code 127 marks a failure to open, change directory or exec.
    if (pid == 0) {
        int in = open(in_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        write_all(2, "exec failed: " + program + "\n");
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult result;
    // A child killed by a signal reports 128 plus the signal number, as shells do.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

void clear_codes_of_byte(uint8_t* gcr, int position) {
    uint64_t bits = 0;
    // The five bytes form 40 bits holding four 10-bit groups; position p (0..3) zeroes the group
    // starting at bit 30 - 10p: position 0 clears the top ten bits, position 3 the lowest ten.
    for (int i = 0; i < 5; i++) bits = (bits << 8) | gcr[i];
    bits &= ~(uint64_t{0x3FF} << (30 - 10 * position));
    for (int i = 0; i < 5; i++) gcr[i] = static_cast<uint8_t>(bits >> (32 - 8 * i));
}

Bytes slot_bytes(const DiskImage& image, int t, int count) {
    return Bytes(image.slot(t), image.slot(t) + count);
}

}  // namespace fixtures
