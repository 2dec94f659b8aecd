// Bit-level fixtures: streams written as strings of 0 and 1, and tracks whose bits are
// rotated by any number of bits, as a file that does not frame its bytes on the sync
// marks stores them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "fixtures.h"

namespace fixtures {

// Bits packed most significant bit first (bit i in byte i / 8 at 0x80 >> i % 8).
struct BitString {
    Bytes bytes;       // the last byte padded with 0 bits
    size_t count = 0;  // bits
};

// The bits of `pattern`: each '0' or '1' is one bit, every other character is ignored
// (so "0101 0010" may be spaced for reading).
BitString bits(const std::string& pattern);

// The circle of 8 x track.size() bits turned so that bit `offset` (taken modulo the
// bit count) becomes bit 0: bit i of the result is bit (i + offset) of `track`.
Bytes rotate_bits(const Bytes& track, size_t offset);

// G64 file of a disk's whole tracks, as disk_to_g64, with the revolution of each track
// T turned by offset_of(T) bits (rotate_bits): an offset that is no multiple of 8 puts
// every block out of step with the bytes.
Bytes disk_to_turned_g64(const TestDisk& disk, const std::function<size_t(int)>& offset_of);

}  // namespace fixtures
