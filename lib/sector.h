// Decoding and encoding of CBM DOS sectors in GCR, and the disk's identifiers.
#pragma once

#include <cstdint>

// Sector result codes: the CBM DOS error values that D64 error bytes carry.
constexpr uint8_t ERR_OK = 1;
constexpr uint8_t ERR_NO_HEADER = 2;
constexpr uint8_t ERR_NO_SYNC = 3;
constexpr uint8_t ERR_NO_DATA = 4;
constexpr uint8_t ERR_DATA_CHECKSUM = 5;
constexpr uint8_t ERR_BAD_GCR = 6;
constexpr uint8_t ERR_HEADER_CHECKSUM = 9;
constexpr uint8_t ERR_ID_MISMATCH = 11;

// Sector record: block ID, 256 data bytes (1..256), stored checksum, two more bytes.
constexpr int SECTOR_RECORD_SIZE = 260;
constexpr int SECTOR_DATA_SIZE = 256;
constexpr int DATA_CHECKSUM_BYTE = 257;
// Encoded sector as the encoder lays it out: header sync 5, header 10, gap 9, data
// sync 5, data 325, tail gap 7.
constexpr int SECTOR_SYNC_BYTES = 5;  // 0xFF bytes of each of the two sync marks
constexpr int HEADER_GCR_BYTES = 10;
constexpr int HEADER_GAP_BYTES = 9;
constexpr int DATA_GCR_BYTES = 325;
constexpr int TAIL_GAP_BYTES = 7;
// Where the parts begin inside an encoded sector.
constexpr int HEADER_GCR_OFFSET = SECTOR_SYNC_BYTES;                     // 5
constexpr int HEADER_GAP_OFFSET = HEADER_GCR_OFFSET + HEADER_GCR_BYTES;  // 15
constexpr int DATA_SYNC_OFFSET = HEADER_GAP_OFFSET + HEADER_GAP_BYTES;   // 24
constexpr int DATA_GCR_OFFSET = DATA_SYNC_OFFSET + SECTOR_SYNC_BYTES;    // 29
constexpr int TAIL_GAP_OFFSET = DATA_GCR_OFFSET + DATA_GCR_BYTES;        // 354
constexpr int ENCODED_SECTOR_SIZE = TAIL_GAP_OFFSET + TAIL_GAP_BYTES;    // 361

// Decoded header block, 8 bytes: block ID 0x08, checksum (XOR of sector, track and the
// two ID characters), sector, track, second ID character, first ID character, and two
// fill bytes 0x0F.
constexpr int HEADER_BYTES = 8;
constexpr int HEADER_CHECKSUM_AT = 1;
constexpr int HEADER_SECTOR_AT = 2;
constexpr int HEADER_TRACK_AT = 3;
constexpr int HEADER_SECOND_ID_AT = 4;
constexpr int HEADER_FIRST_ID_AT = 5;
constexpr uint8_t HEADER_FILL_BYTE = 0x0F;
// A step of more than this many bytes between sync marks means no usable sync.
constexpr int MAX_SYNC_DISTANCE = 0x1500;  // 5376

constexpr uint8_t HEADER_BLOCK_ID = 0x08;
constexpr uint8_t DATA_BLOCK_ID = 0x07;

// Decodes `sector` of `track` from one revolution [start, end) (at most 8192 bytes)
// into the 260-byte record. `id` holds the disk ID: first character, second character.
// Returns a result code; the first error found wins. A sector is decoded once while
// its revolution's bytes stay the same; later calls replay that decode. Track > 40 or an empty
// range returns ERR_NO_SYNC without touching the record. With `verbose`, prints the checksum lines;
// prints "Bad GCR in data!" when the result is ERR_BAD_GCR.
uint8_t convert_GCR_sector(const uint8_t* start, const uint8_t* end, uint8_t* record, int track,
                           int sector, const uint8_t* id);

// The same for any track 1..42: the D64 writer also reads sectors of tracks 41 and 42,
// which convert_GCR_sector does not look for.
uint8_t convert_GCR_sector_any_track(const uint8_t* start, const uint8_t* end, uint8_t* record,
                                     int track, int sector, const uint8_t* id);

// The same as convert_GCR_sector for sectors 0..count-1 of `track` in turn, into
// records[s] and results[s], looking the revolution up once (the same printed text).
// Where convert_GCR_sector would leave a record untouched (track > 40, empty range),
// the records are set to zero.
void convert_GCR_track(const uint8_t* start, const uint8_t* end, int track, const uint8_t* id,
                       int count, uint8_t (*records)[SECTOR_RECORD_SIZE], uint8_t* results);

// Writes the 361-byte GCR of one sector holding the 256 bytes at `data` to `output`,
// reproducing `error` (ERR_NO_SYNC, ERR_NO_HEADER, ERR_NO_DATA, ERR_DATA_CHECKSUM,
// ERR_BAD_GCR, ERR_HEADER_CHECKSUM, ERR_ID_MISMATCH; any other value gives a good
// sector). ERR_BAD_GCR is one illegal code in the data block over a data byte, which
// then reads as 0xFF: the first data byte that is 0xFF already, else data byte 254.
void convert_sector_to_GCR(const uint8_t* data, uint8_t* output, int track, int sector,
                           const uint8_t* id, uint8_t error);

// Searches the 8192 bytes at `slot` for the header of track 18 sector 0. Returns 1 and
// writes the format ID (first, second character) to id[0], id[1]; else returns 0.
int extract_id(const uint8_t* slot, uint8_t* id);

// Decodes track 18 sector 0 over the whole 8192-byte slot against the ID in `id`
// (callers pass zeros). On ERR_OK or ERR_ID_MISMATCH copies data bytes 0xA2, 0xA3 of
// the directory header into id[0], id[1] and returns 1; else returns 0, id unchanged.
int extract_cosmetic_id(const uint8_t* slot, uint8_t* id);
