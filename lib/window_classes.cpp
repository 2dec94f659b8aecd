#include "window_classes.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "gcr_code.h"

namespace {

// One word of a key holds this many bytes (load_bytes reads them).
constexpr int KEY_BYTES = sizeof(uint64_t);
// Stretches this short are told apart exactly by their bytes, compared as numbers:
// up to 8 bytes one word, longer ones two (the first eight bytes and the last eight,
// which overlap and together hold every byte).
constexpr int EXACT_KEY_BYTES = 2 * KEY_BYTES;

struct PairKey {
    uint64_t first;
    uint64_t second;
    bool operator==(const PairKey&) const = default;
};

uint64_t mixed(uint64_t key) { return key; }
uint64_t mixed(const PairKey& key) { return key.first ^ (key.second * 0xC2B2AE3D27D4EB4Full); }

// Open addressing over keys, at most half full; a slot belongs to the current call
// when its stamp is the call's, so nothing is cleared between calls.
constexpr int TABLE_BITS = 15;
constexpr int TABLE_SIZE = 1 << TABLE_BITS;
static_assert(TABLE_SIZE >= 2 * MAX_WINDOWS);

template <class Key>
struct KeyTable {
    struct Slot {
        Key key;
        uint32_t stamp;
        int number;
    };
    Slot slots[TABLE_SIZE];
    uint32_t current = 0;

    // Starts a call: every slot becomes free.
    void begin() {
        if (++current == 0) {
            for (Slot& slot : slots) slot.stamp = 0;
            current = 1;
        }
    }
    // The slot that holds `key`, or the free slot where it belongs.
    Slot& find(const Key& key) {
        // Fibonacci hashing: the top bits of the product spread nearby keys apart.
        size_t index =
            static_cast<size_t>((mixed(key) * 0x9E3779B97F4A7C15ull) >> (64 - TABLE_BITS));
        while (slots[index].stamp == current && !(slots[index].key == key)) {
            index = (index + 1) & (TABLE_SIZE - 1);
        }
        return slots[index];
    }
    bool taken(const Slot& slot) const { return slot.stamp == current; }
    void take(Slot& slot, const Key& key, int number) {
        slot.stamp = current;
        slot.key = key;
        slot.number = number;
    }
};
KeyTable<uint64_t> word_table;
KeyTable<PairKey> pair_table;
int order[MAX_WINDOWS];

// Numbers the stretches by the key make_key(bytes) gives each, exact keys only.
template <class Key, class MakeKey>
void classes_by_key(KeyTable<Key>& table, const uint8_t* data, const int* positions, int count,
                    MakeKey make_key, int* classes) {
    table.begin();
    int next_number = 0;
    for (int i = 0; i < count; i++) {
        const Key key = make_key(data + positions[i]);
        auto& slot = table.find(key);
        if (!table.taken(slot)) table.take(slot, key, next_number++);
        classes[i] = slot.number;
    }
}

// Stretches longer than a key: a polynomial hash of the bytes (mod 2^64) picks the
// number, and each stretch is checked against the first one that got it.
constexpr uint64_t HASH_BASE = 0x100000001B3ull;

// Equal bytes, compared a word at a time; reads a[0..length-1] and b[0..length-1].
bool same_bytes(const uint8_t* a, const uint8_t* b, int length) {
    int i = 0;
    for (; i + KEY_BYTES <= length; i += KEY_BYTES) {
        if (load_bytes(a + i) != load_bytes(b + i)) return false;
    }
    for (; i < length; i++) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Numbers by hash; false when two different stretches share a hash (then nothing
// useful is left in classes). Hashes come from prefix sums over the bytes from the
// lowest position to the end of the highest one's stretch.
bool classes_by_hash(const uint8_t* data, const int* positions, int count, int length,
                     int* classes) {
    const auto [low, high] = std::minmax_element(positions, positions + count);
    const uint8_t* base = data + *low;
    const std::size_t span = static_cast<std::size_t>(*high - *low + length);
    std::vector<uint64_t> prefix(span + 1);
    for (std::size_t i = 0; i < span; i++) prefix[i + 1] = prefix[i] * HASH_BASE + base[i];
    uint64_t power = 1;
    for (int i = 0; i < length; i++) power *= HASH_BASE;

    KeyTable<uint64_t>& table = word_table;
    table.begin();
    std::vector<int> first_position;  // per number, the stretch it was given to first
    for (int i = 0; i < count; i++) {
        const std::size_t offset = static_cast<std::size_t>(positions[i] - *low);
        const uint64_t key =
            prefix[offset + static_cast<std::size_t>(length)] - prefix[offset] * power;
        auto& slot = table.find(key);
        if (!table.taken(slot)) {
            table.take(slot, key, static_cast<int>(first_position.size()));
            first_position.push_back(positions[i]);
        } else if (!same_bytes(data + first_position[static_cast<std::size_t>(slot.number)],
                               data + positions[i], length)) {
            return false;
        }
        classes[i] = slot.number;
    }
    return true;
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
        // Byte order does not matter for equality; only the first `length` bytes count.
        const uint64_t mask = length == KEY_BYTES ? ~0ull : (1ull << (8 * length)) - 1;
        classes_by_key(
            word_table, data, positions, count,
            [mask](const uint8_t* bytes) { return load_bytes(bytes) & mask; }, classes);
    } else if (length <= EXACT_KEY_BYTES) {
        const int last_word = length - KEY_BYTES;
        classes_by_key(
            pair_table, data, positions, count,
            [last_word](const uint8_t* bytes) {
                return PairKey{load_bytes(bytes), load_bytes(bytes + last_word)};
            },
            classes);
    } else if (count > 0 && !classes_by_hash(data, positions, count, length, classes)) {
        classes_by_sorting(data, positions, count, length, classes);
    }
}
