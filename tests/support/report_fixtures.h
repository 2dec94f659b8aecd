// A disk with one fault of each kind the reports show, known in advance: the source of
// truth for the JSON, disk map and collection page tests.
#pragma once

#include <cstdint>
#include <vector>

#include "fixtures.h"

namespace fixtures {

struct KnownFault {
    int track;
    int sector;
    uint8_t code;  // the sector result the decoder must report
};

// The faults injected into the sectors of faults_disk(), in track order.
const std::vector<KnownFault>& report_faults();

// make_sample_disk() (ID "SD", mostly freshly formatted sectors) with report_faults()
// injected.
TestDisk faults_disk();

// Tracks of faults_g64() that hold no sector data.
constexpr int FAULTS_UNFORMATTED_TRACK = 30;  // absent from the file: unformatted
constexpr int FAULTS_KILLER_TRACK = 36;       // 6250 bytes of 0xFF: a killer track

// G64 of faults_disk(): tracks 1..35 as built, track 30 left out, track 36 a killer.
Bytes faults_g64();

}  // namespace fixtures
