#include "sector_repair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gcr_code.h"
#include "sector.h"
#include "sector_blocks.h"
#include "settings.h"

namespace {


void encode_header(const uint8_t* header, uint8_t* gcr) {
    convert_4bytes_to_GCR(header, gcr);
    convert_4bytes_to_GCR(header + PLAIN_GROUP_BYTES, gcr + GCR_GROUP_BYTES);
}

void encode_record(const uint8_t* record, uint8_t* gcr) {
    for (int group = 0; group < DATA_GROUPS; group++) {
        convert_4bytes_to_GCR(record + PLAIN_GROUP_BYTES * group, gcr + GCR_GROUP_BYTES * group);
    }
}

// Walks the sync marks of [start, end) for a header of this track and sector. The strict
// walk wants block ID 0x08 and the disk's ID; the loose walk passes over data blocks and
// takes any other block that names the track and sector. Returns the header's first GCR
// byte with the decoded header in `header`, or nullptr.
uint8_t* find_header(uint8_t* start, uint8_t* end, int track, int sector, const uint8_t* id,
                     bool strict, uint8_t* header) {
    uint8_t* cursor = start;
    for (;;) {
        if (!find_sync(cursor, end) || end - cursor < HEADER_ROOM) return nullptr;
        decode_header(cursor, header);
        uint8_t* block = cursor++;
        bool names_sector = header[2] == sector && header[3] == track;
        if (strict) {
            if (header[0] == HEADER_BLOCK_ID && names_sector && header[5] == id[0] &&
                header[4] == id[1]) {
                return block;
            }
            continue;
        }
        if (header[0] == DATA_BLOCK_ID) continue;
        if (names_sector) return block;
    }
}

// Prints the question and reads one answer line. Only "n" declines; any other first
// character, an empty line and the end of input accept. The rest of the line is read
// and dropped so that the next question reads the next line, but never more than
// MAX_ANSWER_CHARACTERS in all: input without line ends (/dev/zero) cannot stall a run.
bool ask_user() {
    fflush(stdout);
    int answer = getchar();
    int c = answer;
    for (int read = 1; read < MAX_ANSWER_CHARACTERS && c != '\n' && c != EOF; read++) c = getchar();
    return answer != 'n';
}

// A repair rewrites a whole block in place. When a sync mark (as find_sync takes it: a
// byte ending in bits 11 followed by 0xFF) begins inside the block, the block was cut short and the bytes
// behind the mark belong to the next block: rewriting them would destroy it.
bool cut_short(const uint8_t* block, int length) {
    for (int i = 1; i < length; i++) {
        if (block[i] == 0xFF && (block[i - 1] & 0x03) == 0x03) return true;
    }
    return false;
}

void print_cut_short(const char* block_name, int track, int sector) {
    printf("T%dS%d %s cut short - Cannot repair\n", track, sector, block_name);
}

void report_outcome(bool repaired) { printf(repaired ? "Repaired\n" : "Not repaired\n"); }

void print_cannot_repair(uint8_t result, int track, int sector) {
    switch (result) {
        case ERR_NO_SYNC:
            printf("T%dS%d Sync not found - Cannot repair\n", track, sector);
            break;
        case ERR_NO_HEADER:
            printf("T%dS%d Header not found - Cannot repair\n", track, sector);
            break;
        case ERR_NO_DATA:
            printf("T%dS%d Data block not found - Cannot repair\n", track, sector);
            break;
        case ERR_BAD_GCR:
            printf("T%dS%d Illegal GCR - Cannot repair\n", track, sector);
            break;
        case ERR_ID_MISMATCH:
            printf("T%dS%d Disk ID Mismatch - Cannot repair\n", track, sector);
            break;
        default:
            break;
    }
}

}  // namespace

