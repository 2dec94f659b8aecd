#include "sector_blocks.h"

#include <cstring>

void fill_default_record(uint8_t* record) {
    record[0] = DATA_BLOCK_ID;
    record[1] = 0x4B;
    std::memset(record + 2, 0x01, SECTOR_DATA_SIZE - 1);
}

void decode_header(const uint8_t* gcr, uint8_t* header) {
    convert_4bytes_from_GCR(gcr, header);
    convert_4bytes_from_GCR(gcr + GCR_GROUP_BYTES, header + PLAIN_GROUP_BYTES);
}

bool has_bad_gcr(const uint8_t* gcr, size_t length) {
    return any_bad_gcr(gcr, length, gcr[length - 1]);
}

// A run of at least two 0xFF bytes followed by a byte that is not 0xFF. Stretches of
// eight positions where no two 0xFF bytes follow each other are skipped a word at a
// time: no such run starts there, and none runs into the next stretch from it.
bool has_sync_run(const uint8_t* data, const uint8_t* end) {
    const uint8_t* p = data;
    while (end - p >= static_cast<long>(sizeof(uint64_t)) + 1) {
        // A zero byte of ~(here & next) is a pair of 0xFF bytes.
        if (zero_byte_lanes(~(load_bytes(p) & load_bytes(p + 1))) != 0) break;
        p += sizeof(uint64_t);
    }
    int run = 0;
    for (; p < end; p++) {
        if (*p == 0xFF) {
            run++;
        } else {
            if (run >= 2) return true;
            run = 0;
        }
    }
    return false;
}

// False when some step from one sync end to the next (from the start to the first,
// from the last to the end) is longer than MAX_SYNC_DISTANCE.
bool syncs_close_enough(const uint8_t* data, const uint8_t* end) {
    const uint8_t* cursor = data;
    const uint8_t* previous = data;
    for (;;) {
        int found = find_sync(cursor, end);
        if (cursor - previous > MAX_SYNC_DISTANCE) return false;
        if (!found) return true;
        previous = cursor;
    }
}

uint8_t xor_of(const uint8_t* bytes, int count) {
    uint8_t x = 0;
    for (int i = 0; i < count; i++) x ^= bytes[i];
    return x;
}
