#include "sector.h"

#include <cstdio>
#include <cstring>

#include "disk.h"
#include "gcr_code.h"
#include "sector_blocks.h"
#include "settings.h"

namespace {

constexpr int SYNC_BYTES = 5;
constexpr int HEADER_GAP_BYTES = 9;
constexpr int GAP_BYTE = 0x55;

constexpr int DOUBLED_SIZE = 2 * RAW_TRACK_SIZE;
// Every sync end follows at least one byte of mark and one 0xFF byte.
constexpr int MAX_SYNC_ENDS = DOUBLED_SIZE / 2;

// The last revolution decoded, twice in a row, and what its sync marks tell. Callers
// decode the sectors of one track one after the other, so the doubling and the sync
// walks are done once per track instead of once per sector. The cached copy is
// compared with the caller's bytes at every call: a track rewritten in between (the
// bad-GCR check, a repair) or another track is analysed afresh.
struct DoubledTrack {
    uint8_t bytes[DOUBLED_SIZE];
    size_t length = 0;  // of one copy; 0 while nothing is cached
    // A sync run exists and no two sync ends lie too far apart.
    bool usable = false;
    // The sync ends of the header walk (each found from one byte after the one
    // before), in order, and the header decoded behind each one that has room.
    int sync_count = 0;
    uint16_t sync_end[MAX_SYNC_ENDS];
    uint8_t header[MAX_SYNC_ENDS][HEADER_BYTES];
};

void analyse(DoubledTrack& doubled) {
    const uint8_t* work = doubled.bytes;
    const uint8_t* work_end = work + 2 * doubled.length;
    doubled.sync_count = 0;
    doubled.usable = has_sync_run(work, work_end) && syncs_close_enough(work, work_end);
    if (!doubled.usable) return;
    const uint8_t* cursor = work;
    while (find_sync(cursor, work_end)) {
        int k = doubled.sync_count++;
        doubled.sync_end[k] = static_cast<uint16_t>(cursor - work);
        if (work_end - cursor >= HEADER_ROOM) decode_header(cursor, doubled.header[k]);
        cursor++;
    }
}

// Two tracks are kept: the comparison of two disks decodes the same sector of two
// tracks in turn.
constexpr int CACHED_TRACKS = 2;

bool holds(const DoubledTrack& doubled, const uint8_t* start, size_t length) {
    return doubled.length == length && std::memcmp(doubled.bytes, start, length) == 0;
}

// The doubled and analysed form of the `length` bytes at `start`: a cached one when
// it holds the same bytes, else the least recently used one filled afresh.
const DoubledTrack& doubled_track(const uint8_t* start, size_t length) {
    static thread_local DoubledTrack cache[CACHED_TRACKS];
    static thread_local int newest = 0;
    for (int i = 0; i < CACHED_TRACKS; i++) {
        int entry = (newest + i) % CACHED_TRACKS;
        if (holds(cache[entry], start, length)) {
            newest = entry;
            return cache[entry];
        }
    }
    newest = (newest + 1) % CACHED_TRACKS;
    DoubledTrack& doubled = cache[newest];
    std::memcpy(doubled.bytes, start, length);
    std::memcpy(doubled.bytes + length, start, length);
    doubled.length = length;
    analyse(doubled);
    return doubled;
}

// Whether the sync end k of the header walk has room for a header behind it; the
// walk ends at the first that has not.
bool has_header_room(const DoubledTrack& doubled, int k) {
    return 2 * doubled.length - doubled.sync_end[k] >= static_cast<size_t>(HEADER_ROOM);
}

// First header search: a header block of this track and sector with the disk's ID.
int find_exact_header(const DoubledTrack& doubled, int track, int sector, const uint8_t* id) {
    for (int k = 0; k < doubled.sync_count && has_header_room(doubled, k); k++) {
        const uint8_t* header = doubled.header[k];
        if (header[0] == HEADER_BLOCK_ID && header[2] == sector && header[3] == track &&
            header[5] == id[0] && header[4] == id[1]) {
            return k;
        }
    }
    return -1;
}

// Second search: any block but a data block that names this track and sector.
int find_any_header(const DoubledTrack& doubled, int track, int sector) {
    for (int k = 0; k < doubled.sync_count && has_header_room(doubled, k); k++) {
        const uint8_t* header = doubled.header[k];
        if (header[0] == DATA_BLOCK_ID) continue;
        if (header[2] == sector && header[3] == track) return k;
    }
    return -1;
}

// ERR_BAD_GCR is written as one illegal GCR code in the data block: the high code of
// one data byte becomes 00000, three 0 bits in a row that no drive writes, and the byte
// reads as 0xFF. The byte is the first data byte that is 0xFF already (so the data reads
// back unchanged), else the last one in the groups the decoder tests (data byte 254).
constexpr int LAST_TESTED_DATA_BYTE = DATA_GCR_TESTED / GCR_GROUP_BYTES * PLAIN_GROUP_BYTES - 2;

int illegal_data_byte(const uint8_t* data) {
    for (int i = 0; i < LAST_TESTED_DATA_BYTE; i++) {
        if (data[i] == 0xFF) return i;
    }
    return LAST_TESTED_DATA_BYTE;
}

// Clears the high 5-bit code of plain byte `k` (0..3) of the GCR group at `gcr`.
void clear_high_code(uint8_t* gcr, int k) {
    uint64_t bits = 0;
    for (int i = 0; i < GCR_GROUP_BYTES; i++) bits = (bits << 8) | gcr[i];
    bits &= ~(uint64_t{0x1F} << (35 - 10 * k));
    for (int i = 0; i < GCR_GROUP_BYTES; i++) {
        gcr[i] = static_cast<uint8_t>(bits >> (8 * (GCR_GROUP_BYTES - 1 - i)));
    }
}

}  // namespace

