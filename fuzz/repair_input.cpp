/*
 * Turns the six-byte prefix of a repair input into option words, an image extension and answer
 * bytes, and builds such inputs from chosen values for seeds. split_repair_input reads back what
 * join_repair_input writes for a format index below 5, answers of at most 255 bytes and any
 * switch, level and track bytes.
 */
#include "repair_input.h"

#include <algorithm>

namespace fuzz {
namespace {

// Index 0 leaves the alignment alone; "x" is not a known choice and is refused by
// the option itself.
constexpr const char* ALIGNMENT_OPTIONS[] = {nullptr, "-a0", "-ag", "-aw",
                                             "-as",   "-aa", "-an", "-ax"};

// Track bytes are taken modulo 64, so 64 gives -S0 and 200 gives -S8; only a raw 0 leaves the
// option out.
constexpr int TRACK_MODULUS = 64;
constexpr std::size_t MAX_ANSWERS = 255;

std::string numbered(const char* option, int value) { return option + std::to_string(value); }

std::vector<std::string> options_of(const uint8_t* prefix) {
    std::vector<std::string> words;
    uint8_t switches = prefix[1];
    uint8_t levels = prefix[2];
    if (switches & SWITCH_HALFTRACKS) words.push_back("-h");
    if (switches & SWITCH_REAL_RPM) words.push_back("-3");
    if (switches & SWITCH_REDUCE_GAPS) words.push_back("-g");
    if (switches & SWITCH_REDUCE_BAD_GCR) words.push_back("-0");
    if (switches & SWITCH_NO_SYNC_REDUCTION) words.push_back("-r0");
    // Bits 5-7 give 0..7, one index per table entry, and index 0 yields a null pointer that adds
    // no word.
    if (const char* alignment = ALIGNMENT_OPTIONS[switches >> ALIGNMENT_SHIFT])
        words.push_back(alignment);

    // Example: levels 0x35 gives -f1 from bits 0-1, -c from bit 2 and -G3 from bits 4-7.
    if (int level = levels & LEVEL_MASK) words.push_back(numbered("-f", level));
    if (levels & LEVEL_IGNORE_MIN_CAPACITY) words.push_back("-c");
    if (levels & LEVEL_FILL_FF) words.push_back("-bf");
    int gap = levels >> GAP_SHIFT;
    if (gap == GAP_NEGATIVE) {
        words.push_back("-G-5");
    } else if (gap == GAP_HUGE) {
        words.push_back("-G99999");
    } else if (gap != 0) {
        words.push_back(numbered("-G", gap));
    }

    if (prefix[3] != 0) words.push_back(numbered("-S", prefix[3] % TRACK_MODULUS));
    if (prefix[4] != 0) words.push_back(numbered("-E", prefix[4] % TRACK_MODULUS));
    return words;
}

}  // namespace

RepairInput split_repair_input(const uint8_t* data, std::size_t size) {
    RepairInput input;
    if (size < REPAIR_PREFIX_SIZE) {
        input.image = data;
        input.image_size = size;
        return input;
    }
    input.extension = REPAIR_EXTENSIONS[data[0] % REPAIR_FORMATS];
    input.options = options_of(data);
    std::size_t rest = size - REPAIR_PREFIX_SIZE;
    // The count is capped by what follows the prefix: with 10 bytes in all and byte 5 at 200, the
    // 4 remaining bytes become answers and the image is empty, pointing at the input's end.
    std::size_t answer_count = std::min<std::size_t>(data[5], rest);
    const uint8_t* answers = data + REPAIR_PREFIX_SIZE;
    input.answers.assign(answers, answers + answer_count);
    input.image = answers + answer_count;
    input.image_size = rest - answer_count;
    return input;
}

std::vector<uint8_t> join_repair_input(const RepairChoices& choices, const std::string& answers,
                                       const std::vector<uint8_t>& image) {
    // Byte 5 can count at most 255 answers, so longer answer strings are cut to that length before
    // the count is written.
    std::size_t answer_count = std::min(answers.size(), MAX_ANSWERS);
    std::vector<uint8_t> bytes;
    bytes.reserve(REPAIR_PREFIX_SIZE + answer_count + image.size());
    // This order must match the bytes split_repair_input and options_of read: format, switches,
    // levels, start, end, answer count.
    for (uint8_t b : {static_cast<uint8_t>(choices.format), choices.switches, choices.levels,
                      choices.start, choices.end, static_cast<uint8_t>(answer_count)}) {
        bytes.push_back(b);
    }
    bytes.insert(bytes.end(), answers.begin(), answers.begin() + static_cast<long>(answer_count));
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

}  // namespace fuzz
