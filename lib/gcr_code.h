// The 1541 4-to-5 GCR code, sync search and the bad-GCR test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Code of each nybble 0..F.
inline constexpr uint8_t GCR_conv_data[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                              0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};
// Indexed by a 5-bit code: the nybble in the high / low half, 0xFF for invalid codes
// (the inverse of GCR_conv_data; 16 of the 32 codes are invalid).
inline constexpr uint8_t GCR_decode_high[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x10, 0xFF, 0xC0, 0x40, 0x50,
    0xFF, 0xFF, 0x20, 0x30, 0xFF, 0xF0, 0x60, 0x70, 0xFF, 0x90, 0xA0, 0xB0, 0xFF, 0xD0, 0xE0, 0xFF};
inline constexpr uint8_t GCR_decode_low[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x00, 0x01, 0xFF, 0x0C, 0x04, 0x05,
    0xFF, 0xFF, 0x02, 0x03, 0xFF, 0x0F, 0x06, 0x07, 0xFF, 0x09, 0x0A, 0x0B, 0xFF, 0x0D, 0x0E, 0xFF};

constexpr int GCR_GROUP_BYTES = 5;  // one group of GCR holds 4 plain bytes
constexpr int PLAIN_GROUP_BYTES = 4;

// Moves `cursor` to the first byte after the next sync mark (a byte ending in bits 11
// followed by one or more 0xFF bytes) that starts at or after `cursor`. Returns 1 when
// found; otherwise (also when the 0xFF run reaches `end`) leaves cursor at end and
// returns 0. Never reads at or past `end`.
int find_sync(const uint8_t*& cursor, const uint8_t* end);
int find_sync(uint8_t*& cursor, uint8_t* end);

// Encodes the 4 bytes at source as 5 GCR bytes at destination.
void convert_4bytes_to_GCR(const uint8_t* source, uint8_t* destination);

// Decodes the 5 GCR bytes at source into 4 bytes at destination (invalid ones as
// 0xFF). Returns 4 when all decoded, else the index 0..3 of the first bad byte.
int convert_4bytes_from_GCR(const uint8_t* source, uint8_t* destination);

// convert_4bytes_from_GCR for `groups` groups one after the other: 5 * groups bytes
// at source into 4 * groups bytes at destination.
void decode_gcr_groups(const uint8_t* source, uint8_t* destination, int groups);

namespace gcr_detail {

// A byte is bad when one of the eight 3-bit windows of the 10-bit word (predecessor's
// two low bits, then the byte) is all zero. Indexed by that word.
consteval std::array<uint8_t, 1024> make_bad_gcr_table() {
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

inline constexpr std::array<uint8_t, 1024> bad_gcr_table = make_bad_gcr_table();

}  // namespace gcr_detail

// 1 when a run of three 0 bits ends inside the byte at `position` of the ring of
// `length` bytes (the predecessor of position 0 is the last byte), else 0.
// Inline: the scans call it once per byte.
inline int is_bad_gcr(const uint8_t* stream, size_t length, size_t position) {
    const uint8_t predecessor = position == 0 ? stream[length - 1] : stream[position - 1];
    return gcr_detail::bad_gcr_table[((predecessor & 0x03u) << 8) | stream[position]];
}

// Whether any of the `count` bytes at `bytes` is bad GCR in the sense of is_bad_gcr,
// the first byte following `predecessor` and each later one the byte before it.
// Tests eight bytes per step.
bool any_bad_gcr(const uint8_t* bytes, size_t count, uint8_t predecessor);

// Bit 7 of each byte of the result is set where the byte of `word` is zero, every
// other bit is clear (exact for every lane, unlike the borrow trick).
inline uint64_t zero_byte_lanes(uint64_t word) {
    constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t TOPS = 0x8080808080808080ull;
    return ~(((word & LOW_SEVEN) + LOW_SEVEN) | word) & TOPS;
}

// The eight bytes at `bytes` as one word in memory order.
inline uint64_t load_bytes(const uint8_t* bytes) {
    uint64_t word = 0;
    __builtin_memcpy(&word, bytes, sizeof word);
    return word;
}

// Swaps the case of ASCII letters; other values pass unchanged.
int topetscii(int character);
// The reverse conversion of topetscii.
int frompetscii(int character);

// Sets every one of the first `length` bytes equal to `find` to `replacement`;
// returns how many were replaced.
int replace_bytes(uint8_t* buffer, size_t length, uint8_t find, uint8_t replacement);
