#include "gcr_code.h"

#include <array>
#include <cstring>

namespace {

// Decoding of one 10-bit code pair: the byte in the low 8 bits (0xFF when a half is
// invalid, as the two half tables give it), bit 8 set when a half is invalid.
constexpr uint16_t PAIR_INVALID = 0x100;
consteval std::array<uint16_t, 1024> make_pair_table() {
    std::array<uint16_t, 1024> table{};
    for (unsigned pair = 0; pair < 1024; pair++) {
        uint8_t high = GCR_decode_high[pair >> 5];
        uint8_t low = GCR_decode_low[pair & 0x1F];
        bool invalid = high == 0xFF || low == 0xFF;
        table[pair] = static_cast<uint16_t>((high | low) | (invalid ? PAIR_INVALID : 0));
    }
    return table;
}

constexpr std::array<uint16_t, 1024> pair_table = make_pair_table();

// The 10-bit code of each byte: the codes of its two nybbles, high one first.
consteval std::array<uint16_t, 256> make_byte_code_table() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; byte++) {
        table[byte] =
            static_cast<uint16_t>((GCR_conv_data[byte >> 4] << 5) | GCR_conv_data[byte & 0x0F]);
    }
    return table;
}

constexpr std::array<uint16_t, 256> byte_code_table = make_byte_code_table();

// The five bytes of a GCR group as one number, the first byte highest.
uint64_t load_group(const uint8_t* bytes) {
    uint32_t first_four = 0;
    std::memcpy(&first_four, bytes, sizeof first_four);
    return (static_cast<uint64_t>(__builtin_bswap32(first_four)) << 8) | bytes[4];
}

// Eight bytes as one number, the first byte highest.
uint64_t load_word(const uint8_t* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap64(word);
}

}  // namespace

int find_sync(const uint8_t*& cursor, const uint8_t* end) {
    // A mark starts at the byte before a 0xFF byte when that byte ends in bits 11.
    // Outside sync marks 0xFF bytes are rare, so they are searched for first.
    if (end - cursor < 2) {
        cursor = end;
        return 0;
    }
    const uint8_t* ff = cursor + 1;
    for (;;) {
        ff = static_cast<const uint8_t*>(std::memchr(ff, 0xFF, static_cast<size_t>(end - ff)));
        if (ff == nullptr) {
            cursor = end;
            return 0;
        }
        if ((ff[-1] & 0x03) == 0x03) break;
        if (++ff == end) {
            cursor = end;
            return 0;
        }
    }
    cursor = ff;
    while (cursor < end && *cursor == 0xFF) cursor++;
    return cursor < end ? 1 : 0;
}

int find_sync(uint8_t*& cursor, uint8_t* end) {
    const uint8_t* c = cursor;
    int found = find_sync(c, static_cast<const uint8_t*>(end));
    cursor += c - cursor;
    return found;
}

void convert_4bytes_to_GCR(const uint8_t* source, uint8_t* destination) {
    uint64_t bits = 0;
    for (int i = 0; i < PLAIN_GROUP_BYTES; i++) bits = (bits << 10) | byte_code_table[source[i]];
    for (int i = 0; i < GCR_GROUP_BYTES; i++) {
        destination[i] = static_cast<uint8_t>(bits >> (8 * (GCR_GROUP_BYTES - 1 - i)));
    }
}

int convert_4bytes_from_GCR(const uint8_t* source, uint8_t* destination) {
    const uint64_t bits = load_group(source);
    const uint16_t decoded[PLAIN_GROUP_BYTES] = {
        pair_table[(bits >> 30) & 0x3FF], pair_table[(bits >> 20) & 0x3FF],
        pair_table[(bits >> 10) & 0x3FF], pair_table[bits & 0x3FF]};
    for (int k = 0; k < PLAIN_GROUP_BYTES; k++) destination[k] = static_cast<uint8_t>(decoded[k]);
    if (((decoded[0] | decoded[1] | decoded[2] | decoded[3]) & PAIR_INVALID) == 0)
        return PLAIN_GROUP_BYTES;
    int first_bad = 0;
    while ((decoded[first_bad] & PAIR_INVALID) == 0) first_bad++;
    return first_bad;
}

void decode_gcr_groups(const uint8_t* source, uint8_t* destination, int groups) {
    for (int g = 0; g < groups; g++, source += GCR_GROUP_BYTES, destination += PLAIN_GROUP_BYTES) {
        const uint64_t bits = load_group(source);
        destination[0] = static_cast<uint8_t>(pair_table[(bits >> 30) & 0x3FF]);
        destination[1] = static_cast<uint8_t>(pair_table[(bits >> 20) & 0x3FF]);
        destination[2] = static_cast<uint8_t>(pair_table[(bits >> 10) & 0x3FF]);
        destination[3] = static_cast<uint8_t>(pair_table[bits & 0x3FF]);
    }
}

bool any_bad_gcr(const uint8_t* bytes, size_t count, uint8_t predecessor) {
    // A run of three 0 bits ends inside a byte when its lowest bit lies in the byte.
    // Bit j of zeros & zeros >> 1 & zeros >> 2 marks such a run starting at bit j of a
    // word of eight bytes; the runs reaching into the two bits before the word are
    // tested on those bits and the word's top two.
    unsigned previous_zeros = ~predecessor & 0x03u;
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
        const uint64_t zeros = ~load_word(bytes + i);
        const unsigned edge = static_cast<unsigned>(zeros >> 62) | (previous_zeros << 2);
        if ((zeros & (zeros >> 1) & (zeros >> 2)) != 0 ||
            (edge & (edge >> 1) & (edge >> 2) & 0x03u) != 0) {
            return true;
        }
        previous_zeros = static_cast<unsigned>(zeros) & 0x03u;
    }
    unsigned previous = ~previous_zeros & 0x03u;
    for (; i < count; i++) {
        if (gcr_detail::bad_gcr_table[(previous << 8) | bytes[i]]) return true;
        previous = bytes[i] & 0x03u;
    }
    return false;
}

int topetscii(int character) {
    if (character >= 0x41 && character <= 0x5A) return character + 0x20;
    if (character >= 0x61 && character <= 0x7A) return character - 0x20;
    return character;
}

// Swapping the case of ASCII letters is its own inverse.
int frompetscii(int character) { return topetscii(character); }

int replace_bytes(uint8_t* buffer, size_t length, uint8_t find, uint8_t replacement) {
    int replaced = 0;
    for (size_t i = 0; i < length; i++) {
        if (buffer[i] == find) {
            buffer[i] = replacement;
            replaced++;
        }
    }
    return replaced;
}
