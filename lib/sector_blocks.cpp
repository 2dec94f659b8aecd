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

// A run of at least two 0xFF bytes followed by a byte that is not 0xFF. Outside sync
// marks 0xFF bytes are rare, so each run is found with memchr.
bool has_sync_run(const uint8_t* data, const uint8_t* end) {
    const uint8_t* cursor = data;
    while (cursor < end) {
        const void* hit = std::memchr(cursor, 0xFF, static_cast<size_t>(end - cursor));
        if (hit == nullptr) return false;
        const uint8_t* run = static_cast<const uint8_t*>(hit);
        cursor = run;
        while (cursor < end && *cursor == 0xFF) cursor++;
        // A run that reaches the end has no byte behind it.
        if (cursor == end) return false;
        if (cursor - run >= 2) return true;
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

