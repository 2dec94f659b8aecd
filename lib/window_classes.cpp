#include "window_classes.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Stretches this short fit one 64-bit key, compared as a number.
constexpr int KEY_BYTES = 8;

// Open addressing over keys, at most half full; a slot belongs to the current call
// when its stamp is the call's, so nothing is cleared between calls.
constexpr int TABLE_BITS = 15;
constexpr int TABLE_SIZE = 1 << TABLE_BITS;
static_assert(TABLE_SIZE >= 2 * MAX_WINDOWS);

struct KeyTable {
    uint64_t key[TABLE_SIZE];
    int number[TABLE_SIZE];
    uint32_t stamp[TABLE_SIZE];
    uint32_t current = 0;
};
KeyTable table;
int order[MAX_WINDOWS];

uint64_t window_key(const uint8_t* bytes, int length) {
    uint64_t key = 0;
    std::memcpy(&key, bytes, KEY_BYTES);
    // Byte order does not matter for equality; only the first `length` bytes count.
    uint64_t mask = length == KEY_BYTES ? ~0ull : (1ull << (8 * length)) - 1;
    return key & mask;
}

size_t slot_of(uint64_t key) {
    // Fibonacci hashing: the top bits of the product spread nearby keys apart.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - TABLE_BITS));
}

void classes_by_key(const uint8_t* data, const int* positions, int count, int length,
                    int* classes) {
    if (++table.current == 0) {
        std::memset(table.stamp, 0, sizeof table.stamp);
        table.current = 1;
    }
    int next_number = 0;
    for (int i = 0; i < count; i++) {
        uint64_t key = window_key(data + positions[i], length);
        size_t slot = slot_of(key);
        while (table.stamp[slot] == table.current && table.key[slot] != key) {
            slot = (slot + 1) & (TABLE_SIZE - 1);
        }
        if (table.stamp[slot] != table.current) {
            table.stamp[slot] = table.current;
            table.key[slot] = key;
            table.number[slot] = next_number++;
        }
        classes[i] = table.number[slot];
    }
}

void classes_by_sorting(const uint8_t* data, const int* positions, int count, int length,
                        int* classes) {
    std::iota(order, order + count, 0);
    auto compare = [&](int a, int b) {
        return std::memcmp(data + positions[a], data + positions[b], length);
    };
    std::sort(order, order + count, [&](int a, int b) { return compare(a, b) < 0; });
    int number = 0;
    for (int k = 0; k < count; k++) {
        if (k > 0 && compare(order[k - 1], order[k]) != 0) number++;
        classes[order[k]] = number;
    }
}

}  // namespace

void window_classes(const uint8_t* data, const int* positions, int count, int length,
                    int* classes) {
    if (length <= KEY_BYTES) {
        classes_by_key(data, positions, count, length, classes);
    } else {
        classes_by_sorting(data, positions, count, length, classes);
    }
}
