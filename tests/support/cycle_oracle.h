// The cycle searches as first written (a comparison of blocks for every pair of
// candidates), the reference for the differential tests of lib/cycle. Same contracts
// as find_track_cycle and find_nondos_track_cycle in cycle.h; not for use outside
// the tests: their time grows with the cube of the number of sync marks.
#pragma once

#include <cstdint>

namespace oracle {

int find_track_cycle(const uint8_t* capture, int& start, int& stop, int min_capacity,
                     int max_capacity);
int find_nondos_track_cycle(const uint8_t* capture, int& start, int& stop, int min_capacity,
                            int max_capacity);

}  // namespace oracle
