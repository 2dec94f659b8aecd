// From flux transitions to the bits a 1541 reads: rotation speed per revolution, the
// zone a track was written at, and a phase-locked loop that turns intervals into cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The speed a 1541 turns at, and one revolution at that speed in nanoseconds.
constexpr double NOMINAL_RPM = 300.0;
constexpr double NOMINAL_REVOLUTION_NS = 60e9 / NOMINAL_RPM;

// A 1541 writes one bit cell per (16 - zone) / 4 microseconds of its zone clock:
// 4.00 us in zone 0 up to 3.25 us in zone 3 (at 300 rpm).
constexpr double zone_cell_ns(int zone) { return 250.0 * (16 - zone); }

// The loop may move its cell at most this far from the revolution's nominal cell.
constexpr double PLL_CELL_LIMIT = 0.10;

// A revolution as a list of intervals between flux transitions.
struct FluxRevolution {
    std::vector<uint32_t> intervals;  // ticks
    uint32_t duration = 0;            // index to index, ticks (0 = unknown)
};

// The speed factor of a revolution: its duration over 200 ms (1 at 300 rpm, above 1
// when the drive turns slower). A duration that no drive turns at (outside 240-420
// rpm, or unknown) gives 1.
double revolution_scale(const FluxRevolution& revolution, double tick_ns);

// The zone 0..3 whose cells (1, 2 and 3 of them) best explain the intervals of
// `revolution` once scaled to 300 rpm, judged from a histogram of the intervals.
// 3 (the densest zone) when there are none.
int find_flux_zone(const FluxRevolution& revolution, double tick_ns);

// Bits decoded from flux, packed most significant bit first.
struct FluxBits {
    std::vector<uint8_t> bits;
    std::size_t bit_count = 0;
    std::size_t first_revolution_bits = 0;  // cells in the first revolution (0 unless all read)
};

// Runs the loop over the revolutions one after the other (as one stream: the next
// revolution starts where the last one ended, and the time from a revolution's last
// transition to its end, by its duration, adds to the next revolution's first interval) at the cell
// of `zone`, scaled per revolution by its own speed, and stops after `max_bits` bits. Each
// transition is a 1 bit, the cells before it 0 bits. A transition less than half a cell after the
// last one is taken for noise and merged into the next interval.
FluxBits decode_flux(const std::vector<FluxRevolution>& revolutions, double tick_ns, int zone,
                     std::size_t max_bits);
