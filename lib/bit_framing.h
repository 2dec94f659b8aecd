// Byte framing of a GCR bit stream as a 1541 reads it.
//
// The drive's read logic shifts bits in one at a time and hands over a byte after
// every 8. A sync mark is a run of SYNC_MARK_BITS or more 1 bits; while it lasts the
// bit counter is held, and the first 0 bit after it starts a new byte. Files that
// store the bits of a track without that framing (the bits after a sync may start
// anywhere inside a byte) are turned into the bytes the drive sees by these functions.
//
// How the output is laid out:
// - Bits are taken in order and packed 8 to a byte, most significant bit first.
// - When a run of SYNC_MARK_BITS or more 1 bits ends (its next bit is a 0) while a
//   byte is partly filled, that byte is completed with 1 bits before the 0 bit starts
//   the next byte. A sync run therefore comes out as at least as many 1 bits as it
//   has, ending on a byte boundary: its last byte is 0xFF and the byte before ends in
//   bits 11, which is the mark find_sync (gcr_code.h) looks for, and the block behind
//   it starts on the byte after.
// - A run of fewer than SYNC_MARK_BITS 1 bits is data and moves no byte boundary.
// - Bits before the first sync mark are packed from the first bit given on.
// A stream whose every run of SYNC_MARK_BITS or more 1 bits is followed by a 0 bit
// that already starts a byte (sync runs of 0xFF bytes, blocks starting on byte
// boundaries, as this system writes tracks) comes out byte for byte as it went in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The shortest run of 1 bits the drive takes for a sync mark.
constexpr int SYNC_MARK_BITS = 10;

// Bits are packed most significant bit first: bit i is (bits[i / 8] >> (7 - i % 8)) & 1.
// Reads `bit_count` bits from bit 0 on as a 1541 does and returns the bytes it sees.
// A last byte left incomplete when the bits run out is not returned (the drive never
// hands it over), so a stream of n whole bytes with no sync mark gives the same n bytes.
std::vector<uint8_t> frame_bit_stream(const uint8_t* bits, size_t bit_count);

// The same for one revolution of a track: the `bit_count` bits form a circle (bit 0
// follows the last bit). Reading starts at the first bit of a sync mark, the first
// one that begins at bit 0 or later (a run that crosses from the last bit to bit 0
// begins where it starts before the end), and goes once round the circle. The bits
// round the circle are followed by that same sync mark, so a byte left incomplete at
// the end is completed with 1 bits, as the drive would read on into the mark.
// Returns an empty vector when the circle holds no sync mark followed by a 0 bit
// (then there is nothing to frame on). The result may be a few bytes longer than
// bit_count / 8: every sync run grows by up to 7 bits.
std::vector<uint8_t> frame_bit_circle(const uint8_t* bits, size_t bit_count);

// Whether the circle of `length` bytes (8 x length bits, as frame_bit_circle) holds a
// sector header or data block behind a sync mark that does not start on a byte
// boundary: after a run of SYNC_MARK_BITS or more 1 bits, the first 0 bit lies
// inside a byte and the 10 bits from it are the GCR code of HEADER_BLOCK_ID or
// DATA_BLOCK_ID. Only such a track needs framing; a track whose blocks all start on
// byte boundaries, or that has no block, is read right as it is.
bool has_unframed_block(const uint8_t* track, size_t length);