uint8_t convert_GCR_sector(const uint8_t* start, const uint8_t* end, uint8_t* record,
                           int track, int sector, const uint8_t* id) {
    if (track > MAX_SECTOR_TRACK) return ERR_NO_SYNC;
    return convert_GCR_sector_any_track(start, end, record, track, sector, id);
}

uint8_t convert_GCR_sector_any_track(const uint8_t* start, const uint8_t* end, uint8_t* record,
                                     int track, int sector, const uint8_t* id) {
    if (end == nullptr || start == nullptr || end <= start) return ERR_NO_SYNC;

    fill_default_record(record);

    // Two copies one behind the other, so that a sector running over the end of the
    // track is contiguous.
    size_t length = static_cast<size_t>(end - start);
    if (length > RAW_TRACK_SIZE) length = RAW_TRACK_SIZE;
    const DoubledTrack& doubled = doubled_track(start, length);
    if (!doubled.usable) return ERR_NO_SYNC;
    const uint8_t* work = doubled.bytes;
    const uint8_t* work_end = work + 2 * length;

    int found = find_exact_header(doubled, track, sector, id);
    if (found < 0) found = find_any_header(doubled, track, sector);
    if (found < 0) return ERR_NO_HEADER;

    uint8_t result = ERR_OK;
    uint8_t header[HEADER_BYTES];
    std::memcpy(header, doubled.header[found], HEADER_BYTES);
    const uint8_t* header_gcr = work + doubled.sync_end[found];

    if (header[0] != HEADER_BLOCK_ID && result == ERR_OK) result = ERR_NO_HEADER;

    // The header checksum is the XOR of bytes 2 to 5, stored in byte 1.
    uint8_t header_xor = xor_of(header + 1, 4);
    if (header_xor != header[5]) {
        if (verbose) printf("(S%d HEAD_CHKSUM $%.2x != $%.2x)\n", sector, header_xor, header[5]);
        if (result == ERR_OK) result = ERR_HEADER_CHECKSUM;
    }

    if (has_bad_gcr(header_gcr, HEADER_GCR_BYTES) && result == ERR_OK) result = ERR_BAD_GCR;

    // The data block's sync is the next mark after the header's first byte: the next
    // sync end of the walk.
    if (found + 1 >= doubled.sync_count) return ERR_NO_DATA;
    const uint8_t* data_gcr = work + doubled.sync_end[found + 1];
    const uint8_t* cursor = data_gcr;
    for (int group = 0; group < DATA_GROUPS; group++) {
        if (work_end - cursor < GROUP_ROOM) return ERR_NO_DATA;
        convert_4bytes_from_GCR(cursor, record + PLAIN_GROUP_BYTES * group);
        cursor += GCR_GROUP_BYTES;
    }

    if ((header[5] != id[0] || header[4] != id[1]) && result == ERR_OK) result = ERR_ID_MISMATCH;
    if (record[0] != DATA_BLOCK_ID && result == ERR_OK) result = ERR_NO_DATA;

    uint8_t data_xor = xor_of(record + 1, SECTOR_DATA_SIZE);
    if (data_xor != record[DATA_CHECKSUM_BYTE]) {
        if (verbose) printf("(S%d DATA_CHKSUM $%.2x != $%.2x)\n", sector, data_xor, record[DATA_CHECKSUM_BYTE]);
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
    // The checksum of illegal GCR covers the byte as it reads, so that only the
    // illegal GCR shows.
    const int illegal = error == ERR_BAD_GCR ? illegal_data_byte(data) : -1;
    if (illegal >= 0) checksum = static_cast<uint8_t>(checksum ^ data[illegal] ^ 0xFF);
    block[257] = checksum;
    block[258] = 0x00;
    block[259] = 0x00;
    for (int group = 0; group < DATA_GROUPS; group++) {
        convert_4bytes_to_GCR(block + PLAIN_GROUP_BYTES * group, p + GCR_GROUP_BYTES * group);
    }
    if (illegal >= 0) {
        const int in_record = illegal + 1;
        clear_high_code(p + GCR_GROUP_BYTES * (in_record / PLAIN_GROUP_BYTES), in_record % PLAIN_GROUP_BYTES);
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
