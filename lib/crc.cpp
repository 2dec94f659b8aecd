#include "crc.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

uint32_t reflect(uint32_t value, int bits) {
    uint32_t reflection = 0;
    for (int bit = 0; bit < bits; bit++) {
        if (value & 1) reflection |= 1u << (bits - 1 - bit);
        value >>= 1;
    }
    return reflection;
}

void crcInit() {}

uint32_t crcFast(const uint8_t* data, size_t count) {
    // zlib takes at most a uInt of bytes per call; longer buffers go in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (count > 0) {
        const uInt piece =
            static_cast<uInt>(std::min<size_t>(count, std::numeric_limits<uInt>::max()));
        crc = crc32(crc, data, piece);
        data += piece;
        count -= piece;
    }
    return static_cast<uint32_t>(crc);
}
