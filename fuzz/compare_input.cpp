/*
 * Packs two disk images into one fuzz input and splits it back: the split reads the format byte
 * and the stated size of the first image, then returns two views into the caller's buffer, and the
 * join writes that same prefix so that seeds read back unchanged.
 */
#include "compare_input.h"

#include <algorithm>

namespace fuzz {
namespace {

constexpr int FORMAT_BITS = 2;
constexpr uint8_t FORMAT_MASK = 0x03;

}  // namespace

void split_compare_input(const uint8_t* data, std::size_t size, ImagePart& first,
                         ImagePart& second) {
    // An empty part points at this static byte instead of null, so its pointer can still be used
    // with size 0.
    static const uint8_t nothing = 0;
    first = {COMPARE_EXTENSIONS[0], &nothing, 0};
    second = first;
    if (size < COMPARE_PREFIX_SIZE) return;
    first.extension = COMPARE_EXTENSIONS[data[0] & FORMAT_MASK];
    second.extension = COMPARE_EXTENSIONS[(data[0] >> FORMAT_BITS) & FORMAT_MASK];
    // Little-endian; data[4] is widened first so that shifting it by 24 cannot overflow a signed
    // int.
    uint32_t stated =
        data[1] | (data[2] << 8) | (data[3] << 16) | (static_cast<uint32_t>(data[4]) << 24);
    std::size_t rest = size - COMPARE_PREFIX_SIZE;
    first.bytes = data + COMPARE_PREFIX_SIZE;
    // Example: an input of 100 bytes stating 200 gives a first image of 95 bytes and an empty
    // second.
    first.size = std::min<std::size_t>(stated, rest);
    second.bytes = first.bytes + first.size;
    second.size = rest - first.size;
}

std::vector<uint8_t> join_compare_input(int first_format, const std::vector<uint8_t>& first,
                                        int second_format, const std::vector<uint8_t>& second) {
    uint32_t size = static_cast<uint32_t>(first.size());
    std::vector<uint8_t> bytes;
    bytes.reserve(COMPARE_PREFIX_SIZE + first.size() + second.size());
    bytes.push_back(static_cast<uint8_t>((first_format & FORMAT_MASK) |
                                         ((second_format & FORMAT_MASK) << FORMAT_BITS)));
    // Writes the size lowest byte first, the order split_compare_input reads.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(size >> shift));
    bytes.insert(bytes.end(), first.begin(), first.end());
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

}  // namespace fuzz
