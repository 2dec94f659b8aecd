// The first byte of an input of the options harness (fuzz_options.cpp): switches of
// the scanner added to those of the repair layout that follows (repair_input.h).
//   bit 0 -v, bit 1 -w, bit 2 -f, bit 3 compare the image with itself instead of
//   scanning it, bit 4 write the loaded disk as G64, D64 and ZUB and read each back,
//   bits 5-7 one more option (EXTRA_OPTIONS in fuzz_options.cpp)
#pragma once

#include <cstdint>

namespace fuzz {

constexpr uint8_t EXTRA_VERBOSE = 0x01;
constexpr uint8_t EXTRA_WAIT = 0x02;
constexpr uint8_t EXTRA_NO_BAD_GCR_DETECTION = 0x04;
constexpr uint8_t EXTRA_COMPARE = 0x08;
constexpr uint8_t EXTRA_ROUND_TRIP = 0x10;
constexpr int EXTRA_OPTION_SHIFT = 5;

}  // namespace fuzz
