// Test fixtures: sectors encoded to GCR, tracks built from them with chosen sync and
// gap lengths and injected faults, raw captures (a revolution rotated to any start and
// repeated to 8192 bytes), and image files of every format assembled in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk.h"
#include "non_copyable.h"
#include "sector.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;
using SectorData = std::array<uint8_t, SECTOR_DATA_SIZE>;

// Lengths of the parts of one sector in a built track. The defaults are those of the
// library's sector encoder (361 bytes a sector).
struct TrackLayout {
    int header_sync = SECTOR_SYNC_BYTES;  // 0xFF bytes before the header block
    int header_gap = HEADER_GAP_BYTES;    // 0x55 bytes after the header block
    int data_sync = SECTOR_SYNC_BYTES;    // 0xFF bytes before the data block
    int tail_gap = TAIL_GAP_BYTES;        // 0x55 bytes after the data block
    int length = -1;  // total length: -1 = the zone's nominal capacity, 0 = no padding
                      // (the end is padded with 0x55 or cut to this length)
};

// A disk's content in D64 order: every sector's 256 bytes and its error code.
struct TestDisk {
    int tracks = 35;
    uint8_t id[2] = {'A', 'B'};  // first ID character, second ID character
    std::vector<SectorData> sectors;
    std::vector<uint8_t> errors;  // ERR_OK by default

    static int sector_index(int track, int sector);  // position in D64 order
    SectorData& sector(int track, int sector) { return sectors[sector_index(track, sector)]; }
    const SectorData& sector(int track, int sector) const {
        return sectors[sector_index(track, sector)];
    }
    uint8_t& error(int track, int sector) { return errors[sector_index(track, sector)]; }
    uint8_t error(int track, int sector) const { return errors[sector_index(track, sector)]; }
    int sector_count() const { return static_cast<int>(sectors.size()); }
};

// The next value of a seeded xorshift generator (state must not be 0): the fixtures'
// one source of pseudo-random bytes.
uint32_t next_random(uint32_t& state);

// The 256 bytes of a freshly formatted sector, which the decoder also leaves for a
// sector it cannot find: 0x4B, then 255 bytes 0x01.
SectorData formatted_sector();

// The XOR of `count` bytes, or of a sector's 256 data bytes: the data block's checksum,
// worked out here apart from the library's own.
uint8_t xor_of(const uint8_t* bytes, int count);
uint8_t xor_of(const SectorData& data);

// Sectors in D64 order for 35 or 40 tracks.
int total_sectors(int tracks);

// Every sector filled from a seeded pseudo-random generator; track 18 sector 0 is a
// BAM that carries the ID at 0xA2/0xA3 and track 18 sector 1 a directory sector.
TestDisk make_random_disk(int tracks = 35, uint32_t seed = 1, char first_id = 'A',
                          char second_id = 'B');

// A small real-looking disk: a BAM, a directory with three files (a BASIC program,
// a text file and a data file, their sectors chained), every other sector as freshly
// formatted (0x4B then 255 bytes 0x01). ID "SD".
TestDisk make_sample_disk();

// The 361-byte GCR of one sector from the library's encoder, laid out with `layout`'s
// sync and gap lengths (the error still shapes it: no sync, header or data block).
Bytes encode_sector(const uint8_t* data, int track, int sector, const uint8_t* id, uint8_t error,
                    const TrackLayout& layout = {});

// One revolution of `track` (1..42) of the disk: every sector in order, padded to the
// layout's length. Tracks past the disk's last track are empty (returned empty).
Bytes track_gcr(const TestDisk& disk, int track, const TrackLayout& layout = {});

// A track built by track_gcr with `layout` in which `sector`'s header (data_block false)
// or data block stops after its first `keep` GCR bytes: the rest of that sector is
// removed, so the next sector's sync follows at once, and the track is padded at its
// end with gap bytes to its former length.
Bytes cut_block_short(const Bytes& track, int sector, bool data_block, int keep,
                      const TrackLayout& layout = {});

// Clears the ten bits (two codes) of plain byte `position` (0..3) of the 5-byte GCR group
// at `gcr`: both codes become invalid, so the byte decodes as 0xFF and holds bad GCR.
void clear_codes_of_byte(uint8_t* gcr, int position);

// A raw capture: the revolution rotated to begin at `start` and repeated to `size`.
Bytes make_capture(const Bytes& revolution, int start, int size = RAW_TRACK_SIZE);

// D64 file bytes (error bytes appended when with_errors).
Bytes to_d64(const TestDisk& disk, bool with_errors = false);

// One entry of a ZUB/ZU2 track table.
struct TableEntry {
    uint8_t halftrack;
    uint8_t density;
};

// ZUB file from a table and its blocks (each padded with zeros or cut to 8192 bytes).
Bytes zub_file(const std::vector<TableEntry>& table, const std::vector<Bytes>& blocks,
               bool halftrack_flag = false);

// ZUB file of a disk: track T captured from offset start_of(T) of its revolution.
// With halftracks, halftrack T.5 holds a capture of track T (or zeros past the disk).
Bytes disk_to_zub(const TestDisk& disk, const std::function<int(int)>& start_of,
                  bool halftracks = false, const TrackLayout& layout = {});

// ZU2 file: per table entry 16 blocks (density 0 passes 0..3, ..., density 3 passes 0..3).
Bytes zu2_file(const std::vector<TableEntry>& table,
               const std::vector<std::array<Bytes, 16>>& passes);

// ZU2 file of a disk: every pass at the track's standard density is a capture of the
// track; passes at other densities are zeros.
Bytes disk_to_zu2(const TestDisk& disk, const std::function<int(int)>& start_of);

// One G64 track entry; absent entries get offset 0.
struct G64Entry {
    bool present = false;
    Bytes data;
    uint32_t speed = 0;
};

// G64 file: header, offset and speed tables for entries.size() entries, then the
// blocks of the present entries one after the other (2-byte length, data, fill bytes
// up to max_track_size).
Bytes g64_file(const std::vector<G64Entry>& entries, uint16_t max_track_size = 7928,
               uint8_t fill = GAP_BYTE);

// G64 file of a disk's whole tracks (84 entries, the odd ones absent).
Bytes disk_to_g64(const TestDisk& disk, const TrackLayout& layout = {});

// Puts each track's revolution straight into a DiskImage (slot, length, standard zone),
// as a G64 or D64 reader would.
void load_revolutions(DiskImage& image, const TestDisk& disk, const TrackLayout& layout = {});

// The first `count` bytes of slot `t` (0..84) of an image.
Bytes slot_bytes(const DiskImage& image, int t, int count = RAW_TRACK_SIZE);

// Files and output.
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
// The file at `path` as text, every byte kept.
std::string read_text(const std::string& path);

// A fresh private directory, removed with everything in it at destruction.
class TempDir : NonCopyable {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs `action` and returns what it printed on standard output (capture_stdout) or
// standard error (capture_stderr). The two nest: one call may run inside the other.
std::string capture_stdout(const std::function<void()>& action);
std::string capture_stderr(const std::function<void()>& action);
// Runs `action` with both streams captured; puts what it printed on standard output in
// *out and on standard error in *err where those are given, and returns its status.
int run_captured(const std::function<int()>& action, std::string* out = nullptr,
                 std::string* err = nullptr);

// Result of running a program.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs `program` with `args` (no shell), feeding `input` on standard input, in the
// directory `cwd` ("" = the current one).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = "", const std::string& cwd = "");

}  // namespace fixtures
