// In-memory form of one 1541 disk and the constant layout tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// Halftrack index t: 0..84. Whole track N (1..42) lives at 2N, track N.5 at 2N+1.
constexpr int HALFTRACK_SLOTS = 85;
constexpr int LAST_HALFTRACK = HALFTRACK_SLOTS - 1;
// Size of every slot and the largest possible track length.
constexpr int RAW_TRACK_SIZE = 8192;
constexpr int TRACK_BUFFER_SIZE = HALFTRACK_SLOTS * RAW_TRACK_SIZE;  // 696320
// Whole tracks lie two halftrack indices apart.
constexpr int WHOLE_TRACK_STEP = 2;
// The directory track: its sector 0 holds the BAM and the disk's ID.
constexpr int DIRECTORY_TRACK = 18;
constexpr int DIRECTORY_HALFTRACK = WHOLE_TRACK_STEP * DIRECTORY_TRACK;  // 36
// The CBM DOS area: tracks 1..35 holding 683 sectors. Track 36 (index 72) and up are
// extended tracks: no sector error count, checksum or repair there.
constexpr int DOS_TRACKS = 35;
constexpr int DOS_SECTORS = 683;
constexpr int LAST_DOS_HALFTRACK = WHOLE_TRACK_STEP * DOS_TRACKS;                // 70
constexpr int FIRST_EXTENDED_HALFTRACK = LAST_DOS_HALFTRACK + WHOLE_TRACK_STEP;  // 72
// The byte of a sync mark: a sync is a run of 1 bits, ten or more.
constexpr uint8_t SYNC_BYTE = 0xFF;
// The byte of the gaps a formatted track has between its blocks.
constexpr uint8_t GAP_BYTE = 0x55;

// Density byte: speed zone in bits 0-1, flags in bits 6 and 7.
constexpr uint8_t SPEED_ZONE_MASK = 0x03;
constexpr uint8_t FLAG_NO_SYNC = 0x40;
constexpr uint8_t FLAG_KILLER = 0x80;

// Alignment codes recorded per halftrack, and the extra choice RAW of align_map.
constexpr uint8_t ALIGN_NONE = 0;
constexpr uint8_t ALIGN_GAP = 1;
constexpr uint8_t ALIGN_SEC0 = 2;
constexpr uint8_t ALIGN_SYNC = 3;
constexpr uint8_t ALIGN_BADGCR = 4;
constexpr uint8_t ALIGN_AUTO = 6;
constexpr uint8_t ALIGN_RAW = 8;

// A track length as a loader or a caller gave it, kept inside one slot (0..8192).
int clamp_track_length(int length);

// Names of the alignment codes, row c names code c (fixed 20-byte fields).
extern const char alignments[][20];
constexpr int ALIGNMENT_NAMES = 7;

// The highest whole track a 1541 image holds (halftrack index 84).
constexpr int MAX_TRACKS = 42;
// Layout tables indexed by track number 0..42 (entry 0 is 0).
constexpr int TRACK_TABLE_SIZE = MAX_TRACKS + 1;
extern const uint8_t sector_map[TRACK_TABLE_SIZE];
extern const uint8_t speed_map[TRACK_TABLE_SIZE];
// Capacities in GCR bytes per revolution, indexed by speed zone 0..3.
extern const uint32_t capacity_min[4];
extern const uint32_t capacity_max[4];
// The stock values of `capacity` (settings.h), for tests and for resetting between runs.
constexpr uint32_t NOMINAL_CAPACITY[4] = {6250, 6666, 7142, 7692};

// Most sectors any track holds (the tracks of zone 3).
constexpr int MAX_TRACK_SECTORS = 21;
// Sectors per track / standard zone of a track number; 0 outside 0..42.
uint8_t sectors_of_track(int track);
uint8_t zone_of_track(int track);
// Name of alignment code c ("NONE", "GAP", ...); "" for codes outside the table.
const char* alignment_name(uint8_t code);

// The bytes of every slot, one block from calloc: fresh pages come from the system
// already zero, so a new buffer reads all zero without a pass that writes it (nor a
// loop over its elements, which instrumented builds would keep). Copies copy the
// bytes; a moved-from buffer holds nothing and may only be destroyed or assigned.
// Construction throws std::bad_alloc on failure.
class TrackBuffer {
public:
    TrackBuffer() : bytes_(allocate()) {}
    TrackBuffer(const TrackBuffer& other) : bytes_(allocate()) {
        std::memcpy(bytes_.get(), other.data(), TRACK_BUFFER_SIZE);
    }
    TrackBuffer(TrackBuffer&&) noexcept = default;
    TrackBuffer& operator=(const TrackBuffer& other) {
        if (this != &other) {
            if (!bytes_) bytes_.reset(allocate());
            std::memcpy(bytes_.get(), other.data(), TRACK_BUFFER_SIZE);
        }
        return *this;
    }
    TrackBuffer& operator=(TrackBuffer&&) noexcept = default;

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    static constexpr std::size_t size() { return TRACK_BUFFER_SIZE; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    bool operator==(const TrackBuffer& other) const {
        return std::memcmp(data(), other.data(), TRACK_BUFFER_SIZE) == 0;
    }

private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    static uint8_t* allocate() {
        void* memory = std::calloc(TRACK_BUFFER_SIZE, 1);
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<uint8_t*>(memory);
    }
    std::unique_ptr<uint8_t, Free> bytes_;
};

// One disk: the track buffer (85 slots of 8192 bytes, zero-filled on creation),
// the density byte and the length of each halftrack slot.
// Creating one allocates 696320 bytes and throws std::bad_alloc on failure.
struct DiskImage {
    TrackBuffer track_buffer;
    std::array<uint8_t, HALFTRACK_SLOTS> track_density{};
    std::array<int, HALFTRACK_SLOTS> track_length{};

    // Start of slot t; t must be 0..84.
    uint8_t* slot(int t) {
        return track_buffer.data() + static_cast<std::size_t>(t) * RAW_TRACK_SIZE;
    }
    const uint8_t* slot(int t) const {
        return track_buffer.data() + static_cast<std::size_t>(t) * RAW_TRACK_SIZE;
    }
    // Length of slot t as far as it can be read: track_length[t] kept to 0..8192.
    int usable_length(int t) const { return clamp_track_length(track_length[t]); }
    // Back to the state of a new image (every byte, density and length 0) without
    // allocating again.
    void clear() {
        std::memset(track_buffer.data(), 0, TrackBuffer::size());
        track_density.fill(0);
        track_length.fill(0);
    }
};

// The alignment used per halftrack, as the readers record it. The program keeps one
// (track_alignment, settings.h): both disks of the scanner share it.
using AlignmentRecord = std::array<uint8_t, HALFTRACK_SLOTS>;
