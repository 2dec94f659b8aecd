#include "bench_images.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "extract.h"

#include "cycle_support.h"
#include "scp_support.h"

namespace bench {

namespace {

using fixtures::Bytes;

constexpr int STANDARD_TRACKS = DOS_TRACKS;
constexpr int EXTENDED_TRACKS = MAX_TRACKS;
constexpr int TRACKS_40 = 40;
// Three 0 bits in a row: illegal GCR wherever it stands.
constexpr uint8_t BAD_GCR_BYTE = 0x00;

int sector_start(int sector) { return ENCODED_SECTOR_SIZE * sector; }

// Capture offsets spread over the revolution so that tracks start at different places.
int spread_start(int track) { return (track * 1237) % 6000; }
int other_start(int track) { return (track * 2111 + 500) % 6100; }

// ZUB of whole tracks from one revolution per track (index 1..35; index 0 unused).
Bytes zub_of_revolutions(const std::vector<Bytes>& revolutions, const std::vector<int>& starts) {
    std::vector<fixtures::TableEntry> table;
    std::vector<Bytes> blocks;
    for (int track = 1; track < static_cast<int>(revolutions.size()); track++) {
        table.push_back({static_cast<uint8_t>(2 * track), speed_map[track]});
        blocks.push_back(fixtures::make_capture(revolutions[track], starts[track]));
    }
    return fixtures::zub_file(table, blocks);
}

// The fault disk: the small sample disk (many empty sectors) with an error of each
// kind the encoder can write.
fixtures::TestDisk fault_disk() {
    fixtures::TestDisk disk = fixtures::make_sample_disk();
    disk.error(2, 3) = ERR_DATA_CHECKSUM;
    disk.error(2, 7) = ERR_HEADER_CHECKSUM;
    disk.error(3, 0) = ERR_NO_HEADER;
    disk.error(3, 5) = ERR_NO_DATA;
    disk.error(4, 1) = ERR_ID_MISMATCH;
    disk.error(4, 11) = ERR_DATA_CHECKSUM;
    for (int s = 0; s < sector_map[8]; s++) disk.error(8, s) = ERR_NO_SYNC;
    disk.error(20, 4) = ERR_HEADER_CHECKSUM;
    disk.error(33, 16) = ERR_DATA_CHECKSUM;
    return disk;
}

// One revolution per track of the fault disk, each track bent into another fault
// or odd layout.
std::vector<Bytes> fault_revolutions(const fixtures::TestDisk& disk) {
    std::vector<Bytes> revolutions(STANDARD_TRACKS + 1);
    for (int track = 1; track <= STANDARD_TRACKS; track++) {
        revolutions[track] = fixtures::track_gcr(disk, track);
    }

    // Single bad bytes in a data block and in a header's last GCR byte.
    Bytes& t5 = revolutions[5];
    t5[sector_start(3) + DATA_GCR_OFFSET + 100] = BAD_GCR_BYTE;
    t5[sector_start(8) + HEADER_GCR_OFFSET + HEADER_GCR_BYTES - 1] = BAD_GCR_BYTE;

    // A run of bad bytes in a data block; bad, good, bad in a tail gap.
    Bytes& t6 = revolutions[6];
    std::fill_n(t6.begin() + sector_start(2) + DATA_GCR_OFFSET + 200, 6, BAD_GCR_BYTE);
    t6[sector_start(10) + TAIL_GAP_OFFSET + 1] = BAD_GCR_BYTE;
    t6[sector_start(10) + TAIL_GAP_OFFSET + 3] = BAD_GCR_BYTE;

    // Killer and unformatted tracks.
    revolutions[10].assign(NOMINAL_CAPACITY[speed_map[10]], SYNC_BYTE);
    revolutions[12].assign(NOMINAL_CAPACITY[speed_map[12]], 0x00);

    // No sync at all, but data that repeats: only the byte-wise search finds its cycle.
    revolutions[14] = track_builders::plain_gcr(7600, 14);

    // Gaps short enough that no stretch reaches a long gap: aligned on sector 0.
    fixtures::TrackLayout tight;
    tight.tail_gap = 18;
    tight.length = 0;
    revolutions[21] = fixtures::track_gcr(disk, 21, tight);

    // Four sectors, then more than a sync distance of plain data.
    Bytes far = fixtures::track_gcr(disk, 22);
    far.resize(sector_start(4));
    Bytes plain = track_builders::plain_gcr(5600, 22);
    far.insert(far.end(), plain.begin(), plain.end());
    far.resize(NOMINAL_CAPACITY[speed_map[22]], GAP_BYTE);
    revolutions[22] = far;

    // Longer than the zone's maximum, and shorter than its minimum.
    fixtures::TrackLayout long_track;
    long_track.length = 7500;
    revolutions[24] = fixtures::track_gcr(disk, 24, long_track);
    fixtures::TrackLayout short_track;
    short_track.length = 6300;
    revolutions[26] = fixtures::track_gcr(disk, 26, short_track);

    // Track 30 a copy of track 29: a fat track.
    revolutions[30] = revolutions[29];

    // Long syncs and gaps.
    fixtures::TrackLayout wide;
    wide.header_sync = 40;
    wide.data_sync = 12;
    wide.header_gap = 12;
    wide.tail_gap = 9;
    revolutions[32] = fixtures::track_gcr(disk, 32, wide);
    return revolutions;
}

std::vector<int> fault_starts() {
    std::vector<int> starts(STANDARD_TRACKS + 1);
    for (int track = 1; track <= STANDARD_TRACKS; track++) starts[track] = spread_start(track);
    // Tracks 29 and 30 captured alike, so that they stay equal after alignment.
    starts[30] = starts[29];
    // The capture of this one starts inside a sector's data block.
    starts[19] = sector_start(6) + DATA_GCR_OFFSET + 40;
    return starts;
}

Bytes fault_zub() { return zub_of_revolutions(fault_revolutions(fault_disk()), fault_starts()); }

// G64 of the fault revolutions, with a few halftracks copied from their whole track.
Bytes fault_g64() {
    std::vector<Bytes> revolutions = fault_revolutions(fault_disk());
    std::vector<fixtures::G64Entry> entries(84);
    for (int track = 1; track <= STANDARD_TRACKS; track++) {
        fixtures::G64Entry& entry = entries[2 * track - 2];
        entry.present = true;
        entry.data = revolutions[track];
        entry.speed = speed_map[track];
    }
    for (int track : {17, 18, 34}) {
        fixtures::G64Entry& entry = entries[2 * track - 1];
        entry = entries[2 * track - 2];
    }
    return fixtures::g64_file(entries);
}

// The disk of standard_zub(): seeded, so every call builds the same disk.
fixtures::TestDisk standard_disk() { return fixtures::make_random_disk(STANDARD_TRACKS, 7); }

// The fault disk with every other track as a halftrack image.
Bytes fault_halftrack_zub() { return fixtures::disk_to_zub(fault_disk(), spread_start, true); }

}  // namespace

Bytes standard_zub() { return fixtures::disk_to_zub(standard_disk(), spread_start); }

Bytes standard_scp() {
    fixtures::ScpOptions options;
    options.revolutions = 3;
    options.jitter_ns = 100;
    return fixtures::disk_to_scp(standard_disk(), options);
}

Bytes standard_g64() { return fixtures::disk_to_g64(standard_disk()); }
Bytes standard_d64() { return fixtures::to_d64(standard_disk()); }
Bytes standard_zu2() { return fixtures::disk_to_zu2(standard_disk(), spread_start); }

namespace {

constexpr int PERIOD_OFFSET = 10;

Bytes noise_bytes(int count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(static_cast<size_t>(count));
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

Bytes hostile_capture(Hostile kind, int track) {
    const int zone = speed_map[std::min(track, EXTENDED_TRACKS)];
    const int lowest = static_cast<int>(capacity_min[zone]) - CAPACITY_MARGIN;
    switch (kind) {
    case Hostile::sync_dense:
        return track_builders::sync_dense_capture();
    case Hostile::noise:
        return noise_bytes(RAW_TRACK_SIZE, static_cast<uint32_t>(track));
    case Hostile::periodic_below:
    case Hostile::periodic_above: {
        const int period =
            lowest + (kind == Hostile::periodic_below ? -PERIOD_OFFSET : PERIOD_OFFSET);
        return track_builders::periodic_capture(period, static_cast<uint32_t>(100 + track));
    }
    }
    return {};
}

}  // namespace

Bytes hostile_zub(Hostile kind, bool halftracks) {
    std::vector<fixtures::TableEntry> table;
    std::vector<Bytes> blocks;
    const int last = halftracks ? 2 * EXTENDED_TRACKS + 1 : 2 * STANDARD_TRACKS;
    for (int t = 2; t <= last; t += halftracks ? 1 : 2) {
        table.push_back({static_cast<uint8_t>(t), speed_map[t / 2]});
        blocks.push_back(hostile_capture(kind, t / 2));
    }
    return fixtures::zub_file(table, blocks, halftracks);
}

Bytes halftrack_zub() {
    return fixtures::disk_to_zub(fixtures::make_random_disk(EXTENDED_TRACKS, 11), spread_start,
                                 true);
}

Bytes second_capture_zub() {
    fixtures::TestDisk disk = standard_disk();
    disk.sector(9, 4)[17] ^= 0x5A;
    fixtures::TrackLayout longer_syncs;
    longer_syncs.header_sync = 7;
    longer_syncs.data_sync = 6;
    return fixtures::disk_to_zub(disk, other_start, false, longer_syncs);
}

Bytes damaged_zub() {
    fixtures::TestDisk disk = fixtures::make_random_disk(STANDARD_TRACKS, 5);
    constexpr struct {
        int track;
        int sector;
        uint8_t error;
    } damage[DAMAGED_SECTORS] = {
        {1, 0, ERR_DATA_CHECKSUM},     {3, 7, ERR_HEADER_CHECKSUM},  {7, 20, ERR_DATA_CHECKSUM},
        {12, 4, ERR_DATA_CHECKSUM},    {17, 9, ERR_HEADER_CHECKSUM}, {18, 5, ERR_DATA_CHECKSUM},
        {22, 12, ERR_HEADER_CHECKSUM}, {27, 3, ERR_DATA_CHECKSUM},   {31, 16, ERR_DATA_CHECKSUM},
        {35, 1, ERR_HEADER_CHECKSUM},
    };
    for (const auto& d : damage) disk.error(d.track, d.sector) = d.error;
    return fixtures::disk_to_zub(disk, spread_start);
}

Bytes worst_case_zub() {
    std::vector<fixtures::TableEntry> table;
    std::vector<Bytes> blocks;
    for (int t = 2; t <= 2 * EXTENDED_TRACKS + 1; t++) {
        table.push_back({static_cast<uint8_t>(t), speed_map[t / 2]});
        blocks.push_back(track_builders::plain_gcr(RAW_TRACK_SIZE, static_cast<uint32_t>(t)));
    }
    return fixtures::zub_file(table, blocks, true);
}

std::vector<NamedImage> speed_images() {
    return {
        {"standard.zub", standard_zub()},
        {"second.zub", second_capture_zub()},
        {"standard.g64", standard_g64()},
        {"standard.d64", standard_d64()},
        {"standard.zu2", standard_zu2()},
        {"syncdense.zub", hostile_zub(Hostile::sync_dense, false)},
        {"syncdense_half.zub", hostile_zub(Hostile::sync_dense, true)},
        {"noise_half.zub", hostile_zub(Hostile::noise, true)},
        {"periodic_below_half.zub", hostile_zub(Hostile::periodic_below, true)},
        {"periodic_above_half.zub", hostile_zub(Hostile::periodic_above, true)},
    };
}

std::vector<NamedImage> check_images() {
    fixtures::TestDisk faults = fault_disk();
    fixtures::TestDisk disk40 = fixtures::make_random_disk(TRACKS_40, 9, 'X', 'Y');
    disk40.error(36, 2) = ERR_DATA_CHECKSUM;
    disk40.error(18, 3) = 8;  // a D64 error code without a rule of its own
    return {
        {"standard.zub", standard_zub()},
        {"second.zub", second_capture_zub()},
        {"halftrack.zub", halftrack_zub()},
        {"damaged.zub", damaged_zub()},
        {"worstcase.zub", worst_case_zub()},
        {"faults.zub", fault_zub()},
        {"faults_half.zub", fault_halftrack_zub()},
        {"faults.g64", fault_g64()},
        {"faults.d64", fixtures::to_d64(faults, true)},
        {"faults.zu2", fixtures::disk_to_zu2(faults, spread_start)},
        {"random40.d64", fixtures::to_d64(disk40, true)},
        {"random40.g64", fixtures::disk_to_g64(disk40)},
    };
}

}  // namespace bench
