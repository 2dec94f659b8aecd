#include "g64.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bit_framing.h"
#include "io.h"
#include "reduce.h"
#include "settings.h"
#include "track_check.h"

namespace {

// A file's entry count is one byte, so its two tables never exceed this.
constexpr int G64_MAX_ENTRIES = 255;
// Speed entries of 4 and up point to per-byte speed data instead of naming a zone.
constexpr uint32_t G64_LAST_ZONE = 3;

bool writes_halftracks() { return track_inc == 1; }

// Entries that get a block: every one for halftracks, the whole tracks otherwise.
bool has_block(int entry) { return writes_halftracks() || entry % 2 == 0; }

uint32_t block_offset(int entry) {
    int position = writes_halftracks() ? entry : entry / 2;
    return G64_FIRST_BLOCK + G64_BLOCK_SIZE * static_cast<uint32_t>(position);
}

// Entry 83 (halftrack 42.5, index 85) lies past the last slot: it is stored empty.
uint8_t density_of_entry(const DiskImage& disk, int entry) {
    int t = entry + G64_FIRST_INDEX;
    return t <= LAST_HALFTRACK ? disk.track_density[t] : 0;
}

int length_of_entry(const DiskImage& disk, int entry) {
    int t = entry + G64_FIRST_INDEX;
    if (t > LAST_HALFTRACK) return 0;
    return disk.usable_length(t);
}

bool write_tables(std::FILE* file, const DiskImage& disk) {
    uint32_t offsets[G64_ENTRIES] = {};
    uint32_t speeds[G64_ENTRIES] = {};
    for (int entry = 0; entry < G64_ENTRIES; entry++) {
        if (!has_block(entry)) continue;
        offsets[entry] = block_offset(entry);
        speeds[entry] = density_of_entry(disk, entry) & SPEED_ZONE_MASK;
    }
    if (write_dword(file, offsets, G64_TABLE_BYTES) != 0) {
        std::fprintf(stderr, "Cannot write track header.\n");
        return false;
    }
    if (write_dword(file, speeds, G64_TABLE_BYTES) != 0) {
        std::fprintf(stderr, "Cannot write speed header.\n");
        return false;
    }
    return true;
}

// Shortens a track that is longer than `limit` to at most `limit`. The target of
// compress_halftrack is the capacity entry of the track's own density less REDUCTION_MARGIN, so
// that entry is the one set; it stays set for the rest of the run.
int fit_track(int t, uint8_t* work, uint8_t density, int length, uint32_t limit) {
    if (length <= static_cast<int>(limit)) return length;
    capacity[density & SPEED_ZONE_MASK] = limit + REDUCTION_MARGIN;
    int fitted = compress_halftrack(t, work, density, length);
    return std::clamp(fitted, 0, G64_MAX_TRACK_SIZE);
}

// Builds the 7930-byte block of one entry: length, track bytes, fill bytes.
void build_block(const DiskImage& disk, int entry, uint8_t* block, uint8_t* work) {
    int t = entry + G64_FIRST_INDEX;
    int zone = speed_map[t / 2];
    uint8_t density = density_of_entry(disk, entry);
    int length = length_of_entry(disk, entry);

    std::memset(block + 2, fillbyte, G64_MAX_TRACK_SIZE);
    std::memset(work, 0, RAW_TRACK_SIZE);
    if (length > 0) {
        std::memcpy(work, disk.slot(t), length);
        check_bad_gcr(work, length);
        // At a real 300 rpm a track holds the nominal size of the density it is written
        // at (its speed entry), whatever its standard zone.
        uint32_t limit =
            rpm_real ? NOMINAL_CAPACITY[density & SPEED_ZONE_MASK] : G64_MAX_TRACK_SIZE;
        length = fit_track(t, work, density, length, limit);
    } else {
        // An empty track is stored as zeros of its zone's nominal size, never cut.
        length = static_cast<int>(NOMINAL_CAPACITY[zone]);
    }
    write_le16(block, static_cast<uint16_t>(length));
    std::memcpy(block + 2, work, length);
}

void print_track_line(int t, uint8_t density, int length, bool standard_zone, bool reframed) {
    int zone = density & SPEED_ZONE_MASK;
    std::printf("%4.1f: (%d:%d) %.1f%%", t / 2.0, zone, length, 100.0 * length / capacity[zone]);
    if (standard_zone) std::printf(" (per-byte speed data not read, standard zone used)");
    if (reframed) std::printf(" (re-framed on its sync marks)");
    std::printf("\n");
}

// Other tools store a track's bits without starting a byte after each sync mark. A
// track with a sector block out of step with its bytes is replaced by the bytes a
// 1541 reads from it; every other track stays as stored. Returns whether the track
// was re-framed; `length` becomes its framed length. A track whose framing would not
// fit its slot (only possible for one packed with sync marks) stays as stored.
bool reframe_track(uint8_t* slot, int& length) {
    if (!has_unframed_block(slot, static_cast<size_t>(length))) return false;
    std::vector<uint8_t> framed = frame_bit_circle(slot, 8 * static_cast<size_t>(length));
    if (framed.empty() || framed.size() > static_cast<size_t>(RAW_TRACK_SIZE)) return false;
    std::memcpy(slot, framed.data(), framed.size());
    std::memset(slot + framed.size(), 0, RAW_TRACK_SIZE - framed.size());
    length = static_cast<int>(framed.size());
    return true;
}

// Loads entry `entry` (offset and speed from the file's tables) into slot t, re-framed
// when it needs it (then `reframed` is raised by one). The slot is cleared past the
// track's length. Returns false when the track is longer than the file's maximum track
// size (message printed).
bool load_track(std::FILE* file, const std::string& name, DiskImage& disk, int t, uint32_t offset,
                uint32_t speed, int max_track_size, int& reframed) {
    bool standard_zone = speed > G64_LAST_ZONE;
    uint8_t* slot = disk.slot(t);
    disk.track_density[t] = standard_zone ? speed_map[t / 2] : static_cast<uint8_t>(speed);
    disk.track_length[t] = 0;
    std::memset(slot, 0, RAW_TRACK_SIZE);
    if (offset == 0) return true;

    uint8_t length_field[2];
    if (read_at(file, offset, length_field, sizeof length_field) < sizeof length_field) return true;
    int length = read_le16(length_field);
    if (length > max_track_size) {
        std::fprintf(stderr,
                     "input file %s has track %.1f of %d bytes, more than its %d-byte maximum!\n",
                     name.c_str(), t / 2.0, length, max_track_size);
        return false;
    }
    // A block cut off by the end of the file loads what the file holds.
    read_at(file, static_cast<long>(offset) + 2, slot, length);
    bool framed = reframe_track(slot, length);
    if (framed) reframed++;
    disk.track_length[t] = length;
    if (verbose) print_track_line(t, disk.track_density[t], length, standard_zone, framed);
    return true;
}

}  // namespace

