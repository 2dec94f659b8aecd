// The scan report of one disk.
#pragma once

#include "disk.h"

// Prints the IDs, one line per whole track and the totals; rewrites densities
// (flags recomputed), lengths (0 when unformatted) and, through the bad-GCR check,
// track bytes. Sets track_inc to 2. Dumps tracks to raw/ when it exists. Returns 1.
int scandisk(DiskImage& disk);

// Nonzero when track t's GCR matches track t+2; prints "*FAT* " then.
int check_fat(const DiskImage& disk, int t);
