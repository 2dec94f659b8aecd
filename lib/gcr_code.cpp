#include "gcr_code.h"

#include <array>
#include <cstring>

const uint8_t GCR_conv_data[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                   0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};

// Inverse of GCR_conv_data, nybble in the high half; 0xFF marks the 16 invalid codes.
const uint8_t GCR_decode_high[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x10, 0xFF, 0xC0, 0x40, 0x50,
    0xFF, 0xFF, 0x20, 0x30, 0xFF, 0xF0, 0x60, 0x70, 0xFF, 0x90, 0xA0, 0xB0, 0xFF, 0xD0, 0xE0, 0xFF};

const uint8_t GCR_decode_low[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x00, 0x01, 0xFF, 0x0C, 0x04, 0x05,
    0xFF, 0xFF, 0x02, 0x03, 0xFF, 0x0F, 0x06, 0x07, 0xFF, 0x09, 0x0A, 0x0B, 0xFF, 0x0D, 0x0E, 0xFF};

namespace {

// A byte is bad when one of the eight 3-bit windows of the 10-bit word (predecessor's
// two low bits, then the byte) is all zero. Indexed by that word.
constexpr std::array<uint8_t, 1024> make_bad_gcr_table() {
    std::array<uint8_t, 1024> table{};
    for (unsigned word = 0; word < 1024; word++) {
        for (unsigned mask = 0x380; mask >= 0x07; mask >>= 1) {
            if ((word & mask) == 0) {
                table[word] = 1;
                break;
            }
        }
    }
    return table;
}

constexpr std::array<uint8_t, 1024> bad_gcr_table = make_bad_gcr_table();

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
    for (int i = 0; i < PLAIN_GROUP_BYTES; i++) {
        bits = (bits << 5) | GCR_conv_data[source[i] >> 4];
        bits = (bits << 5) | GCR_conv_data[source[i] & 0x0F];
    }
    for (int i = 0; i < GCR_GROUP_BYTES; i++) {
        destination[i] = static_cast<uint8_t>(bits >> (8 * (GCR_GROUP_BYTES - 1 - i)));
    }
}

int convert_4bytes_from_GCR(const uint8_t* source, uint8_t* destination) {
    uint64_t bits = 0;
    for (int i = 0; i < GCR_GROUP_BYTES; i++) bits = (bits << 8) | source[i];
    int first_bad = PLAIN_GROUP_BYTES;
    for (int k = 0; k < PLAIN_GROUP_BYTES; k++) {
        unsigned high_code = static_cast<unsigned>(bits >> (35 - 10 * k)) & 0x1F;
        unsigned low_code = static_cast<unsigned>(bits >> (30 - 10 * k)) & 0x1F;
        uint8_t high = GCR_decode_high[high_code];
        uint8_t low = GCR_decode_low[low_code];
        destination[k] = high | low;
        if ((high == 0xFF || low == 0xFF) && first_bad == PLAIN_GROUP_BYTES) first_bad = k;
    }
    return first_bad;
}

int is_bad_gcr(const uint8_t* stream, size_t length, size_t position) {
    uint8_t predecessor = position == 0 ? stream[length - 1] : stream[position - 1];
    unsigned word = ((predecessor & 0x03u) << 8) | stream[position];
    return bad_gcr_table[word];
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
