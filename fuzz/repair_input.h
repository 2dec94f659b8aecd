// Layout of one input of the repair harness. The repair needs more than an image: the
// user's answers on standard input, the options and the image's format. The input
// therefore starts with a short prefix:
//   byte 0  image format: value % 5 picks ZUB, ZU2, G64, D64, SCP
//   byte 1  switches: bit 0 -h, bit 1 -3, bit 2 -g, bit 3 -0, bit 4 -r0,
//           bits 5-7 alignment choice (0 none, then -a0 -ag -aw -as -aa -an -ax)
//   byte 2  bits 0-1 bad GCR level (0 none, else -f1..-f3), bit 2 -c, bit 3 -bf,
//           bits 4-7 gap match length (0 none, 1..13 -G1..-G13, 14 -G-5, 15 -G99999)
//   byte 3  start track: 0 none, else -S(value % 64)
//   byte 4  end track: 0 none, else -E(value % 64)
//   byte 5  number of answer bytes n
//   then n answer bytes (fewer when the input ends first), then the image file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

constexpr std::size_t REPAIR_PREFIX_SIZE = 6;

// Byte 1.
constexpr uint8_t SWITCH_HALFTRACKS = 0x01;
constexpr uint8_t SWITCH_REAL_RPM = 0x02;
constexpr uint8_t SWITCH_REDUCE_GAPS = 0x04;
constexpr uint8_t SWITCH_REDUCE_BAD_GCR = 0x08;
constexpr uint8_t SWITCH_NO_SYNC_REDUCTION = 0x10;
constexpr int ALIGNMENT_SHIFT = 5;
// Byte 2.
constexpr uint8_t LEVEL_MASK = 0x03;
constexpr uint8_t LEVEL_IGNORE_MIN_CAPACITY = 0x04;
constexpr uint8_t LEVEL_FILL_FF = 0x08;
constexpr int GAP_SHIFT = 4;
constexpr int GAP_NEGATIVE = 14;
constexpr int GAP_HUGE = 15;
constexpr int REPAIR_FORMATS = 5;
constexpr const char* REPAIR_EXTENSIONS[REPAIR_FORMATS] = {"zub", "zu2", "g64", "d64", "scp"};

struct RepairInput {
    const char* extension = REPAIR_EXTENSIONS[0];
    std::vector<std::string> options;  // option words in command-line order
    std::string answers;
    const uint8_t* image = nullptr;
    std::size_t image_size = 0;
};

// Splits `data` as laid out above. An input shorter than the prefix gives no options,
// no answers and the whole input as a ZUB image.
RepairInput split_repair_input(const uint8_t* data, std::size_t size);

// The prefix that split_repair_input reads back as the given choices, followed by the
// answers (at most 255 bytes) and the image: used to build seeds.
struct RepairChoices {
    int format = 0;  // index into REPAIR_EXTENSIONS
    uint8_t switches = 0;
    uint8_t levels = 0;
    uint8_t start = 0;
    uint8_t end = 0;
};
std::vector<uint8_t> join_repair_input(const RepairChoices& choices, const std::string& answers,
                                       const std::vector<uint8_t>& image);

}  // namespace fuzz
