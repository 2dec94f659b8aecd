// CRC-32 as zlib, PKZIP and IEEE 802.3 compute it (CRC-32/ISO-HDLC).
#pragma once

#include <cstddef>
#include <cstdint>

extern uint32_t crcTable[256];

// Builds crcTable; must run before crcFast.
void crcInit();
// CRC-32 of `count` bytes.
uint32_t crcFast(const uint8_t* data, size_t count);
// The lowest `bits` bits of value in reverse order; higher bits of the result are 0.
uint32_t reflect(uint32_t value, int bits);