uint8_t repair_GCR_sector(uint8_t* start, uint8_t* end, int track, int sector,
                          const uint8_t* id) {
    if (track > MAX_SECTOR_TRACK) return ERR_NO_SYNC;
    if (start == nullptr || end == nullptr || end <= start) return ERR_NO_SYNC;

    uint8_t record[SECTOR_RECORD_SIZE];
    fill_default_record(record);

    if (!has_sync_run(start, end)) return ERR_NO_SYNC;
    if (!syncs_close_enough(start, end)) return ERR_NO_SYNC;

    uint8_t header[HEADER_BYTES];
    uint8_t* header_gcr = find_header(start, end, track, sector, id, true, header);
    if (header_gcr == nullptr) header_gcr = find_header(start, end, track, sector, id, false, header);
    if (header_gcr == nullptr) return ERR_NO_HEADER;

    uint8_t result = ERR_OK;
    if (header[0] != HEADER_BLOCK_ID) result = ERR_NO_HEADER;

    // The stored checksum (byte 1) is the XOR of bytes 2 to 5; byte 5 is compared with
    // the XOR of bytes 1 to 4, which differs exactly when that rule is broken.
    uint8_t header_xor = xor_of(header + 1, 4);
    if (header_xor != header[5] && cut_short(header_gcr, HEADER_GCR_BYTES)) {
        print_cut_short("Header", track, sector);
        if (result == ERR_OK) result = ERR_HEADER_CHECKSUM;
    } else if (header_xor != header[5]) {
        printf("T%dS%d Bad Header Checksum $%.2x != $%.2x - Repair (Y/n)? ", track, sector,
               header_xor, header[5]);
        bool accepted = ask_user();
        if (accepted) {
            header[1] = xor_of(header + 2, 4);
            encode_header(header, header_gcr);
        }
        report_outcome(accepted);
        if (result == ERR_OK) result = ERR_HEADER_CHECKSUM;
    }

    if (has_bad_gcr(header_gcr, HEADER_GCR_BYTES) && result == ERR_OK) result = ERR_BAD_GCR;

    uint8_t* cursor = header_gcr + 1;
    if (!find_sync(cursor, end)) return ERR_NO_DATA;
    uint8_t* data_gcr = cursor;
    for (int group = 0; group < DATA_GROUPS; group++) {
        if (end - cursor < GROUP_ROOM) return ERR_NO_DATA;
        convert_4bytes_from_GCR(cursor, record + PLAIN_GROUP_BYTES * group);
        cursor += GCR_GROUP_BYTES;
    }

    if ((header[5] != id[0] || header[4] != id[1]) && result == ERR_OK) result = ERR_ID_MISMATCH;

    // What follows the header is not a data block (as when the data block is missing and
    // the next sector's header is met): re-encoding it would destroy that sector.
    if (record[0] != DATA_BLOCK_ID) return ERR_NO_DATA;

    uint8_t data_xor = xor_of(record + 1, SECTOR_DATA_SIZE);
    if (data_xor != record[DATA_CHECKSUM_BYTE] && cut_short(data_gcr, DATA_GCR_BYTES)) {
        print_cut_short("Data block", track, sector);
        if (result == ERR_OK) result = ERR_DATA_CHECKSUM;
    } else if (data_xor != record[DATA_CHECKSUM_BYTE]) {
        printf("T%dS%d Bad Data Checksum $%.2x != $%.2x - Repair (Y/n)? ", track, sector,
               data_xor, record[DATA_CHECKSUM_BYTE]);
        bool accepted = ask_user();
        if (accepted) {
            // Bytes whose GCR was illegal decoded as 0xFF; they are written back as valid
            // GCR of 0xFF and covered by the new checksum.
            record[DATA_CHECKSUM_BYTE] = data_xor;
            encode_record(record, data_gcr);
        }
        report_outcome(accepted);
        if (result == ERR_OK) result = ERR_DATA_CHECKSUM;
    }

    if (has_bad_gcr(data_gcr, DATA_GCR_TESTED) && result == ERR_OK) result = ERR_BAD_GCR;
    return result;
}

int repair(DiskImage& disk) {
    printf("\nScanning for errors...\n");

    uint8_t id[2] = {0, 0};
    if (!extract_id(disk.slot(DIRECTORY_HALFTRACK), id)) {
        fflush(stdout);
        fprintf(stderr, "Cannot find directory sector.\n");
        return 0;
    }

    // A step below 1 would never end the loop; fall back to whole tracks.
    int step = track_inc < 1 ? 2 : track_inc;
    // Tracks 1 to 35 are visited whatever end_track says: a track the image lacks is
    // reported like any other that cannot be repaired.
    for (int h = first_index(); h <= LAST_DOS_HALFTRACK; h += step) {
        int track = h / 2;
        int length = std::clamp(disk.track_length[h], 0, RAW_TRACK_SIZE);
        uint8_t* data = disk.slot(h);
        for (int s = 0; s < sector_map[track]; s++) {
            uint8_t result = repair_GCR_sector(data, data + length, track, s, id);
            print_cannot_repair(result, track, s);
        }
    }
    return 0;
}
