// The disk images the benchmarks and the output check work on, built with the test
// fixtures: whole images as file bytes, ready to be written and loaded as a user would.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

namespace bench {

// A full 35-track disk of pseudo-random sectors as a ZUB file, every track captured
// from its own offset.
fixtures::Bytes standard_zub();

// The disk of standard_zub() as an SCP flux capture: 35 tracks of 3 revolutions each,
// read at 300 rpm with 100 ns of jitter, the index anywhere (about 8 MB).
fixtures::Bytes standard_scp();

// A 42-track disk with halftracks as a ZUB file: 84 captures, halftrack N.5 holding a
// capture of track N.
fixtures::Bytes halftrack_zub();

// The disk of standard_zub() captured again from other offsets, with longer syncs and
// one sector changed: the second image of a comparison.
fixtures::Bytes second_capture_zub();

// A 35-track disk whose header or data checksum is wrong in DAMAGED_SECTORS sectors.
constexpr int DAMAGED_SECTORS = 10;
fixtures::Bytes damaged_zub();

// 84 captures of good GCR without any sync mark and without a repeat: the byte-wise
// cycle search runs in full on every one of them.
fixtures::Bytes worst_case_zub();

// The disk of standard_zub() in the other formats read, for the whole-process
// measurements: a G64, a D64 (no error bytes) and a ZU2 of the same captures.
fixtures::Bytes standard_g64();
fixtures::Bytes standard_d64();
fixtures::Bytes standard_zu2();

// Captures that drive the track analysis to its worst cases, as a ZUB of the 35
// whole tracks or, with `halftracks`, of all 84 halftracks 1.0 to 42.5:
// sync_dense     the bytes 53 FF repeated: a sync mark every two bytes;
// noise          pseudo-random bytes;
// periodic_below a pseudo-random stretch with a sync mark every 200 bytes, repeated
//                with a period 10 bytes shorter than the zone's lowest accepted length;
// periodic_above the same with a period 10 bytes longer.
enum class Hostile { sync_dense, noise, periodic_below, periodic_above };
fixtures::Bytes hostile_zub(Hostile kind, bool halftracks);

// A named image file for the output check.
struct NamedImage {
    std::string name;
    fixtures::Bytes bytes;
};

// Images with faults of every kind the tools report (sector errors, bad GCR, killer,
// unformatted and sync-less tracks, odd gaps and alignments) in every format read, as
// well as the images above.
std::vector<NamedImage> check_images();

// The images of the speed measurements (bench/measure_speed.sh): the standard disk
// in every format, and the hostile captures above.
std::vector<NamedImage> speed_images();

}  // namespace bench
