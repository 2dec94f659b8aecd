// Numbering equal stretches of bytes: equal numbers exactly for equal bytes, whatever
// the stretch length and however the bytes repeat.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "case_name.h"
#include "window_classes.h"

namespace {

using fixtures::PrintTo;

using Bytes = std::vector<uint8_t>;

// Thue-Morse bits as bytes 0 and 1: the sequence and its complement have equal
// polynomial hashes modulo 2^64 for any odd base once the length reaches 2^11, so
// they make two different stretches that share a hash.
Bytes thue_morse(int length, bool complement) {
    Bytes bits(static_cast<std::size_t>(length));
    for (int i = 0; i < length; i++) {
        bits[static_cast<std::size_t>(i)] = static_cast<uint8_t>(
            (std::popcount(static_cast<unsigned>(i)) & 1) ^ (complement ? 1 : 0));
    }
    return bits;
}

struct WindowCase {
    const char* name;
    Bytes data;  // the stretches read stay inside these bytes
    std::vector<int> positions;
    int length;
};

// Pseudo-random bytes drawn from `alphabet` letters, so that short stretches repeat.
Bytes noise(uint32_t seed, int size, int alphabet) {
    Bytes bytes(static_cast<std::size_t>(size));
    uint32_t state = seed;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>((state >> 16) % static_cast<uint32_t>(alphabet));
    }
    return bytes;
}

Bytes periodic(int size, int period) {
    Bytes bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; i++)
        bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(0x40 + i % period);
    return bytes;
}

std::vector<int> every_position(int first, int last) {
    std::vector<int> positions(static_cast<std::size_t>(last - first + 1));
    std::iota(positions.begin(), positions.end(), first);
    return positions;
}

std::vector<WindowCase> window_cases() {
    Bytes collision = thue_morse(2048, false);
    const Bytes complement = thue_morse(2048, true);
    collision.insert(collision.end(), complement.begin(), complement.end());
    collision.insert(collision.end(), collision.begin(), collision.begin() + 2048);
    return {
        {"ShortKeysOnNoise", noise(1, 600, 3), every_position(0, 590), 7},
        {"OneKeyOnNoise", noise(2, 600, 2), every_position(0, 590), 8},
        {"JustOverAKey", noise(3, 600, 2), every_position(0, 590), 9},
        {"TwoKeyWordsOnNoise", noise(4, 900, 2), every_position(0, 800), 15},
        {"TwoWholeKeyWords", noise(5, 900, 2), every_position(0, 800), 16},
        {"JustOverTwoKeyWords", noise(6, 900, 2), every_position(0, 800), 17},
        {"Periodic", periodic(1200, 37), every_position(0, 900), 300},
        {"AllZeros", Bytes(700, 0), every_position(0, 600), 64},
        {"ScatteredPositions", periodic(3000, 11), {2500, 3, 14, 2000, 25, 7, 18, 1}, 500},
        {"HashCollision", collision, {0, 2048, 4096, 1, 2049}, 2048},
    };
}

class WindowClasses : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowClasses, EqualNumbersExactlyForEqualBytes) {
    const WindowCase& c = GetParam();
    const int count = static_cast<int>(c.positions.size());
    // The short form reads eight bytes from each position.
    Bytes data = c.data;
    data.resize(data.size() + 8, 0);
    std::vector<int> classes(c.positions.size(), -1);
    window_classes(data.data(), c.positions.data(), count, c.length, classes.data());
    for (int a = 0; a < count; a++) {
        ASSERT_GE(classes[static_cast<std::size_t>(a)], 0);
        ASSERT_LT(classes[static_cast<std::size_t>(a)], count);
        for (int b = 0; b < a; b++) {
            const bool equal = std::memcmp(data.data() + c.positions[static_cast<std::size_t>(a)],
                                           data.data() + c.positions[static_cast<std::size_t>(b)],
                                           static_cast<std::size_t>(c.length)) == 0;
            ASSERT_EQ(classes[static_cast<std::size_t>(a)] == classes[static_cast<std::size_t>(b)],
                      equal)
                << "positions " << c.positions[static_cast<std::size_t>(a)] << " and "
                << c.positions[static_cast<std::size_t>(b)];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowClasses, testing::ValuesIn(window_cases()),
                         fixtures::CaseName());

}  // namespace
