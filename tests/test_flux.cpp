// Flux to bits: rotation speed, zone from the interval histogram, and the
// phase-locked loop under jitter, speed changes and noise pulses.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fixtures.h"
#include "flux.h"
#include "scp.h"
#include "scp_support.h"

namespace {

using fixtures::Bytes;

// Track `track` of a random disk, as long as a revolution of `zone` holds.
Bytes revolution_at(int track, int zone) {
    static const fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    fixtures::TrackLayout layout;
    layout.length = static_cast<int>(NOMINAL_CAPACITY[zone]);
    return fixtures::track_gcr(disk, track, layout);
}

// The fixture's flux of one track, read back through the SCP reader.
std::vector<FluxRevolution> flux_of_track(const Bytes& revolution, int zone,
                                          const fixtures::ScpOptions& options, double& tick_ns) {
    static std::vector<Bytes> keep;  // the parsed image points into the file's bytes
    keep.push_back(fixtures::scp_file({{2, revolution, zone}}, options));
    ScpImage image;
    EXPECT_EQ(parse_scp(keep.back().data(), keep.back().size(), image), "");
    std::vector<FluxRevolution> out;
    for (const ScpRevolution& r : image.tracks.at(0).revolutions) out.push_back(scp_flux(r));
    tick_ns = image.tick_ns;
    return out;
}

bool bit(const std::vector<uint8_t>& bits, std::size_t i) {
    return (bits[i / 8] >> (7 - i % 8)) & 1;
}

// The first `count` decoded bits against the revolution repeated from its bit 0.
std::size_t wrong_bits(const FluxBits& decoded, const Bytes& revolution, std::size_t count) {
    std::size_t wrong = 0;
    std::size_t n = revolution.size() * 8;
    for (std::size_t i = 0; i < count; i++) {
        bool expected = (revolution[(i % n) / 8] >> (7 - i % 8)) & 1;
        if (bit(decoded.bits, i) != expected) wrong++;
    }
    return wrong;
}

struct SpeedCase {
    double rpm;
    double jitter_ns;
};
const SpeedCase SPEEDS[] = {{300, 0}, {300, 100}, {295, 200}, {305, 200}, {360, 100}};

TEST(FluxZone, FoundFromTheIntervalsAtEverySpeed) {
    for (int zone = 0; zone < 4; zone++) {
        for (const SpeedCase& speed : SPEEDS) {
            fixtures::ScpOptions options;
            options.rpm = speed.rpm;
            options.jitter_ns = speed.jitter_ns;
            options.revolutions = 1;
            double tick = 0;
            // Written on a track of another zone: only the flux tells.
            int track = zone == 3 ? 20 : 5;
            std::vector<FluxRevolution> flux =
                flux_of_track(revolution_at(track, zone), zone, options, tick);
            EXPECT_EQ(find_flux_zone(flux[0], tick), zone)
                << speed.rpm << " rpm, " << speed.jitter_ns << " ns";
        }
    }
}

TEST(FluxDecoder, EveryBitBackAtEverySpeedAndZone) {
    for (int zone = 0; zone < 4; zone++) {
        const Bytes revolution = revolution_at(1, zone);
        const std::size_t n = revolution.size() * 8;
        for (const SpeedCase& speed : SPEEDS) {
            fixtures::ScpOptions options;
            options.rpm = speed.rpm;
            options.jitter_ns = speed.jitter_ns;
            options.random_index = false;
            options.seed = static_cast<uint32_t>(zone + 10);
            double tick = 0;
            std::vector<FluxRevolution> flux = flux_of_track(revolution, zone, options, tick);
            FluxBits decoded = decode_flux(flux, tick, zone, 2 * n);
            SCOPED_TRACE(::testing::Message() << "zone " << zone << ", " << speed.rpm << " rpm, "
                                              << speed.jitter_ns << " ns");
            ASSERT_EQ(decoded.bit_count, 2 * n);
            EXPECT_EQ(decoded.first_revolution_bits, n);
            EXPECT_EQ(wrong_bits(decoded, revolution, 2 * n), 0u);
        }
    }
}

// Intervals made here from the bits, read at 304 rpm: each transition moved by up to
// 10 % of a cell (uniformly); optionally a noise pulse 1 us after every 7th transition,
// or a cell that drifts by up to 8 % and back over the revolution.
TEST(FluxDecoder, HoldsAtTenPercentJitterDriftAndNoisePulses) {
    const int zone = 2;
    const Bytes revolution = revolution_at(19, zone);
    const std::size_t n = revolution.size() * 8;
    const double tick = 25.0;
    const double cell = zone_cell_ns(zone) * 300.0 / 304.0;
    struct HoldCase {
        const char* label;
        bool noise;
        double drift;
    };
    const HoldCase cases[] = {
        {"jitter", false, 0.0}, {"jitter and noise", true, 0.0}, {"jitter and drift", false, 0.08}};
    for (const HoldCase& c : cases) {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> offset(-0.1 * cell, 0.1 * cell);
        FluxRevolution flux;
        flux.duration = static_cast<uint32_t>(std::lround(n * cell / tick));
        long long previous = 0;
        double border = 0;  // end of cell k
        int ones = 0;
        for (std::size_t k = 1; k <= n; k++) {
            border += cell * (1 + c.drift * std::sin(2 * M_PI * static_cast<double>(k) / n));
            if (!((revolution[(k % n) / 8] >> (7 - k % 8)) & 1)) continue;
            long long now = std::llround((border + offset(random)) / tick);
            if (c.noise && ++ones % 7 == 0) {
                long long pulse = previous + 40;  // 1 us
                flux.intervals.push_back(static_cast<uint32_t>(pulse - previous));
                previous = pulse;
            }
            flux.intervals.push_back(static_cast<uint32_t>(now - previous));
            previous = now;
        }
        FluxBits decoded = decode_flux({flux}, tick, zone, n);
        ASSERT_EQ(decoded.bit_count, n) << c.label;
        // Bit k of the stream is bit k mod n of the revolution; the stream starts at bit 1.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < n; i++) {
            std::size_t k = (i + 1) % n;
            bool expected = (revolution[k / 8] >> (7 - k % 8)) & 1;
            if (bit(decoded.bits, i) != expected) wrong++;
        }
        EXPECT_EQ(wrong, 0u) << c.label;
    }
}

