#include "sector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk.h"
#include "gcr_code.h"
#include "sector_blocks.h"
#include "sector_walk.h"
#include "settings.h"
#include "track_cache.h"

namespace {

// The doubled and analysed form of the `length` bytes at `start`: two copies one
// behind the other, so that a sector running over the end of the track is contiguous.
// Its sync marks are found once per cache entry: the sectors of a track are decoded
// one after the other.
CachedTrack& analysed_track(const uint8_t* start, size_t length) {
    bool fresh = false;
    CachedTrack& doubled = cached_track(start, length, fresh);
    if (fresh) find_track_marks(doubled.bytes, 2 * doubled.length, doubled.marks);
    return doubled;
}

// A decode prints nothing while it walks: it notes the checksum mismatches it meets.
class NoteMismatches final : public ChecksumHandler {
public:
    explicit NoteMismatches(DecodedSector& out) : out_(out) {}
    bool header_checksum_wrong(const uint8_t*, const uint8_t* header, uint8_t computed) override {
        out_.header_mismatch = true;
        out_.header_computed = computed;
        out_.header_stored = header[HEADER_FIRST_ID_AT];
        return false;
    }
    void data_checksum_wrong(const uint8_t*, uint8_t* record, uint8_t computed) override {
        out_.data_mismatch = true;
        out_.data_computed = computed;
        out_.data_stored = record[DATA_CHECKSUM_BYTE];
    }

private:
    DecodedSector& out_;
};

// Decodes one sector from the doubled track into out.record and out.result.
void decode_sector(const CachedTrack& doubled, int track, int sector, const uint8_t* id,
                   DecodedSector& out) {
    NoteMismatches notes(out);
    int groups = 0;
    out.result = walk_sector(doubled.bytes, 2 * doubled.length, doubled.marks, track, sector, id,
                             out.record, groups, notes);
    out.written = std::max(SECTOR_DATA_SIZE + 1, PLAIN_GROUP_BYTES * groups);
}

// What a decode prints, in the order it meets it.
void print_notes(const DecodedSector& decoded, int sector) {
    if (verbose && decoded.header_mismatch) {
        printf("(S%d HEAD_CHKSUM $%.2x != $%.2x)\n", sector, decoded.header_computed,
               decoded.header_stored);
    }
    if (verbose && decoded.data_mismatch) {
        printf("(S%d DATA_CHKSUM $%.2x != $%.2x)\n", sector, decoded.data_computed,
               decoded.data_stored);
    }
    if (decoded.result == ERR_BAD_GCR) printf("Bad GCR in data!\n");
}

// Decodes a sector of the revolution, or replays the decode remembered for it: the
// same record bytes, result and printed lines either way. The doubled track is only
// looked up for a sector not decoded before, and then kept in `doubled`.
uint8_t decode_once(TrackMemo& memo, const uint8_t* start, size_t length, CachedTrack*& doubled,
                    uint8_t* record, int track, int sector, const uint8_t* id) {
    const DecodedSector* decoded = recall_sector(memo, sector);
    if (decoded == nullptr) {
        static thread_local DecodedSector fresh;
        fresh.header_mismatch = false;
        fresh.data_mismatch = false;
        if (doubled == nullptr) doubled = &analysed_track(start, length);
        decode_sector(*doubled, track, sector, id, fresh);
        remember_sector(memo, sector, fresh);
        decoded = &fresh;
    }
    std::memcpy(record, decoded->record, static_cast<size_t>(decoded->written));
    print_notes(*decoded, sector);
    return decoded->result;
}

// The revolution [start, end) cut to one slot, or 0 when the range is empty.
size_t revolution_length(const uint8_t* start, const uint8_t* end) {
    if (end == nullptr || start == nullptr || end <= start) return 0;
    return std::min(static_cast<size_t>(end - start), static_cast<size_t>(RAW_TRACK_SIZE));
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

uint8_t convert_GCR_sector(const uint8_t* start, const uint8_t* end, uint8_t* record, int track,
                           int sector, const uint8_t* id) {
    if (track > MAX_SECTOR_TRACK) return ERR_NO_SYNC;
    return convert_GCR_sector_any_track(start, end, record, track, sector, id);
}

uint8_t convert_GCR_sector_any_track(const uint8_t* start, const uint8_t* end, uint8_t* record,
                                     int track, int sector, const uint8_t* id) {
    const size_t length = revolution_length(start, end);
    if (length == 0) return ERR_NO_SYNC;
    CachedTrack* doubled = nullptr;
    return decode_once(track_memo(start, length, track, id), start, length, doubled, record, track,
                       sector, id);
}

void convert_GCR_track(const uint8_t* start, const uint8_t* end, int track, const uint8_t* id,
                       int count, uint8_t (*records)[SECTOR_RECORD_SIZE], uint8_t* results) {
    const size_t length = revolution_length(start, end);
    if (track > MAX_SECTOR_TRACK || length == 0) {
        std::fill(results, results + count, ERR_NO_SYNC);
        std::memset(records, 0, static_cast<size_t>(count) * SECTOR_RECORD_SIZE);
        return;
    }
    TrackMemo& memo = track_memo(start, length, track, id);
    CachedTrack* doubled = nullptr;
    for (int sector = 0; sector < count; sector++) {
        results[sector] =
            decode_once(memo, start, length, doubled, records[sector], track, sector, id);
    }
}

void convert_sector_to_GCR(const uint8_t* data, uint8_t* output, int track, int sector,
                           const uint8_t* id, uint8_t error) {
    std::memset(output, GAP_BYTE, ENCODED_SECTOR_SIZE);
    if (error == ERR_NO_SYNC) return;

    uint8_t* p = output;
    if (error == ERR_NO_HEADER) {
        p += DATA_SYNC_OFFSET;
    } else {
        std::memset(p, SYNC_BYTE, SECTOR_SYNC_BYTES);
        p += SECTOR_SYNC_BYTES;
        uint8_t first_id = id[0];
        uint8_t second_id = id[1];
        if (error == ERR_ID_MISMATCH) {
            first_id = static_cast<uint8_t>(~first_id);
            second_id = static_cast<uint8_t>(~second_id);
        }
        uint8_t checksum = static_cast<uint8_t>(sector ^ track ^ second_id ^ first_id);
        if (error == ERR_HEADER_CHECKSUM) checksum = static_cast<uint8_t>(~checksum);
        const uint8_t header[HEADER_BYTES] = {HEADER_BLOCK_ID,
                                              checksum,
                                              static_cast<uint8_t>(sector),
                                              static_cast<uint8_t>(track),
                                              second_id,
                                              first_id,
                                              HEADER_FILL_BYTE,
                                              HEADER_FILL_BYTE};
        convert_4bytes_to_GCR(header, p);
        convert_4bytes_to_GCR(header + PLAIN_GROUP_BYTES, p + GCR_GROUP_BYTES);
        p += HEADER_GCR_BYTES + HEADER_GAP_BYTES;
    }

    if (error == ERR_NO_DATA) return;

    std::memset(p, SYNC_BYTE, SECTOR_SYNC_BYTES);
    p += SECTOR_SYNC_BYTES;
    uint8_t block[SECTOR_RECORD_SIZE];
    block[0] = DATA_BLOCK_ID;
    std::memcpy(block + 1, data, SECTOR_DATA_SIZE);
    uint8_t checksum = xor_of(data, SECTOR_DATA_SIZE);
    if (error == ERR_DATA_CHECKSUM) checksum = static_cast<uint8_t>(~checksum);
    // With illegal GCR the stored checksum is that of the data as they read back, the
    // chosen byte as 0xFF: the decoder tests the checksum before the GCR, and only the
    // illegal GCR is to show.
    const int illegal = error == ERR_BAD_GCR ? illegal_data_byte(data) : -1;
    if (illegal >= 0) checksum = static_cast<uint8_t>(checksum ^ data[illegal] ^ 0xFF);
    block[DATA_CHECKSUM_BYTE] = checksum;
    block[DATA_CHECKSUM_BYTE + 1] = 0x00;
    block[DATA_CHECKSUM_BYTE + 2] = 0x00;
    for (int group = 0; group < DATA_GROUPS; group++) {
        convert_4bytes_to_GCR(block + PLAIN_GROUP_BYTES * group, p + GCR_GROUP_BYTES * group);
    }
    if (illegal >= 0) {
        const int in_record = illegal + 1;
        clear_high_code(p + GCR_GROUP_BYTES * (in_record / PLAIN_GROUP_BYTES),
                        in_record % PLAIN_GROUP_BYTES);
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
            if (header[0] == HEADER_BLOCK_ID && header[HEADER_SECTOR_AT] == 0 &&
                header[HEADER_TRACK_AT] == DIRECTORY_TRACK) {
                id[0] = header[HEADER_FIRST_ID_AT];
                id[1] = header[HEADER_SECOND_ID_AT];
                return 1;
            }
        }
        cursor++;
    }
    return 0;
}

int extract_cosmetic_id(const uint8_t* slot, uint8_t* id) {
    uint8_t record[SECTOR_RECORD_SIZE] = {};
    uint8_t result =
        convert_GCR_sector(slot, slot + RAW_TRACK_SIZE, record, DIRECTORY_TRACK, 0, id);
    if (result != ERR_OK && result != ERR_ID_MISMATCH) return 0;
    // Record byte 1 is data byte 0, so the directory header's 0xA2, 0xA3 are 163, 164.
    id[0] = record[0xA2 + 1];
    id[1] = record[0xA3 + 1];
    return 1;
}
