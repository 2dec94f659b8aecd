#include "flux.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int ZONES = 4;
// Rotation speeds a drive may turn at; a revolution outside is taken as 300 rpm.
constexpr double SLOWEST_RPM = 240.0;
constexpr double FASTEST_RPM = 420.0;

// Histogram of intervals scaled to 300 rpm: 25 ns bins up to 3.5 cells of zone 0.
constexpr double HISTOGRAM_BIN_NS = 25.0;
constexpr int HISTOGRAM_BINS = static_cast<int>(3.5 * zone_cell_ns(0) / HISTOGRAM_BIN_NS);
// Intervals of 1, 2 and 3 cells are all that valid GCR holds.
constexpr int LONGEST_GCR_RUN = 3;
// A distance of half a cell or more from the nearest cell count counts as that much.
constexpr double WORST_RESIDUAL = 0.5;

// Share of a transition's phase error taken into the loop's next reference point,
// and of its error per cell taken into the cell length.
constexpr double PHASE_GAIN = 0.4;
constexpr double CELL_GAIN = 0.04;
// A transition closer than this many cells to the reference point is noise.
constexpr double NOISE_CELLS = 0.5;

// Squared distance (in cells) of `ns` from the nearest of 1..3 cells of `cell`.
double residual(double ns, double cell) {
    double cells = ns / cell;
    double nearest = std::clamp(std::round(cells), 1.0, static_cast<double>(LONGEST_GCR_RUN));
    double distance = std::min(std::fabs(cells - nearest), WORST_RESIDUAL);
    return distance * distance;
}

}  // namespace

double revolution_scale(const FluxRevolution& revolution, double tick_ns) {
    double duration_ns = static_cast<double>(revolution.duration) * tick_ns;
    double scale = duration_ns / NOMINAL_REVOLUTION_NS;
    if (!(scale >= NOMINAL_RPM / FASTEST_RPM && scale <= NOMINAL_RPM / SLOWEST_RPM)) return 1.0;
    return scale;
}

int find_flux_zone(const FluxRevolution& revolution, double tick_ns) {
    std::array<uint32_t, HISTOGRAM_BINS> histogram{};
    double to_bins = tick_ns / revolution_scale(revolution, tick_ns) / HISTOGRAM_BIN_NS;
    for (uint32_t interval : revolution.intervals) {
        double bin = interval * to_bins;
        if (bin < HISTOGRAM_BINS) histogram[static_cast<int>(bin)]++;
    }
    int best_zone = ZONES - 1;
    double best_score = 0;
    for (int zone = ZONES - 1; zone >= 0; zone--) {
        double score = 0;
        for (int bin = 0; bin < HISTOGRAM_BINS; bin++) {
            if (histogram[bin] == 0) continue;
            double center = (bin + 0.5) * HISTOGRAM_BIN_NS;
            score += histogram[bin] * residual(center, zone_cell_ns(zone));
        }
        if (zone == ZONES - 1 || score < best_score) {
            best_score = score;
            best_zone = zone;
        }
    }
    return best_zone;
}

FluxBits decode_flux(const std::vector<FluxRevolution>& revolutions, double tick_ns, int zone,
                     std::size_t max_bits) {
    FluxBits out;
    out.bits.assign((max_bits + 7) / 8, 0);
    double cell = 0;
    double elapsed = 0;  // time from the loop's reference point to the latest transition
    for (std::size_t r = 0; r < revolutions.size(); r++) {
        const FluxRevolution& revolution = revolutions[r];
        double nominal = zone_cell_ns(zone) * revolution_scale(revolution, tick_ns);
        double lowest = nominal * (1 - PLL_CELL_LIMIT);
        double highest = nominal * (1 + PLL_CELL_LIMIT);
        cell = r == 0 ? nominal : std::clamp(cell, lowest, highest);
        uint64_t ticks = 0;
        std::size_t used = 0;  // intervals taken from this revolution
        while (used < revolution.intervals.size() && out.bit_count < max_bits) {
            uint32_t interval = revolution.intervals[used];
            double cells = (elapsed + interval * tick_ns) / cell;
            // Rounded by truncation (cells is positive here): std::round is a library call.
            double count = std::trunc(cells + 0.5);
            if (cells >= NOISE_CELLS && count > static_cast<double>(max_bits - out.bit_count)) {
                // The limit falls among this run's 0 bits.
                out.bit_count = max_bits;
                break;
            }
            used++;
            ticks += interval;
            elapsed += interval * tick_ns;
            if (cells < NOISE_CELLS) continue;
            out.bit_count += static_cast<std::size_t>(count);
            std::size_t one = out.bit_count - 1;
            out.bits[one / 8] |= static_cast<uint8_t>(0x80 >> (one % 8));

            double error = elapsed - count * cell;
            cell = std::clamp(cell + CELL_GAIN * error / count, lowest, highest);
            elapsed = error * (1 - PHASE_GAIN);
        }
        if (used < revolution.intervals.size()) break;
        // The time from the last transition to the index belongs to the next interval,
        // and the cells in it to this revolution.
        if (revolution.duration > ticks) elapsed += (revolution.duration - ticks) * tick_ns;
        if (r == 0) {
            out.first_revolution_bits =
                out.bit_count + static_cast<std::size_t>(std::max(0.0, std::round(elapsed / cell)));
        }
    }
    out.bits.resize((out.bit_count + 7) / 8);
    return out;
}
