// Numbering equal stretches of bytes: the cycle searches ask, for many pairs of
// positions, whether the bytes behind them are equal, and answer it from one number
// per position instead of comparing the bytes again for every pair.
#pragma once

#include <cstdint>

#include "disk.h"

// Largest `count` accepted: one number per position of a capture, and one more.
constexpr int MAX_WINDOWS = RAW_TRACK_SIZE + 1;

// Writes to classes[i] a number for the `length` bytes at data + positions[i], i in
// 0..count-1: two positions get the same number exactly when those bytes are equal.
// Numbers are 0..count-1. For length up to 16 reads data[p .. p + max(length, 8) - 1]
// for each position p; longer stretches read every byte from the lowest position to
// the end of the highest one's stretch. count is at most MAX_WINDOWS. Time linear in
// count for length up to 16; else linear in that span plus count * length, with
// count log count comparisons of `length` bytes as the fallback when two different
// stretches share a hash.
void window_classes(const uint8_t* data, const int* positions, int count, int length, int* classes);
