// Tests and conversions on the GCR blocks of a sector, shared by the sector decoder
// and the repair, which runs the decoder's checks on the track data itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gcr_code.h"
#include "sector.h"

// Sectors are looked for on tracks 1 to 40 only.
constexpr int MAX_SECTOR_TRACK = 40;
constexpr int DATA_GROUPS = SECTOR_RECORD_SIZE / PLAIN_GROUP_BYTES;  // 65
// A header is decoded at a sync end only with this many bytes left behind it.
constexpr int HEADER_ROOM = HEADER_GCR_BYTES + 1;
// Each data group needs one byte more than its own 5 behind the cursor.
constexpr int GROUP_ROOM = GCR_GROUP_BYTES + 1;
// Only the first 64 data groups are tested for bad GCR: the last group holds the
// last data byte, the checksum and the two bytes after it.
constexpr int DATA_GCR_TESTED = (DATA_GROUPS - 1) * GCR_GROUP_BYTES;  // 320

// Writes the pattern of a freshly formatted sector into record bytes 0..256:
// block ID 0x07, then 0x4B, then 255 bytes 0x01.
void fill_default_record(uint8_t* record);

// Decodes the 10 GCR bytes of a header block at `gcr` into 8 bytes.
void decode_header(const uint8_t* gcr, uint8_t* header);

// Whether any byte of the ring of `length` bytes at `gcr` is bad GCR (is_bad_gcr).
bool has_bad_gcr(const uint8_t* gcr, size_t length);

// Whether [data, end) holds a run of at least two 0xFF bytes followed by another byte.
bool has_sync_run(const uint8_t* data, const uint8_t* end);

// False when a step of find_sync over [data, end) — from the start to the first sync
// end, between two sync ends, or from the last to the end — is longer than
// MAX_SYNC_DISTANCE.
bool syncs_close_enough(const uint8_t* data, const uint8_t* end);

// XOR of `count` bytes.
uint8_t xor_of(const uint8_t* bytes, int count);
