// Interactive repair of wrong header and data checksums in the track GCR.
#pragma once

#include <cstdint>

#include "disk.h"

// Visits every sector of tracks 1..35, asks about each wrong checksum, rewrites
// accepted blocks in place and prints a line for each sector it cannot repair.
// Returns 0.
int repair(DiskImage& disk);

// An answer is read up to its line end, but at most this many characters; the first
// one answers.
constexpr int MAX_ANSWER_CHARACTERS = 256;

// Checks one sector where it lies in [start, end) (no doubling), asks the user about
// a wrong header or data checksum and re-encodes the block on yes. A block with a sync
// mark inside it (cut short, the next block follows) is never rewritten: instead of
// the question it prints "T<t>S<s> Header cut short - Cannot repair" or "... Data block
// cut short ...". Returns the result code of what was found.
uint8_t repair_GCR_sector(uint8_t* start, uint8_t* end, int track, int sector, const uint8_t* id);
