// Shortening tracks that are too long for their output.
#pragma once

#include <cstdint>

// Switch bits of reduce_map, one entry per track number: which stages may shorten it.
constexpr uint8_t REDUCE_SYNC = 0x01;
constexpr uint8_t REDUCE_GAPS = 0x02;
constexpr uint8_t REDUCE_BAD_GCR = 0x04;
// A reduced track keeps this many bytes below its zone's capacity.
constexpr int REDUCTION_MARGIN = 16;

// Shortens the track in `buffer` (8192 bytes, the first `length` are the track) to at
// most capacity[density & 3] - REDUCTION_MARGIN by the stages enabled in reduce_map for track
// halftrack/2: sync runs, runs of 0x00, gap bytes before syncs, then truncation.
// Prints the track's reduction line. The rest of the buffer is left zero.
// Returns the new length.
int compress_halftrack(int halftrack, uint8_t* buffer, uint8_t density, int length);

// Shortens runs of `value` longer than `minimum_run` while length > target.
int reduce_runs(uint8_t* buffer, int length, int target, int minimum_run, uint8_t value);
// One pass of reduce_runs; returns the number of bytes removed.
int strip_runs(uint8_t* buffer, int length, int target, int minimum_run, uint8_t value);
// Removes the byte in front of each sync run while length > target.
int reduce_gaps(uint8_t* buffer, int length, int target);
// One pass of reduce_gaps; returns the number of bytes removed.
int strip_gaps(uint8_t* buffer, int length);