TEST(FluxDecoder, StopsAtTheBitLimitWhateverTheFlux) {
    struct LimitCase {
        const char* label;
        FluxRevolution flux;
        std::size_t max_bits;
        std::size_t expected_bits;
    };
    const LimitCase cases[] = {
        {"limit inside the revolution", {{130, 130, 260, 390}, 8000000}, 3, 3},
        // 9 cells of no flux are 8 zero bits and a 1 (3.25 us cells at 25 ns ticks).
        {"long gap", {{1170}, 8000000}, 100, 9},
        {"gap far longer than the limit", {{4000000000u}, 8000000}, 50, 50},
        {"no flux", {{}, 8000000}, 50, 0},
        {"unknown duration", {{130, 260}, 0}, 50, 3},
    };
    for (const LimitCase& c : cases) {
        FluxBits decoded = decode_flux({c.flux}, 25.0, 3, c.max_bits);
        EXPECT_EQ(decoded.bit_count, c.expected_bits) << c.label;
        EXPECT_EQ(decoded.bits.size(), (c.expected_bits + 7) / 8) << c.label;
    }
}

TEST(FluxDecoder, ScaleFollowsTheRevolutionDuration) {
    struct ScaleCase {
        uint32_t duration_ticks;
        double tick_ns;
        double expected;
    };
    const ScaleCase cases[] = {
        {8000000, 25.0, 1.0},            // 200 ms: 300 rpm
        {4000000, 50.0, 1.0},            // the same at a coarser tick
        {8135593, 25.0, 300.0 / 295.0},  // 295 rpm
        {7868852, 25.0, 300.0 / 305.0},  // 305 rpm
        {6666667, 25.0, 300.0 / 360.0},  // a 360 rpm drive
        {0, 25.0, 1.0},                  // unknown
        {1, 25.0, 1.0},                  // no drive turns that fast
        {40000000, 25.0, 1.0},           // nor that slowly (60 rpm)
    };
    for (const ScaleCase& c : cases) {
        FluxRevolution flux{{}, c.duration_ticks};
        EXPECT_NEAR(revolution_scale(flux, c.tick_ns), c.expected, 1e-6) << c.duration_ticks;
    }
}

}  // namespace
