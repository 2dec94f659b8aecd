#include "sector.h"

#include <cstdio>
#include <cstring>

#include "disk.h"
#include "gcr_code.h"
#include "settings.h"

namespace {

constexpr int MAX_TRACK_NUMBER = 40;
constexpr int HEADER_BYTES = 8;
constexpr int DATA_GROUPS = SECTOR_RECORD_SIZE / PLAIN_GROUP_BYTES;  // 65
// Only the first 64 data groups are tested for bad GCR: the last group holds the
// last data byte, the checksum and the two bytes after it.
constexpr int DATA_GCR_TESTED = 320;
constexpr int SYNC_BYTES = 5;
constexpr int HEADER_GAP_BYTES = 9;
constexpr int GAP_BYTE = 0x55;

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
    for (size_t i = 0; i < length; i++) {
        if (is_bad_gcr(gcr, length, i)) return true;
    }
    return false;
}

// A run of at least two 0xFF bytes followed by a byte that is not 0xFF.
bool has_sync_run(const uint8_t* data, const uint8_t* end) {
    int run = 0;
    for (const uint8_t* p = data; p < end; p++) {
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

}  // namespace

uint8_t convert_GCR_sector(const uint8_t* start, const uint8_t* end, uint8_t* record,
                           int track, int sector, const uint8_t* id) {
    if (track > MAX_TRACK_NUMBER) return ERR_NO_SYNC;
    if (end == nullptr || start == nullptr || end <= start) return ERR_NO_SYNC;

    fill_default_record(record);

    // Two copies one behind the other, so that a sector running over the end of the
    // track is contiguous.
    static thread_local uint8_t work[2 * RAW_TRACK_SIZE];
    size_t length = static_cast<size_t>(end - start);
    if (length > RAW_TRACK_SIZE) length = RAW_TRACK_SIZE;
    std::memcpy(work, start, length);
    std::memcpy(work + length, start, length);
    const uint8_t* work_end = work + 2 * length;

    if (!has_sync_run(work, work_end)) return ERR_NO_SYNC;
    if (!syncs_close_enough(work, work_end)) return ERR_NO_SYNC;

    uint8_t result = ERR_OK;
    uint8_t header[HEADER_BYTES];
    const uint8_t* header_gcr = nullptr;

    // First search: a header block of this track and sector with the disk's ID.
    const uint8_t* cursor = work;
    for (;;) {
        if (!find_sync(cursor, work_end) || work_end - cursor < 11) break;
        decode_header(cursor, header);
        const uint8_t* block = cursor++;
        if (header[0] == HEADER_BLOCK_ID && header[2] == sector && header[3] == track &&
            header[5] == id[0] && header[4] == id[1]) {
            header_gcr = block;
            break;
        }
    }

    // Second search: any block but a data block that names this track and sector.
    if (header_gcr == nullptr) {
        cursor = work;
        for (;;) {
            if (!find_sync(cursor, work_end) || work_end - cursor < 11) return ERR_NO_HEADER;
            decode_header(cursor, header);
            const uint8_t* block = cursor++;
            if (header[0] == DATA_BLOCK_ID) continue;
            if (header[2] == sector && header[3] == track) {
                header_gcr = block;
                break;
            }
        }
    }

    if (header[0] != HEADER_BLOCK_ID && result == ERR_OK) result = ERR_NO_HEADER;

    // The header checksum is the XOR of bytes 2 to 5, stored in byte 1.
    uint8_t header_xor = xor_of(header + 1, 4);
    if (header_xor != header[5]) {
        if (verbose) printf("(S%d HEAD_CHKSUM $%.2x != $%.2x)\n", sector, header_xor, header[5]);
        if (result == ERR_OK) result = ERR_HEADER_CHECKSUM;
    }

    if (has_bad_gcr(header_gcr, HEADER_GCR_BYTES) && result == ERR_OK) result = ERR_BAD_GCR;

    cursor = header_gcr + 1;
    if (!find_sync(cursor, work_end)) return ERR_NO_DATA;
    const uint8_t* data_gcr = cursor;
    for (int group = 0; group < DATA_GROUPS; group++) {
        if (work_end - cursor < 6) return ERR_NO_DATA;
        convert_4bytes_from_GCR(cursor, record + PLAIN_GROUP_BYTES * group);
        cursor += GCR_GROUP_BYTES;
    }

    if ((header[5] != id[0] || header[4] != id[1]) && result == ERR_OK) result = ERR_ID_MISMATCH;
    if (record[0] != DATA_BLOCK_ID && result == ERR_OK) result = ERR_NO_DATA;

    uint8_t data_xor = xor_of(record + 1, SECTOR_DATA_SIZE);
    if (data_xor != record[257]) {
        if (verbose) printf("(S%d DATA_CHKSUM $%.2x != $%.2x)\n", sector, data_xor, record[257]);
        if (result == ERR_OK) result = ERR_DATA_CHECKSUM;
    }

    if (has_bad_gcr(data_gcr, DATA_GCR_TESTED) && result == ERR_OK) result = ERR_BAD_GCR;

    if (result == ERR_BAD_GCR) printf("Bad GCR in data!\n");
    return result;
}

void convert_sector_to_GCR(const uint8_t* data, uint8_t* output, int track, int sector,
                           const uint8_t* id, uint8_t error) {
    std::memset(output, GAP_BYTE, ENCODED_SECTOR_SIZE);
    if (error == ERR_NO_SYNC) return;

    uint8_t* p = output;
    if (error == ERR_NO_HEADER) {
        p += SYNC_BYTES + HEADER_GCR_BYTES + HEADER_GAP_BYTES;
    } else {
        std::memset(p, 0xFF, SYNC_BYTES);
        p += SYNC_BYTES;
        uint8_t first_id = id[0];
        uint8_t second_id = id[1];
        if (error == ERR_ID_MISMATCH) {
            first_id = static_cast<uint8_t>(~first_id);
            second_id = static_cast<uint8_t>(~second_id);
        }
        uint8_t checksum = static_cast<uint8_t>(sector ^ track ^ second_id ^ first_id);
        if (error == ERR_HEADER_CHECKSUM) checksum = static_cast<uint8_t>(~checksum);
        const uint8_t header[HEADER_BYTES] = {HEADER_BLOCK_ID, checksum,
                                              static_cast<uint8_t>(sector),
                                              static_cast<uint8_t>(track),
                                              second_id, first_id, 0x0F, 0x0F};
        convert_4bytes_to_GCR(header, p);
        convert_4bytes_to_GCR(header + PLAIN_GROUP_BYTES, p + GCR_GROUP_BYTES);
        p += HEADER_GCR_BYTES + HEADER_GAP_BYTES;
    }

    if (error == ERR_NO_DATA) return;

    std::memset(p, 0xFF, SYNC_BYTES);
    p += SYNC_BYTES;
    uint8_t block[SECTOR_RECORD_SIZE];
    block[0] = DATA_BLOCK_ID;
    std::memcpy(block + 1, data, SECTOR_DATA_SIZE);
    uint8_t checksum = xor_of(data, SECTOR_DATA_SIZE);
    if (error == ERR_DATA_CHECKSUM) checksum = static_cast<uint8_t>(~checksum);
    block[257] = checksum;
    block[258] = 0x00;
    block[259] = 0x00;
    for (int group = 0; group < DATA_GROUPS; group++) {
        convert_4bytes_to_GCR(block + PLAIN_GROUP_BYTES * group, p + GCR_GROUP_BYTES * group);
    }
}

int extract_id(const uint8_t* slot, uint8_t* id) {
    const uint8_t* end = slot + RAW_TRACK_SIZE;
    const uint8_t* cursor = slot;
    uint8_t header[HEADER_BYTES];
    while (find_sync(cursor, end)) {
        // A mark in the last bytes of the slot has no whole header behind it.
        if (end - cursor >= HEADER_GCR_BYTES) {
            decode_header(cursor, header);
            if (header[0] == HEADER_BLOCK_ID && header[2] == 0 && header[3] == 18) {
                id[0] = header[5];
                id[1] = header[4];
                return 1;
            }
        }
        cursor++;
    }
    return 0;
}

int extract_cosmetic_id(const uint8_t* slot, uint8_t* id) {
    uint8_t record[SECTOR_RECORD_SIZE] = {};
    uint8_t result = convert_GCR_sector(slot, slot + RAW_TRACK_SIZE, record, 18, 0, id);
    if (result != ERR_OK && result != ERR_ID_MISMATCH) return 0;
    // Record byte 1 is data byte 0, so the directory header's 0xA2, 0xA3 are 163, 164.
    id[0] = record[0xA2 + 1];
    id[1] = record[0xA3 + 1];
    return 1;
}
