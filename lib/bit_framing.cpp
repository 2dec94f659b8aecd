#include "bit_framing.h"

#include "gcr_code.h"
#include "sector.h"

namespace {

constexpr int BITS_PER_BYTE = 8;
// A block ID is one plain byte: two 5-bit codes.
constexpr int BLOCK_ID_GCR_BITS = 10;

unsigned bit_at(const uint8_t* bits, size_t i) {
    return (bits[i / BITS_PER_BYTE] >> (BITS_PER_BYTE - 1 - i % BITS_PER_BYTE)) & 1u;
}

// Packs bits into bytes and completes the byte in progress when a sync run ends.
class Framer {
public:
    explicit Framer(size_t bit_count) { out_.reserve(bit_count / BITS_PER_BYTE + 1); }

    void push(unsigned bit) {
        if (bit != 0) {
            if (ones_ < SYNC_MARK_BITS) ones_++;
        } else {
            if (ones_ >= SYNC_MARK_BITS) complete_with_ones();
            ones_ = 0;
        }
        append(bit);
    }

    // Fills the byte in progress, if any, with 1 bits.
    void complete_with_ones() {
        while (filled_ != 0) append(1);
    }

    std::vector<uint8_t> take() { return std::move(out_); }

private:
    void append(unsigned bit) {
        byte_ = static_cast<uint8_t>((byte_ << 1) | bit);
        if (++filled_ == BITS_PER_BYTE) {
            out_.push_back(byte_);
            byte_ = 0;
            filled_ = 0;
        }
    }

    std::vector<uint8_t> out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
    int ones_ = 0;  // 1 bits in a row so far, counted up to SYNC_MARK_BITS
};

// Whether a run of SYNC_MARK_BITS 1 bits begins at bit `start` of the circle (the
// bit before it, the last one for bit 0, is a 0).
bool sync_begins_at(const uint8_t* bits, size_t bit_count, size_t start) {
    size_t before = start == 0 ? bit_count - 1 : start - 1;
    if (bit_at(bits, before) != 0) return false;
    for (size_t k = 0; k < static_cast<size_t>(SYNC_MARK_BITS); k++) {
        if (bit_at(bits, (start + k) % bit_count) == 0) return false;
    }
    return true;
}

// The plain byte whose GCR is the 10 bits of the circle from `start` on; 0xFF when
// they are no GCR.
uint8_t block_id_at(const uint8_t* bits, size_t bit_count, size_t start) {
    unsigned word = 0;
    for (size_t k = 0; k < static_cast<size_t>(BLOCK_ID_GCR_BITS); k++) {
        word = (word << 1) | bit_at(bits, (start + k) % bit_count);
    }
    uint8_t high = GCR_decode_high[word >> 5];
    uint8_t low = GCR_decode_low[word & 0x1F];
    return high == 0xFF || low == 0xFF ? 0xFF : static_cast<uint8_t>(high | low);
}

bool is_block_id(uint8_t id) { return id == HEADER_BLOCK_ID || id == DATA_BLOCK_ID; }

// The first 0 bit of the circle from `start` on (the end of the sync run beginning
// at `start`); the circle holds one, the bit before `start`.
size_t sync_end_from(const uint8_t* bits, size_t bit_count, size_t start) {
    size_t i = start;
    while (bit_at(bits, i) != 0) i = (i + 1) % bit_count;
    return i;
}

// Where reading the circle begins: the first sync mark from bit 0 on that leads to a
// header block, else the first sync mark; bit_count when there is none.
size_t reading_start(const uint8_t* bits, size_t bit_count) {
    size_t first = bit_count;
    for (size_t start = 0; start < bit_count; start++) {
        if (!sync_begins_at(bits, bit_count, start)) continue;
        if (first == bit_count) first = start;
        size_t end = sync_end_from(bits, bit_count, start);
        if (block_id_at(bits, bit_count, end) == HEADER_BLOCK_ID) return start;
    }
    return first;
}

}  // namespace

std::vector<uint8_t> frame_bit_stream(const uint8_t* bits, size_t bit_count) {
    Framer framer(bit_count);
    for (size_t i = 0; i < bit_count; i++) framer.push(bit_at(bits, i));
    return framer.take();
}

std::vector<uint8_t> frame_bit_circle(const uint8_t* bits, size_t bit_count) {
    size_t start = reading_start(bits, bit_count);
    if (start == bit_count) return {};
    Framer framer(bit_count);
    // Bit (start + k) mod bit_count, stepped without a division.
    for (size_t k = 0, i = start; k < bit_count; k++) {
        framer.push(bit_at(bits, i));
        if (++i == bit_count) i = 0;
    }
    framer.complete_with_ones();
    return framer.take();
}

bool has_unframed_block(const uint8_t* track, size_t length) {
    // Round the circle, every 0 bit that is not the first of its byte and follows at
    // least SYNC_MARK_BITS 1 bits. Byte j is looked at with the two before it (round the
    // circle): its bit r (from the top) and the SYNC_MARK_BITS bits before that lie in
    // those 24 bits for r = 1..7. Each candidate needs the three low bits of the byte
    // before to be 1, which most bytes of a track are not.
    static_assert(SYNC_MARK_BITS + BITS_PER_BYTE <= 3 * BITS_PER_BYTE);
    constexpr unsigned RUN_THEN_ZERO = (1u << (SYNC_MARK_BITS + 1)) - 2;
    constexpr unsigned RUN_MASK = (1u << (SYNC_MARK_BITS + 1)) - 1;
    constexpr unsigned LOW_BITS_BEFORE = (1u << (SYNC_MARK_BITS - (BITS_PER_BYTE - 1))) - 1;
    const size_t bit_count = length * BITS_PER_BYTE;
    for (size_t j = 0; j < length; j++) {
        const uint8_t before = track[(j + length - 1) % length];
        if ((before & LOW_BITS_BEFORE) != LOW_BITS_BEFORE) continue;
        const unsigned window = static_cast<unsigned>(track[(j + length - 2) % length]) << 16 |
                                static_cast<unsigned>(before) << 8 | track[j];
        for (int r = 1; r < BITS_PER_BYTE; r++) {
            if (((window >> (BITS_PER_BYTE - 1 - r)) & RUN_MASK) != RUN_THEN_ZERO) continue;
            if (is_block_id(block_id_at(track, bit_count, j * BITS_PER_BYTE + r))) return true;
        }
    }
    return false;
}
