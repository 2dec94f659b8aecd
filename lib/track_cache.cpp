/*
 * Keeps two thread-local caches keyed by track bytes. cached_track holds two doubled copies and
 * reuses the one that matches in length and bytes. On a miss it overwrites the other and clears
 * its marks so the caller refills them. track_memo keeps up to MAX_MEMOS heap memos keyed by start
 * pointer, length, track and ID. A memo whose saved bytes no longer match is refilled, which drops
 * its remembered sectors. recall_sector and remember_sector read and write one memo's per-sector
 * slots and ignore out-of-range sector numbers.
 */
#include "track_cache.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int CACHED_TRACKS = 2;

bool holds(const CachedTrack& entry, const uint8_t* start, size_t length) {
    return entry.length == length && std::memcmp(entry.bytes, start, length) == 0;
}

// Memos for every slot of the two disks a comparison holds; past that the oldest
// is reused.
constexpr size_t MAX_MEMOS = 2 * HALFTRACK_SLOTS;

bool same_place(const TrackMemo& memo, const uint8_t* start, size_t length, int track,
                const uint8_t* id) {
    return memo.start == start && memo.length == length && memo.track == track &&
           memo.id[0] == id[0] && memo.id[1] == id[1];
}

void refill(TrackMemo& memo, const uint8_t* start, size_t length, int track, const uint8_t* id) {
    memo.start = start;
    memo.length = length;
    memo.track = track;
    memo.id[0] = id[0];
    memo.id[1] = id[1];
    std::memcpy(memo.bytes, start, length);
    std::memset(memo.valid, 0, sizeof memo.valid);
}

}  // namespace

CachedTrack& cached_track(const uint8_t* start, size_t length, bool& fresh) {
    static thread_local CachedTrack cache[CACHED_TRACKS];
    static thread_local int newest = 0;
    for (int i = 0; i < CACHED_TRACKS; i++) {
        int index = (newest + i) % CACHED_TRACKS;
        if (holds(cache[index], start, length)) {
            newest = index;
            fresh = false;
            return cache[index];
        }
    }
    // A hit sets newest to the matching entry, so a miss overwrites the other one. For example,
    // with newest at 0 a miss fills entry 1, and the entry used last survives.
    newest = (newest + 1) % CACHED_TRACKS;
    CachedTrack& entry = cache[newest];
    std::memcpy(entry.bytes, start, length);
    // The second copy lets a walk run past the end of one revolution into its start.
    std::memcpy(entry.bytes + length, start, length);
    entry.length = length;
    entry.marks.usable = false;
    entry.marks.count = 0;
    fresh = true;
    return entry;
}

TrackMemo& track_memo(const uint8_t* start, size_t length, int track, const uint8_t* id) {
    static thread_local std::vector<std::unique_ptr<TrackMemo>> memos;
    static thread_local size_t oldest = 0;
    for (auto& memo : memos) {
        if (!same_place(*memo, start, length, track, id)) continue;
        if (std::memcmp(memo->bytes, start, length) != 0) refill(*memo, start, length, track, id);
        return *memo;
    }
    TrackMemo* memo = nullptr;
    if (memos.size() < MAX_MEMOS) {
        // Default-initialised: refill() writes what is read, the bytes are not cleared.
        memos.push_back(std::unique_ptr<TrackMemo>(new TrackMemo));
        memo = memos.back().get();
    } else {
        // Once full, memos are reused in the order they were created, not by recent use, so a memo
        // that was just hit can still be overwritten.
        memo = memos[oldest].get();
        oldest = (oldest + 1) % MAX_MEMOS;
    }
    refill(*memo, start, length, track, id);
    return *memo;
}

const DecodedSector* recall_sector(const TrackMemo& memo, int sector) {
    if (sector < 0 || sector >= MEMO_SECTORS || !memo.valid[sector]) return nullptr;
    return &memo.sectors[sector];
}

void remember_sector(TrackMemo& memo, int sector, const DecodedSector& decoded) {
    if (sector < 0 || sector >= MEMO_SECTORS) return;
    memo.sectors[sector] = decoded;
    memo.valid[sector] = true;
}
