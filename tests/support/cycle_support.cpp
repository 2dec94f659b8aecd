/*
 * Builds tracks and captures for the cycle tests and scans sync marks with its own code. Sector
 * plans are encoded entry by entry through fixtures::encode_sector, and plan_offset adds up
 * sector_size over the earlier entries; plain_gcr draws filtered pseudo-random bytes; the sync
 * helpers scan plain byte vectors, the last one treating the data as a ring.
 */
#include "cycle_support.h"

#include <algorithm>

namespace track_builders {

namespace {

// No three 0 bits in a row in the byte, counting the last two bits of the one before.
bool good_after(uint8_t previous, uint8_t byte) {
    // The low two bits of the previous byte sit above the eight new ones, so a zero run across the
    // border is caught: previous 0x80 (low bits 00) then 0x7F gives word 0x07F, whose top three
    // bits at shift 7 are all 0 and fail.
    unsigned word = ((previous & 0x03u) << 8) | byte;
    for (int shift = 0; shift <= 7; shift++) {
        if (((word >> shift) & 0x07u) == 0) return false;
    }
    return true;
}

}  // namespace

int sector_size(const fixtures::TrackLayout& layout) {
    return layout.header_sync + HEADER_GCR_BYTES + layout.header_gap + layout.data_sync +
           DATA_GCR_BYTES + layout.tail_gap;
}

std::vector<SectorPlan> full_plan(int track) {
    std::vector<SectorPlan> plan;
    for (int s = 0; s < sector_map[track]; s++) plan.push_back({s, fixtures::TrackLayout{}});
    return plan;
}

Bytes dos_track(const fixtures::TestDisk& disk, int track, const std::vector<SectorPlan>& plan) {
    Bytes out;
    for (const SectorPlan& entry : plan) {
        Bytes sector =
            fixtures::encode_sector(disk.sector(track, entry.sector).data(), track, entry.sector,
                                    disk.id, disk.error(track, entry.sector), entry.layout);
        out.insert(out.end(), sector.begin(), sector.end());
    }
    return out;
}

int plan_offset(const std::vector<SectorPlan>& plan, int k) {
    int offset = 0;
    for (int i = 0; i < k; i++) offset += sector_size(plan[i].layout);
    return offset;
}

Bytes sync_dense_capture() {
    Bytes capture(RAW_TRACK_SIZE);
    for (size_t i = 0; i + 1 < capture.size(); i += 2) {
        capture[i] = 0x53;
        capture[i + 1] = 0xFF;
    }
    return capture;
}

Bytes periodic_capture(int period, uint32_t seed) {
    Bytes unit(static_cast<size_t>(period));
    uint32_t state = seed * 2654435761u + 11;
    for (auto& byte : unit) byte = static_cast<uint8_t>(fixtures::next_random(state) >> 9);
    // The i + 2 bound keeps each three-byte mark inside the stretch; marks overwrite the random
    // bytes at offsets 0, 200, 400 and so on.
    for (int i = 0; i + 2 < period; i += PERIODIC_SYNC_STEP) {
        unit[i] = 0x57;
        unit[i + 1] = 0xFF;
        unit[i + 2] = 0xFF;
    }
    return fixtures::make_capture(unit, 0);
}

Bytes plain_gcr(int count, uint32_t seed) {
    Bytes out;
    out.reserve(count);
    uint32_t state = seed * 2654435761u + 7;
    uint8_t previous = 0x55;
    while (static_cast<int>(out.size()) < count) {
        uint8_t candidate = static_cast<uint8_t>(fixtures::next_random(state) >> 9);
        // Rejected draws are redrawn from the same generator, so the output depends only on seed
        // and count.
        if (candidate == 0xFF || !good_after(previous, candidate)) continue;
        bool repeats = false;
        for (int back = 1; back <= 4 && back <= static_cast<int>(out.size()); back++) {
            if (out[out.size() - back] == candidate) repeats = true;
        }
        if (repeats) continue;
        out.push_back(candidate);
        previous = candidate;
    }
    return out;
}

int next_sync_end(const Bytes& data, int from) {
    int n = static_cast<int>(data.size());
    for (int i = from; i + 1 < n; i++) {
        if ((data[i] & 0x03) != 0x03 || data[i + 1] != 0xFF) continue;
        int end = i + 1;
        while (end < n && data[end] == 0xFF) end++;
        // A mark whose 0xFF run reaches the end of data has no byte after it, so it counts as no
        // sync end.
        return end < n ? end : -1;
    }
    return -1;
}

int sync_end_at_or_after(const Bytes& data, int from) {
    int n = static_cast<int>(data.size());
    for (int q = std::max(from, 1); q < n; q++) {
        // A position qualifies when it is not 0xFF and follows a 0xFF: two or more 0xFF bytes
        // before it form a mark by themselves, while a single one needs a byte ending in bits 11
        // in front of it.
        if (data[q] == 0xFF || data[q - 1] != 0xFF) continue;
        int run = 0;
        while (q - 1 - run >= 0 && data[q - 1 - run] == 0xFF) run++;
        if (run >= 2) return q;
        if (q >= 2 && (data[q - 2] & 0x03) == 0x03) return q;
    }
    return -1;
}

bool sync_end_meets_zero_tail(const Bytes& capture, int match_length) {
    Bytes padded = capture;
    // The zero padding lets a mark that ends exactly at the capture's end be found, since
    // next_sync_end rejects a run that reaches the end of its data.
    padded.resize(capture.size() + 2 * match_length + 2, 0);
    int limit = static_cast<int>(capture.size());
    for (int q = next_sync_end(padded, 0); q >= 0; q = next_sync_end(padded, q)) {
        if (q > limit - match_length && q <= limit) return true;
    }
    return false;
}

bool is_ring_sync_end(const Bytes& data, int position) {
    int n = static_cast<int>(data.size());
    if (data[position] == 0xFF) return false;
    int run = 0;
    int before = (position - 1 + n) % n;
    while (data[before] == 0xFF) {
        run++;
        // A ring of nothing but 0xFF has no mark end; stopping after n bytes keeps the backward
        // walk from circling forever.
        if (run == n) return false;
        before = (before - 1 + n) % n;
    }
    if (run >= 2) return true;
    return run == 1 && (data[before] & 0x03) == 0x03;
}

}  // namespace track_builders