int write_dword(std::FILE* file, const uint32_t* values, int count) {
    if (count < 0) return -1;
    std::size_t words = static_cast<std::size_t>(count) / 4;
    std::vector<uint8_t> bytes(4 * words);
    for (std::size_t i = 0; i < words; i++) write_le32(&bytes[4 * i], values[i]);
    if (bytes.empty()) return 0;
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}

int write_g64(const std::string& name, const DiskImage& disk) {
    std::printf("\nWriting G64 file...");
    AtomicFile out(name);
    if (out.file() == nullptr) {
        std::fprintf(stderr, "Cannot open G64 image %s.\n", name.c_str());
        return 0;
    }
    uint8_t header[G64_HEADER_SIZE] = {};
    std::memcpy(header, G64_SIGNATURE, G64_SIGNATURE_SIZE);
    header[G64_VERSION_OFFSET] = G64_VERSION;
    header[G64_COUNT_OFFSET] = G64_ENTRIES;
    write_le16(header + G64_MAX_SIZE_OFFSET, G64_MAX_TRACK_SIZE);
    if (std::fwrite(header, 1, sizeof header, out.file()) != sizeof header) {
        std::fprintf(stderr, "Cannot write G64 header.\n");
        return 0;
    }
    if (!write_tables(out.file(), disk)) return 0;

    uint8_t block[G64_BLOCK_SIZE];
    uint8_t work[RAW_TRACK_SIZE];
    for (int entry = 0; entry < G64_ENTRIES; entry++) {
        if (!has_block(entry)) continue;
        build_block(disk, entry, block, work);
        if (std::fwrite(block, 1, sizeof block, out.file()) != sizeof block) {
            std::fprintf(stderr, "Cannot write track data.\n");
            return 0;
        }
    }
    if (!out.commit_or_say(stderr, "Cannot write track data.\n")) return 0;
    std::printf("\nSuccessfully saved G64 file\n");
    return 1;
}

