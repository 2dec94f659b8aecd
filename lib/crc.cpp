#include "crc.h"

namespace {
constexpr uint32_t POLYNOMIAL = 0x04C11DB7;
constexpr uint32_t INITIAL_REMAINDER = 0xFFFFFFFF;
constexpr uint32_t FINAL_XOR = 0xFFFFFFFF;
}  // namespace

uint32_t crcTable[256];

uint32_t reflect(uint32_t value, int bits) {
    uint32_t reflection = 0;
    for (int bit = 0; bit < bits; bit++) {
        if (value & 1) reflection |= 1u << (bits - 1 - bit);
        value >>= 1;
    }
    return reflection;
}

void crcInit() {
    for (uint32_t dividend = 0; dividend < 256; dividend++) {
        uint32_t remainder = dividend << 24;
        for (int bit = 0; bit < 8; bit++) {
            bool top = remainder & 0x80000000u;
            remainder <<= 1;
            if (top) remainder ^= POLYNOMIAL;
        }
        crcTable[dividend] = remainder;
    }
}

uint32_t crcFast(const uint8_t* data, size_t count) {
    uint32_t remainder = INITIAL_REMAINDER;
    for (size_t i = 0; i < count; i++) {
        uint32_t index = (remainder >> 24) ^ reflect(data[i], 8);
        remainder = (remainder << 8) ^ crcTable[index & 0xFF];
    }
    return reflect(remainder, 32) ^ FINAL_XOR;
}
