// CRC-32 as zlib, PKZIP and IEEE 802.3 compute it (CRC-32/ISO-HDLC), from zlib.
#pragma once

#include <cstddef>
#include <cstdint>

// Kept for the callers that prepared the table of the former hand-written CRC;
// zlib needs no preparation, so this does nothing.
void crcInit();
// CRC-32 of `count` bytes (zlib's crc32()).
uint32_t crcFast(const uint8_t* data, size_t count);
// The lowest `bits` bits of value in reverse order; higher bits of the result are 0.
uint32_t reflect(uint32_t value, int bits);
