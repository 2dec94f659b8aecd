// Layout of one input of the comparison harness, two images in one input:
//   byte 0     formats: bits 0-1 the first image's, bits 2-3 the second's
//              (0 ZUB, 1 ZU2, 2 G64, 3 D64), bit 4 -v (the verbose comparison
//              with its dumps of differing sectors), bit 5 --map (the picture of
//              the first disk)
//   bytes 1-4  size of the first image, little-endian (cut to what the input holds)
//   then the first image, then the second (the rest of the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

constexpr std::size_t COMPARE_PREFIX_SIZE = 5;
constexpr int COMPARE_FORMATS = 4;
constexpr uint8_t COMPARE_VERBOSE = 0x10;
constexpr uint8_t COMPARE_MAP = 0x20;
constexpr const char* COMPARE_EXTENSIONS[COMPARE_FORMATS] = {"zub", "zu2", "g64", "d64"};

struct ImagePart {
    const char* extension = COMPARE_EXTENSIONS[0];
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// Splits `data` into the two images. An input shorter than the prefix gives two empty
// ZUB images.
void split_compare_input(const uint8_t* data, std::size_t size, ImagePart& first,
                         ImagePart& second);

// The input that split_compare_input reads back as these two images (format indexes
// into COMPARE_EXTENSIONS): used to build seeds.
std::vector<uint8_t> join_compare_input(int first_format, const std::vector<uint8_t>& first,
                                        int second_format, const std::vector<uint8_t>& second);

}  // namespace fuzz
