// SCP flux captures built from GCR revolutions: each 1 bit a flux transition at the
// cell time of the zone the track is written at, read back by a drive turning at a
// chosen speed, with Gaussian jitter, any index phase, any number of revolutions and
// each of the three ways of numbering the entries.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fixtures.h"
#include "scp.h"

namespace fixtures {

struct ScpOptions {
    double rpm = 300.0;      // speed of the reading drive
    double jitter_ns = 0.0;  // standard deviation of each transition's time
    int revolutions = 3;
    bool random_index = true;  // index anywhere in the track (else at its first bit)
    uint32_t seed = 1;
    ScpConvention convention = ScpConvention::entry_pairs;
    bool index_cued = true;  // false: flag bit 0 clear and a first, partial revolution
    uint8_t resolution = 0;  // tick = 25 ns x (resolution + 1)
    int table_entries = SCP_TABLE_ENTRIES;   // a shorter table ends where the first block begins
    bool trailing_empty_revolution = false;  // one more revolution entry without flux
    bool dummy_revolution = false;           // one more revolution pointing at the file's end
    bool wrong_checksum = false;
    double revolution_span = 1.0;  // index to index, in turns of the track (a faulty index)
    int last_entry = -1;           // header's last track entry (-1: the last one written)
};

// One track of the capture: halftrack slot 2..84, one revolution of GCR bytes, and the
// zone whose cell time it is written at.
struct ScpTrackPlan {
    int halftrack;
    Bytes revolution;
    int zone;
};

// The table entry of `halftrack` under `convention` (-1 when it has none).
int scp_entry_of(ScpConvention convention, int halftrack);

// SCP file (disk type 0x00) of the given tracks.
Bytes scp_file(const std::vector<ScpTrackPlan>& tracks, const ScpOptions& options = {});

// SCP file of a disk: every track at its standard zone; with `halftracks` (not in the
// whole-track convention) halftrack T.5 holds track T again.
Bytes disk_to_scp(const TestDisk& disk, const ScpOptions& options = {}, bool halftracks = false,
                  const TrackLayout& layout = {});

}  // namespace fixtures