long g64_largest_image() {
    return G64_HEADER_SIZE + 8L * G64_MAX_ENTRIES + G64_MAX_ENTRIES * (2L + RAW_TRACK_SIZE);
}

int read_g64(const std::string& name, DiskImage& disk) { return read_g64(name, name, disk); }

int read_g64(const std::string& path, const std::string& name, DiskImage& disk) {
    std::printf("\nReading G64 file...");
    FileCloser in{open_image_file(path, name)};
    if (in.file == nullptr) return 0;
    uint8_t header[G64_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, in.file) != sizeof header) {
        std::printf("unable to read G64 header\n");
        return 0;
    }
    if (std::memcmp(header, G64_SIGNATURE, G64_SIGNATURE_SIZE) != 0) {
        std::printf("input file %s isn't an G64 data file!\n", name.c_str());
        return 0;
    }
    int entries = header[G64_COUNT_OFFSET];
    int max_track_size = read_le16(header + G64_MAX_SIZE_OFFSET);
    if (max_track_size > RAW_TRACK_SIZE) {
        std::fprintf(stderr, "input file %s has a maximum track size of %d bytes, more than %d!\n",
                     name.c_str(), max_track_size, RAW_TRACK_SIZE);
        return 0;
    }
    // Offset table, then speed table, `entries` 4-byte values each.
    uint8_t tables[8 * G64_MAX_ENTRIES];
    std::size_t table_bytes = 8 * static_cast<std::size_t>(entries);
    if (std::fread(tables, 1, table_bytes, in.file) != table_bytes) {
        std::printf("unable to read G64 header\n");
        return 0;
    }
    const uint8_t* offsets = tables;
    const uint8_t* speeds = tables + 4 * entries;

    int with_data = 0;
    bool halftracks = false;
    for (int i = 0; i < entries; i++) {
        if (read_le32(offsets + 4 * i) == 0) continue;
        with_data++;
        if ((i + G64_FIRST_INDEX) % 2 == 1) halftracks = true;
    }
    if (halftracks) std::printf("\nImage contains halftracks!\n");
    end_track = std::min({end_track, entries + G64_FIRST_INDEX - 1, LAST_HALFTRACK});
    std::printf("\nG64: %ld total bytes = %d tracks of %d bytes each\n", file_size(in.file),
                with_data, max_track_size);

    int reframed = 0;
    for (int i = 0; i < entries && i + G64_FIRST_INDEX <= last_index(); i++) {
        int t = i + G64_FIRST_INDEX;
        if (!load_track(in.file, name, disk, t, read_le32(offsets + 4 * i),
                        read_le32(speeds + 4 * i), max_track_size, reframed)) {
            return 0;
        }
    }
    std::printf("\nSuccessfully loaded G64 file\n");
    if (reframed > 0) std::printf("Tracks re-framed on their sync marks: %d\n", reframed);
    return 1;
}
