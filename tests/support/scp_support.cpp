/*
 * Turns GCR track revolutions into SCP flux files for the tests. track_flux turns each
 * revolution's bits into transition times at the zone's cell length scaled by rpm, optionally
 * jittered and begun at a random bit, and put_interval stores the gaps as 16-bit big-endian tick
 * counts. scp_file writes the header and the offset table by the chosen entry convention, then per
 * track a block header, revolution fields and flux, and finally the last entry, dummy offsets and
 * checksum. disk_to_scp feeds it every track of a disk.
 */
#include "scp_support.h"

#include <cmath>
#include <cstring>
#include <random>

#include "flux.h"
#include "io.h"

namespace fixtures {

namespace {

constexpr int BLOCK_HEADER = 4;
constexpr int REVOLUTION_FIELDS = 12;
constexpr uint32_t OVERFLOW_STEP = 65536;

// Bits run most significant first within a byte: i = 10 reads mask 0x20 of byte 1.
int bit_of(const Bytes& revolution, long i) { return (revolution[i / 8] >> (7 - i % 8)) & 1; }

// Appends `ticks` as 16-bit big-endian flux values (0 for each 65536 carried).
void put_interval(Bytes& out, uint32_t& count, long long ticks) {
    // A zero or negative gap, which jitter can produce, becomes one tick so time always moves
    // forward.
    if (ticks <= 0) ticks = 1;
    // For example, 70000 ticks writes one zero word, then 4464 as 0x11 0x70, counting two values.
    while (ticks >= OVERFLOW_STEP) {
        out.push_back(0);
        out.push_back(0);
        count++;
        ticks -= OVERFLOW_STEP;
    }
    // An exact multiple of 65536 would leave 0, which reads as another overflow word, so one tick
    // is written.
    if (ticks == 0) ticks = 1;
    out.push_back(static_cast<uint8_t>(ticks >> 8));
    out.push_back(static_cast<uint8_t>(ticks));
    count++;
}

struct RevolutionData {
    uint32_t duration = 0;
    uint32_t count = 0;
    Bytes values;
};

// The revolutions of one track. Bit k of the endless stream (bit k mod n of the
// revolution) is the cell that ends at time (k + 1) x cell, where a 1 bit has its
// transition, moved by its own jitter. Revolution r holds bits start + r x span up to
// the next one, span being n times revolution_span; its index pulses are at the cell
// borders there.
std::vector<RevolutionData> track_flux(const ScpTrackPlan& plan, const ScpOptions& options,
                                       std::mt19937& random) {
    const long bits = static_cast<long>(plan.revolution.size()) * 8;
    // The cell time scales inversely with rpm, so a faster drive gives shorter cells; a tick is
    // the base tick times resolution plus one.
    const double cell = zone_cell_ns(plan.zone) * NOMINAL_RPM / options.rpm;
    const double tick = SCP_BASE_TICK_NS * (options.resolution + 1);
    // For example, a 6000-byte revolution has 48000 bits, and a span factor of 1.0 makes each
    // listed revolution exactly one pass.
    const long span = std::lround(bits * options.revolution_span);
    // normal_distribution needs a positive deviation, so 1.0 is used when jitter is off; it is
    // then never sampled.
    std::normal_distribution<double> jitter(0.0, options.jitter_ns > 0 ? options.jitter_ns : 1.0);

    long start =
        options.random_index ? static_cast<long>(random() % static_cast<uint32_t>(bits)) : 0;
    std::vector<std::pair<long, long>> spans;
    // Without index cueing, a leading partial revolution of 30% to just under 90% of the bits,
    // ending at start, is listed before the full ones.
    if (!options.index_cued) {
        long part = static_cast<long>(bits * (0.3 + 0.6 * (random() % 1000) / 1000.0));
        spans.push_back({start - part, start});
    }
    for (int r = 0; r < options.revolutions; r++)
        spans.push_back({start + r * span, start + (r + 1) * span});

    std::vector<RevolutionData> out;
    for (const auto& [first, last] : spans) {
        RevolutionData data;
        // previous begins at the span's first cell border, so the first gap runs from the index
        // pulse and duration spans border to border in ticks.
        long long previous = std::llround(first * cell / tick);
        data.duration = static_cast<uint32_t>(std::llround(last * cell / tick) - previous);
        for (long k = first; k < last; k++) {
            // The double modulo maps negative k from a leading part into range: k = -3 with 48000
            // bits reads bit 47997.
            long i = ((k % bits) + bits) % bits;
            if (!bit_of(plan.revolution, i)) continue;
            double time = (k + 1) * cell + (options.jitter_ns > 0 ? jitter(random) : 0.0);
            long long now = std::llround(time / tick);
            put_interval(data.values, data.count, now - previous);
            previous = now;
        }
        out.push_back(std::move(data));
    }
    return out;
}

}  // namespace

int scp_entry_of(ScpConvention convention, int halftrack) {
    // Other conventions put halftrack h at entry h-2 (2 gives 0); entry_tracks holds only whole
    // tracks at h/2-1 and returns -1 for odd ones, which scp_file skips.
    if (convention != ScpConvention::entry_tracks) return halftrack - 2;
    return halftrack % 2 == 0 ? halftrack / 2 - 1 : -1;
}

Bytes scp_file(const std::vector<ScpTrackPlan>& tracks, const ScpOptions& options) {
    const int table_end = SCP_TABLE_OFFSET + 4 * options.table_entries;
    Bytes out(table_end, 0);
    std::memcpy(out.data(), "SCP", 3);
    out[3] = 0x19;
    // For example, three revolutions, not index-cued, with a dummy: 3 + 1 + 0 + 1 = 5 listed.
    const int listed = options.revolutions + (options.index_cued ? 0 : 1) +
                       (options.trailing_empty_revolution ? 1 : 0) +
                       (options.dummy_revolution ? 1 : 0);
    out[5] = static_cast<uint8_t>(listed);
    bool pairs = options.convention == ScpConvention::entry_pairs;
    out[8] = static_cast<uint8_t>(
        (options.index_cued ? SCP_FLAG_INDEX : 0) |
        (options.convention == ScpConvention::entry_halftracks ? SCP_FLAG_96TPI : 0));
    out[10] = pairs ? 0 : 1;
    out[11] = options.resolution;

    std::mt19937 random(options.seed);
    std::vector<std::pair<size_t, size_t>> dummies;  // (block, fields) of each dummy revolution
    int last = 0;
    for (const ScpTrackPlan& plan : tracks) {
        int entry = scp_entry_of(options.convention, plan.halftrack);
        // Skipped tracks get no block and keep table offset 0.
        if (entry < 0 || entry >= options.table_entries || plan.revolution.empty()) continue;
        last = std::max(last, entry);
        std::vector<RevolutionData> revolutions = track_flux(plan, options, random);
        if (options.trailing_empty_revolution) revolutions.push_back({});

        size_t block = out.size();
        write_le32(&out[SCP_TABLE_OFFSET + 4 * entry], static_cast<uint32_t>(block));
        // The fields area fits every listed revolution; a trailing empty one gets zero duration
        // and count and an offset to the block's current end.
        out.resize(block + BLOCK_HEADER + REVOLUTION_FIELDS * listed, 0);
        std::memcpy(&out[block], "TRK", 3);
        out[block + 3] = static_cast<uint8_t>(entry);
        for (int r = 0; r < static_cast<int>(revolutions.size()); r++) {
            uint8_t* fields = &out[block + BLOCK_HEADER + REVOLUTION_FIELDS * r];
            write_le32(fields, revolutions[r].duration);
            write_le32(fields + 4, revolutions[r].count);
            // Each flux offset is relative to the block start, taken before its values are
            // appended.
            write_le32(fields + 8, static_cast<uint32_t>(out.size() - block));
            out.insert(out.end(), revolutions[r].values.begin(), revolutions[r].values.end());
        }
        if (options.dummy_revolution) {
            // The dummy takes the last fields slot and copies revolution 0's duration and count;
            // its offset waits until the file is complete.
            size_t fields = block + BLOCK_HEADER + REVOLUTION_FIELDS * (listed - 1);
            write_le32(&out[fields], revolutions[0].duration);
            write_le32(&out[fields + 4], revolutions[0].count);
            dummies.push_back({block, fields});
        }
    }
    // A nonnegative last_entry overrides the highest entry actually written.
    out[7] = static_cast<uint8_t>(options.last_entry >= 0 ? options.last_entry : last);
    // A dummy revolution's flux offset is the file's end, relative to its block.
    for (const auto& [block, fields] : dummies) {
        write_le32(&out[fields + 8], static_cast<uint32_t>(out.size() - block));
    }
    uint32_t sum = 0;
    // The sum of every byte from the table on, wrapping at 2^32, is taken last so it covers the
    // dummy offsets; wrong_checksum adds one.
    for (size_t i = SCP_TABLE_OFFSET; i < out.size(); i++) sum += out[i];
    write_le32(&out[12], options.wrong_checksum ? sum + 1 : sum);
    return out;
}

Bytes disk_to_scp(const TestDisk& disk, const ScpOptions& options, bool halftracks,
                  const TrackLayout& layout) {
    std::vector<ScpTrackPlan> tracks;
    for (int track = 1; track <= disk.tracks; track++) {
        Bytes revolution = track_gcr(disk, track, layout);
        tracks.push_back({2 * track, revolution, speed_map[track]});
        // entry_tracks cannot hold halftracks, so odd halftracks repeating the whole track's
        // revolution are added only under the other conventions.
        if (halftracks && options.convention != ScpConvention::entry_tracks) {
            tracks.push_back({2 * track + 1, revolution, speed_map[track]});
        }
    }
    return scp_file(tracks, options);
}

}  // namespace fixtures
