// The checks that find one sector on a track, in the order the first error found
// wins. The decoder and the repair both walk a sector with them; they differ only in
// what they do at a wrong header or data checksum, and in whether a block behind the
// header that is no data block ends the walk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk.h"
#include "sector.h"
#include "sector_blocks.h"

// Every sync end follows at least one byte of mark and one 0xFF byte, so a range of
// two revolutions (the decoder's doubled track) has at most this many.
constexpr int MAX_SYNC_ENDS = RAW_TRACK_SIZE;

// The sync marks of a range of track bytes, found once and read by every sector walk
// over that range: whether the range has a sync run with no two sync ends too far
// apart, and the sync ends in order with the header decoded behind each that has
// HEADER_ROOM bytes behind it. Those are the first `with_header` sync ends, since the
// ends ascend.
struct TrackMarks {
    bool usable = false;
    int count = 0;
    int with_header = 0;
    uint16_t sync_end[MAX_SYNC_ENDS];
    uint8_t header[MAX_SYNC_ENDS][HEADER_BYTES];
};

// Fills `marks` from the `size` bytes at `bytes` (at most 2 * RAW_TRACK_SIZE).
void find_track_marks(const uint8_t* bytes, size_t size, TrackMarks& marks);

// What a walk does where a checksum is wrong; the walk itself prints nothing.
// `block_gcr` is the block's first GCR byte inside the walked range. The header hook
// gets the 8 decoded header bytes and returns whether it rewrote the header's GCR; the
// data hook gets the 260-byte record, which it may change. A hook may rewrite the
// block's GCR in place: the later checks read the range as it is then.
class ChecksumHandler {
public:
    virtual bool header_checksum_wrong(const uint8_t* block_gcr, const uint8_t* header,
                                       uint8_t computed) = 0;
    virtual void data_checksum_wrong(const uint8_t* block_gcr, uint8_t* record,
                                     uint8_t computed) = 0;
    // Whether a block behind the header that is not a data block ends the walk with
    // ERR_NO_DATA whatever was found before; else it counts like any other error.
    virtual bool foreign_block_ends_walk() const { return false; }

protected:
    ~ChecksumHandler() = default;
};

// Walks sector `sector` of `track` over the `size` bytes at `bytes`, whose marks are
// `marks`, against the disk ID `id` (first, second character). Writes the default
// record pattern to `record`, then decodes the data block's groups over it: as many
// as lie inside the range, set in `groups` (0 when no data block is reached).
// Returns the result code: ERR_NO_SYNC, ERR_NO_HEADER and a missing or short data
// block end the walk; every other check runs, and the first error it found wins.
uint8_t walk_sector(const uint8_t* bytes, size_t size, const TrackMarks& marks, int track,
                    int sector, const uint8_t* id, uint8_t* record, int& groups,
                    ChecksumHandler& on_wrong);
