// Finding one revolution inside a raw capture of a track.
#pragma once

#include <cstdint>
#include <memory>

#include "non_copyable.h"

// No cycle found: the searches return this length.
constexpr int NO_CYCLE = 8192;

// Scratch memory of the two searches, owned by the caller and used by one search after
// another (never by two at once); results never depend on what an earlier search left
// in it. Making one takes about 256 KiB of heap, cleared only where a search reads
// before it writes: the zero tail behind the copy of the capture, which is zeroed when
// the workspace is made and never written. A search allocates nothing.
class CycleWorkspace : NonCopyable {
public:
    CycleWorkspace();
    ~CycleWorkspace();

    struct Buffers;  // laid out where the searches are
    Buffers& buffers() { return *buffers_; }

private:
    std::unique_ptr<Buffers> buffers_;
};

// The capture is the 8192 bytes at `capture`; every read past them yields 0.
// `start` (in and out) and `stop` (out) are byte offsets from `capture`.
// On success sets start and stop and returns stop - start. When nothing is found,
// leaves start as passed, sets stop = start + 8192 and returns 8192.
// `max_capacity` is accepted and not used. `gap_match_length` is limited to
// 0 .. min_capacity - 1. Both searches work in `workspace`.

// Sync-based search: compares the blocks behind sync marks.
int find_track_cycle(CycleWorkspace& workspace, const uint8_t* capture, int& start, int& stop,
                     int min_capacity, int max_capacity);

// Byte-wise search; prints one "!" per call.
int find_nondos_track_cycle(CycleWorkspace& workspace, const uint8_t* capture, int& start,
                            int& stop, int min_capacity, int max_capacity);

// The limits both searches put on what they are given, so that every read stays
// inside the capture and its zero tail. Any other search of a revolution held to the
// same contract (a reference it is checked against) uses them too.
namespace cycle_limits {
// A minimum outside 1..8192 would let a candidate stop fall before its start or past
// every byte the searches may read.
int min_capacity(int asked);
// gap_match_length limited to 0 .. min_capacity - 1: then the byte-wise search's first
// stop lies after its start and every compare stays inside the capture and its zero
// tail. `min_capacity` is one already limited.
int match_length(int min_capacity);
// A start outside the capture has nothing to find.
bool start_inside_capture(int start);
// The result of a search that found nothing: stop = start + NO_CYCLE, returns NO_CYCLE.
int no_cycle(int start, int& stop);
}  // namespace cycle_limits

// 1 when the `count` bytes at data (the test reads count + 4 bytes) are not
// repetitive filler, else 0.
int check_valid_data(const uint8_t* data, int count);
