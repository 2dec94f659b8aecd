// Builders for the cycle and extraction tests: tracks whose sectors each have their
// own layout, plain GCR data without sync marks or filler, and an independent sync
// scan to compute where a track's blocks begin.
#pragma once

#include <cstdint>
#include <vector>

#include "fixtures.h"

namespace track_builders {

using fixtures::Bytes;

// One sector of a built track: which sector of the disk, laid out how.
struct SectorPlan {
    int sector;
    fixtures::TrackLayout layout;
};

// Bytes one sector takes with `layout` (syncs, blocks and gaps; the length field is
// not used).
int sector_size(const fixtures::TrackLayout& layout);

// Every sector of `track` in order with the default layout.
std::vector<SectorPlan> full_plan(int track);

// The sectors of `plan` in plan order, without padding.
Bytes dos_track(const fixtures::TestDisk& disk, int track, const std::vector<SectorPlan>& plan);

// Offset of entry k of `plan` (the first 0xFF byte of its header sync).
int plan_offset(const std::vector<SectorPlan>& plan, int k);

// `count` pseudo-random bytes that are good GCR (no three 0 bits in a row, also
// across byte borders), never 0xFF, and each different from the four before it.
// Such data holds no sync mark and no window of repeated filler.
Bytes plain_gcr(int count, uint32_t seed);

// A capture with a sync mark every two bytes: the bytes 53 FF repeated.
Bytes sync_dense_capture();

// A capture repeating a stretch of `period` pseudo-random bytes (from `seed`) that has
// a sync mark (57 FF FF) every PERIODIC_SYNC_STEP bytes.
constexpr int PERIODIC_SYNC_STEP = 200;
Bytes periodic_capture(int period, uint32_t seed);

// The position after the next sync mark (a byte ending in bits 11 followed by 0xFF
// bytes) that starts at or after `from`, or -1 when none ends inside `data`.
int next_sync_end(const Bytes& data, int from);

// The first position at or after `from` that directly follows a sync mark, or -1.
int sync_end_at_or_after(const Bytes& data, int from);

// Whether a sync end of the capture (followed by zero bytes) lies within its last
// `match_length` bytes or at its end: the sync-based search then compares that block
// with the zero bytes behind the capture, which no real block equals.
bool sync_end_meets_zero_tail(const Bytes& capture, int match_length);

// Whether `position` of the ring `data` is the first byte after a sync mark.
bool is_ring_sync_end(const Bytes& data, int position);

}  // namespace track_builders
