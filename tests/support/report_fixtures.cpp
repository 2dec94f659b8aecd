/*
 * Builds the reports' fault disk: the sample disk with each listed fault's code set on its sector,
 * then a G64 of it in which one track is absent and an extra track is nothing but sync.
 */
#include "report_fixtures.h"

#include "sector.h"

namespace fixtures {

namespace {

// Bytes of a killer track: one zone-0 revolution of sync.
constexpr int KILLER_TRACK_BYTES = 6250;

}  // namespace

const std::vector<KnownFault>& report_faults() {
    // A function-local static, built on first call, so every caller sees the same list.
    static const std::vector<KnownFault> faults = {
        {3, 4, ERR_DATA_CHECKSUM}, {5, 0, ERR_HEADER_CHECKSUM}, {12, 20, ERR_NO_DATA},
        {20, 7, ERR_ID_MISMATCH},  {27, 17, ERR_NO_HEADER},
    };
    return faults;
}

TestDisk faults_disk() {
    TestDisk disk = make_sample_disk();
    for (const KnownFault& fault : report_faults())
        disk.error(fault.track, fault.sector) = fault.code;
    return disk;
}

Bytes faults_g64() {
    const TestDisk disk = faults_disk();
    std::vector<G64Entry> entries(84);
    for (int track = 1; track <= disk.tracks; track++) {
        if (track == FAULTS_UNFORMATTED_TRACK) continue;
        // Entries are halftrack slots: track T sits at index 2T-2, so track 1 is entry 0 and odd
        // entries stay absent.
        G64Entry& entry = entries[2 * track - 2];
        entry.present = true;
        entry.data = track_gcr(disk, track);
        entry.speed = speed_map[track];
    }
    G64Entry& killer = entries[2 * FAULTS_KILLER_TRACK - 2];
    killer.present = true;
    killer.data.assign(KILLER_TRACK_BYTES, 0xFF);
    killer.speed = speed_map[FAULTS_KILLER_TRACK];
    return g64_file(entries);
}

}  // namespace fixtures
