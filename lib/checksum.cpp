#include "checksum.h"

#include <mbedtls/md5.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "crc.h"
#include "sector.h"
#include "settings.h"

namespace {

constexpr int DIRECTORY_TRACK = 18;
constexpr int BAM_SECTOR = 0;
constexpr int FIRST_DIRECTORY_SECTOR = 1;
// The BAM and the first directory sector, one after the other.
constexpr int DIRECTORY_BUFFER_SIZE = 2 * SECTOR_DATA_SIZE;
// Every sector of tracks 1..35 in D64 order; blocks never filled are zero. Nothing past
// the standard CBM DOS area (track 35) enters the whole-disk checksums.
constexpr int DISK_BUFFER_SIZE = DOS_SECTORS * SECTOR_DATA_SIZE;  // 174848

// The bytes of the whole-disk checksums, made for each checksum: too large for the
// stack. Left uninitialised: fill_disk_buffer writes every byte.
std::unique_ptr<uint8_t[]> make_disk_buffer() {
    return std::make_unique_for_overwrite<uint8_t[]>(DISK_BUFFER_SIZE);
}

// Writes the format ID of the disk into id; on failure says so on standard error.
bool read_disk_id(const DiskImage& disk, uint8_t* id) {
    if (extract_id(disk.slot(DIRECTORY_HALFTRACK), id)) return true;
    std::fprintf(stderr, "Cannot find directory sector.\n");
    return false;
}

// Copies the 256 data bytes that the decoder leaves for one sector to `out`: the
// decoded data whatever the result code, the formatted-sector pattern when the sector
// is missing, or zeros when the track has no data at all (the decoder then leaves the
// cleared record alone).
void decode_sector_data(const DiskImage& disk, int track, int sector, const uint8_t* id,
                        uint8_t* out) {
    uint8_t record[SECTOR_RECORD_SIZE] = {};
    int t = 2 * track;
    const uint8_t* start = disk.slot(t);
    convert_GCR_sector(start, start + disk.usable_length(t), record, track, sector, id);
    std::memcpy(out, record + 1, SECTOR_DATA_SIZE);
}

// decode_sector_data for sectors 0..count-1 of `track`, into consecutive blocks at out.
void decode_track_data(const DiskImage& disk, int track, int count, const uint8_t* id,
                       uint8_t* out) {
    uint8_t records[MAX_TRACK_SECTORS][SECTOR_RECORD_SIZE];
    uint8_t results[MAX_TRACK_SECTORS];
    int t = 2 * track;
    const uint8_t* start = disk.slot(t);
    convert_GCR_track(start, start + disk.usable_length(t), track, id, count, records, results);
    for (int s = 0; s < count; s++)
        std::memcpy(out + s * SECTOR_DATA_SIZE, records[s] + 1, SECTOR_DATA_SIZE);
}

// Fills `buffer` (DIRECTORY_BUFFER_SIZE bytes) with the BAM and the first directory
// sector. False when track 18 holds no header of sector 0.
bool fill_directory_buffer(const DiskImage& disk, uint8_t* buffer) {
    std::memset(buffer, 0, DIRECTORY_BUFFER_SIZE);
    uint8_t id[2] = {};
    if (!read_disk_id(disk, id)) return false;
    decode_sector_data(disk, DIRECTORY_TRACK, BAM_SECTOR, id, buffer);
    decode_sector_data(disk, DIRECTORY_TRACK, FIRST_DIRECTORY_SECTOR, id,
                       buffer + SECTOR_DATA_SIZE);
    return true;
}

// Fills `buffer` (DISK_BUFFER_SIZE bytes) from the front with the sectors of the whole
// tracks from start_track up to track 35 (end_track does not narrow it), the rest with
// zeros, and returns how many blocks it filled; -1 when track 18 holds no header of
// sector 0 (then nothing is written).
int fill_disk_buffer(const DiskImage& disk, uint8_t* buffer) {
    uint8_t id[2] = {};
    if (!read_disk_id(disk, id)) return -1;
    int blocks = 0;
    for (int t = first_index(); t <= LAST_DOS_HALFTRACK && blocks < DOS_SECTORS;
         t += WHOLE_TRACK_STEP) {
        int track = t / 2;
        // Tracks 1..35 fill the buffer exactly; this only guards its end.
        int sectors = std::min<int>(sectors_of_track(track), DOS_SECTORS - blocks);
        decode_track_data(disk, track, sectors, id, buffer + blocks * SECTOR_DATA_SIZE);
        blocks += sectors;
    }
    // Blocks never filled are zero.
    std::memset(buffer + blocks * SECTOR_DATA_SIZE, 0,
                DISK_BUFFER_SIZE - static_cast<size_t>(blocks) * SECTOR_DATA_SIZE);
    return blocks;
}

void print_digest(const uint8_t* digest) {
    for (int i = 0; i < MD5_DIGEST_SIZE; i++) std::printf("%02x", digest[i]);
}

}  // namespace

uint32_t crc_dir_track(const DiskImage& disk) {
    crcInit();
    uint8_t directory[DIRECTORY_BUFFER_SIZE];
    if (!fill_directory_buffer(disk, directory)) return 0;
    uint32_t crc = crcFast(directory, sizeof directory);
    std::printf("BAM/DIR CRC:\t0x%X\n", crc);
    return crc;
}

uint32_t crc_all_tracks(const DiskImage& disk) {
    crcInit();
    const std::unique_ptr<uint8_t[]> sectors = make_disk_buffer();
    int blocks = fill_disk_buffer(disk, sectors.get());
    if (blocks < 0) return 0;
    uint32_t crc = crcFast(sectors.get(), DISK_BUFFER_SIZE);
    std::printf("Full CRC:\t0x%X (%d blocks)\n", crc, blocks);
    return crc;
}

int md5_dir_track(const DiskImage& disk, uint8_t* digest) {
    std::memset(digest, 0, MD5_DIGEST_SIZE);
    uint8_t directory[DIRECTORY_BUFFER_SIZE];
    if (!fill_directory_buffer(disk, directory)) return 0;
    mbedtls_md5_ret(directory, sizeof directory, digest);
    std::printf("BAM/DIR MD5:\t0x");
    print_digest(digest);
    std::printf("\n");
    return 1;
}

int md5_all_tracks(const DiskImage& disk, uint8_t* digest) {
    std::memset(digest, 0, MD5_DIGEST_SIZE);
    const std::unique_ptr<uint8_t[]> sectors = make_disk_buffer();
    int blocks = fill_disk_buffer(disk, sectors.get());
    if (blocks < 0) return 0;
    mbedtls_md5_ret(sectors.get(), DISK_BUFFER_SIZE, digest);
    std::printf("Full MD5:\t0x");
    print_digest(digest);
    std::printf(" (%d blocks)\n", blocks);
    return 1;
}

int full_checksum_blocks() {
    int blocks = 0;
    for (int t = first_index(); t <= LAST_DOS_HALFTRACK; t += WHOLE_TRACK_STEP)
        blocks += sectors_of_track(t / 2);
    return std::min(blocks, DOS_SECTORS);
}

bool has_directory_header(const DiskImage& disk) {
    uint8_t id[2] = {};
    return extract_id(disk.slot(DIRECTORY_HALFTRACK), id) != 0;
}
