/*
 * Tests the CRC-32 routines: crcInit is called before crcFast, whose results are checked against
 * known check values, an empty input, and a bit-by-bit computation over random data. The reflect
 * helper is checked against a table of values and widths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crc.h"

namespace {

uint32_t crc_of(const std::string& text) {
    // Calling crcInit here means no test relies on another having called it first.
    crcInit();
    return crcFast(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Crc32, KnownCheckValues) {
    EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc_of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(crc_of("a"), 0xE8B7BE43u);
}

TEST(Crc32, OfNothingIsZero) {
    crcInit();
    const uint8_t unused = 0xAB;
    EXPECT_EQ(crcFast(&unused, 0), 0u);
}

// The same CRC computed bit by bit, least significant bit first with the reversed
// polynomial: no table and no reflection.
uint32_t bitwise_crc32(const std::vector<uint8_t>& data) {
    // Starting at all ones and complementing at the end makes an empty input give ~0xFFFFFFFF = 0,
    // the value OfNothingIsZero expects.
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

TEST(Crc32, AgreesWithABitwiseComputation) {
    std::mt19937 random(12345);
    crcInit();
    // Lengths from one byte to several thousand, odd and even, all from one fixed seed.
    for (size_t length : {1u, 2u, 3u, 255u, 256u, 512u, 4099u}) {
        std::vector<uint8_t> data(length);
        for (uint8_t& b : data) b = static_cast<uint8_t>(random());
        EXPECT_EQ(crcFast(data.data(), data.size()), bitwise_crc32(data)) << length;
    }
}

struct ReflectCase {
    uint32_t value;
    int bits;
    uint32_t reflected;
};

// For example, 0x0B in 4 bits is 1011, reversed to 1101 = 0x0D.
TEST(Reflect, ReversesTheLowBitsAndClearsTheRest) {
    const ReflectCase cases[] = {
        {0x01, 8, 0x80},
        {0xF0, 8, 0x0F},
        {0x1FF, 8, 0xFF},  // bit 8 lies above the 8 reflected bits
        {0xA5F0, 8, 0x0F},
        {0x0B, 4, 0x0D},
        {0x01, 32, 0x80000000u},
        {0xFFFFFFFFu, 32, 0xFFFFFFFFu},
        {0x12345678u, 32, 0x1E6A2C48u},
        {0x00, 32, 0x00},
    };
    for (const ReflectCase& c : cases) {
        // On failure the value (in hex) and the width name the case.
        EXPECT_EQ(reflect(c.value, c.bits), c.reflected) << std::hex << c.value << "/" << c.bits;
    }
}

}  // namespace
