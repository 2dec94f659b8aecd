#include "sector_walk.h"

#include <algorithm>

#include "gcr_code.h"

void find_track_marks(const uint8_t* bytes, size_t size, TrackMarks& marks) {
    const uint8_t* end = bytes + size;
    marks.count = 0;
    marks.with_header = 0;
    marks.usable = has_sync_run(bytes, end) && syncs_close_enough(bytes, end);
    if (!marks.usable) return;
    const uint8_t* cursor = bytes;
    while (find_sync(cursor, end)) {
        int k = marks.count++;
        marks.sync_end[k] = static_cast<uint16_t>(cursor - bytes);
        if (end - cursor >= HEADER_ROOM) {
            decode_header(cursor, marks.header[k]);
            marks.with_header = k + 1;
        }
        cursor++;
    }
}

namespace {

// One walk over one sector: what it was asked, and the blocks found so far.
struct Walk {
    const uint8_t* bytes;
    size_t size;
    const TrackMarks& marks;
    int track;
    int sector;
    const uint8_t* id;
    uint8_t* record;
    int& groups;
    ChecksumHandler& on_wrong;
    int found = -1;  // the sync end the header follows
    const uint8_t* header = nullptr;
    const uint8_t* header_gcr = nullptr;
    const uint8_t* data_gcr = nullptr;
    bool header_rewritten = false;
};

// What one check found: an error, and whether it ends the walk over any found before.
struct Finding {
    uint8_t error = ERR_OK;
    bool ends_walk = false;
};

constexpr Finding PASSED{};

Finding flaw(bool present, uint8_t error) { return present ? Finding{error, false} : PASSED; }

// The header this walk takes: the first block behind a sync end that is a header of
// this track and sector with the disk's ID; without one, the first block but a data
// block that names this track and sector. Only sync ends with room for a header
// behind them are searched. Returns the sync end's index, or -1.
int find_header(const Walk& w) {
    int any = -1;
    for (int k = 0; k < w.marks.with_header; k++) {
        const uint8_t* header = w.marks.header[k];
        if (header[HEADER_SECTOR_AT] != w.sector || header[HEADER_TRACK_AT] != w.track) continue;
        if (header[0] == HEADER_BLOCK_ID && header[HEADER_FIRST_ID_AT] == w.id[0] &&
            header[HEADER_SECOND_ID_AT] == w.id[1]) {
            return k;
        }
        if (any < 0 && header[0] != DATA_BLOCK_ID) any = k;
    }
    return any;
}

Finding sync_marks(Walk& w) { return w.marks.usable ? PASSED : Finding{ERR_NO_SYNC, true}; }

Finding header_block(Walk& w) {
    w.found = find_header(w);
    if (w.found < 0) return Finding{ERR_NO_HEADER, true};
    w.header = w.marks.header[w.found];
    w.header_gcr = w.bytes + w.marks.sync_end[w.found];
    return PASSED;
}

Finding header_block_id(Walk& w) { return flaw(w.header[0] != HEADER_BLOCK_ID, ERR_NO_HEADER); }

// The header checksum (byte 1) is the XOR of bytes 2 to 5; byte 5 equals the XOR of
// bytes 1 to 4 exactly when that holds.
Finding header_checksum(Walk& w) {
    const uint8_t computed = xor_of(w.header + HEADER_CHECKSUM_AT, 4);
    if (computed == w.header[HEADER_FIRST_ID_AT]) return PASSED;
    w.header_rewritten = w.on_wrong.header_checksum_wrong(w.header_gcr, w.header, computed);
    return flaw(true, ERR_HEADER_CHECKSUM);
}

Finding header_gcr(Walk& w) {
    return flaw(has_bad_gcr(w.header_gcr, HEADER_GCR_BYTES), ERR_BAD_GCR);
}

// The data block's sync is the next mark after the header's first byte: the next sync
// end of the marks. A header rewritten in place may end in other bits than before, so
// then the mark behind it is looked for again in the bytes as they are now.
const uint8_t* data_sync_end(const Walk& w) {
    if (!w.header_rewritten) {
        return w.found + 1 < w.marks.count ? w.bytes + w.marks.sync_end[w.found + 1] : nullptr;
    }
    const uint8_t* cursor = w.header_gcr + 1;
    return find_sync(cursor, w.bytes + w.size) ? cursor : nullptr;
}

// Group g is decoded when the GROUP_ROOM bytes from its start lie inside the range;
// the first that does not ends the block.
Finding data_block(Walk& w) {
    w.data_gcr = data_sync_end(w);
    if (w.data_gcr == nullptr) return Finding{ERR_NO_DATA, true};
    const long room = w.bytes + w.size - w.data_gcr;
    const long whole = room < GROUP_ROOM ? 0 : (room - GROUP_ROOM) / GCR_GROUP_BYTES + 1;
    w.groups = static_cast<int>(std::min<long>(DATA_GROUPS, whole));
    decode_gcr_groups(w.data_gcr, w.record, w.groups);
    return w.groups < DATA_GROUPS ? Finding{ERR_NO_DATA, true} : PASSED;
}

Finding disk_id(Walk& w) {
    return flaw(w.header[HEADER_FIRST_ID_AT] != w.id[0] || w.header[HEADER_SECOND_ID_AT] != w.id[1],
                ERR_ID_MISMATCH);
}

// What follows the header may be another block, as when the data block is missing
// and the next sector's header is met.
Finding data_block_id(Walk& w) {
    if (w.record[0] == DATA_BLOCK_ID) return PASSED;
    return Finding{ERR_NO_DATA, w.on_wrong.foreign_block_ends_walk()};
}

// The data checksum (record byte 257) is the XOR of the 256 data bytes.
Finding data_checksum(Walk& w) {
    const uint8_t computed = xor_of(w.record + 1, SECTOR_DATA_SIZE);
    if (computed == w.record[DATA_CHECKSUM_BYTE]) return PASSED;
    w.on_wrong.data_checksum_wrong(w.data_gcr, w.record, computed);
    return flaw(true, ERR_DATA_CHECKSUM);
}

Finding data_gcr(Walk& w) { return flaw(has_bad_gcr(w.data_gcr, DATA_GCR_TESTED), ERR_BAD_GCR); }

using Check = Finding (*)(Walk&);

// The checks in precedence order.
constexpr Check CHECKS[] = {
    sync_marks, header_block, header_block_id, header_checksum, header_gcr,
    data_block, disk_id,      data_block_id,   data_checksum,   data_gcr,
};

}  // namespace

uint8_t walk_sector(const uint8_t* bytes, size_t size, const TrackMarks& marks, int track,
                    int sector, const uint8_t* id, uint8_t* record, int& groups,
                    ChecksumHandler& on_wrong) {
    fill_default_record(record);
    groups = 0;
    Walk walk{bytes, size, marks, track, sector, id, record, groups, on_wrong};
    uint8_t result = ERR_OK;
    for (Check check : CHECKS) {
        const Finding finding = check(walk);
        if (finding.error == ERR_OK) continue;
        if (finding.ends_walk) return finding.error;
        if (result == ERR_OK) result = finding.error;
    }
    return result;
}
