// SCP flux captures of 1541 disks (disk type 0x00): header, track table, track blocks
// with their revolutions of flux values, and which table entry is which halftrack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk.h"
#include "flux.h"

// The largest SCP file read. A 1541 capture of 84 halftracks with 5 revolutions each
// holds at most about 62000 flux values of 2 bytes per revolution (a track of nothing
// but 1 bits), some 52 MB; larger files are refused before anything is allocated.
constexpr long SCP_MAX_FILE_SIZE = 64L * 1024 * 1024;

// Header fields used here; the flags byte is at 8.
constexpr int SCP_HEADER_SIZE = 16;
constexpr int SCP_TABLE_OFFSET = 0x10;
constexpr int SCP_TABLE_ENTRIES = 168;
constexpr uint8_t SCP_DISK_TYPE_C64 = 0x00;
constexpr uint8_t SCP_FLAG_INDEX = 0x01;  // every revolution starts at the index pulse
constexpr uint8_t SCP_FLAG_96TPI = 0x02;
// One tick is SCP_BASE_TICK_NS x (resolution byte + 1) nanoseconds.
constexpr double SCP_BASE_TICK_NS = 25.0;

// Which track an entry holds. entry_pairs: entry 2 x (track - 1), halftrack one above
// (the format's own rule); entry_halftracks: consecutive entries are tracks 1, 1.5,
// 2, ...; entry_tracks: consecutive entries are whole tracks 1, 2, 3, ...
// The first two give the same halftrack for an entry and differ in how the file says so.
enum class ScpConvention { entry_pairs, entry_halftracks, entry_tracks };

// One revolution with flux: `values` points at `count` 16-bit big-endian tick counts
// inside the file's bytes; a value of 0 adds 65536 to the next one.
struct ScpRevolution {
    uint32_t duration = 0;  // index to index, in ticks
    uint32_t count = 0;
    const uint8_t* values = nullptr;
};

// One table entry that holds flux, with its revolutions in file order (empty and
// dummy revolutions, and the first one when it is not cued to the index, dropped).
struct ScpTrack {
    int entry = 0;
    int halftrack = 0;  // slot index 2..84
    std::vector<ScpRevolution> revolutions;
};

struct ScpImage {
    uint8_t version = 0;
    uint8_t flags = 0;
    uint8_t heads = 0;
    int revolutions = 0;  // per track, from the header
    double tick_ns = SCP_BASE_TICK_NS;
    ScpConvention convention = ScpConvention::entry_pairs;
    int table_entries = 0;   // entries read (a short table ends at the first block)
    int last_halftrack = 0;  // highest slot the file's entries reach (0 = none)
    uint32_t stored_checksum = 0;
    uint32_t computed_checksum = 0;
    int outside_entries = 0;       // entries with flux past halftrack 42.5 (not loaded)
    std::vector<ScpTrack> tracks;  // in entry order, each with at least one revolution
};

// Reads the SCP file held in `data` (which must outlive `image`). Returns "" when it
// is usable, else one line (no line end) saying what is wrong with it: not an SCP, a
// disk type other than 0x00, a flux cell width other than 16 bits, a header,
// table, block or flux run past the end of the file, a track block that is not one or
// names another entry. A checksum mismatch is not an error (see the two fields).
std::string parse_scp(const uint8_t* data, std::size_t size, ScpImage& image);

// The intervals of one revolution in ticks, each 0 value added into the next.
FluxRevolution scp_flux(const ScpRevolution& revolution);

// Text naming a convention for the verbose output.
const char* scp_convention_text(ScpConvention convention);

// The halftrack slot of table entry `entry` under `convention`, or -1 outside 2..84.
int scp_entry_halftrack(ScpConvention convention, int entry);

// Loads the SCP file at `path` (messages name it `name`): parses it, decodes each
// track's flux into a capture of up to 8192 bytes with the zone found as its density,
// cuts one revolution from each (align_tracks) and, with `verbose`, cross-checks the
// cycle found against the measured revolution. May lower end_track to the last
// halftrack the file reaches. Returns 1 when loaded, 0 on failure (one line printed).
int load_scp(const std::string& path, const std::string& name, DiskImage& disk);
