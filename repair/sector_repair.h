// Interactive repair of wrong header and data checksums in the track GCR.
#pragma once

#include <cstdint>

#include "disk.h"

// Visits every sector of tracks 1..35, asks about each wrong checksum, rewrites
// accepted blocks in place and prints a line for each sector it cannot repair.
// Returns 0.
int repair(DiskImage& disk);

// Checks one sector where it lies in [start, end) (no doubling), asks the user about
// a wrong header or data checksum and re-encodes the block on yes. Returns the result
// code of what was found.
uint8_t repair_GCR_sector(uint8_t* start, uint8_t* end, int track, int sector,
                          const uint8_t* id);
