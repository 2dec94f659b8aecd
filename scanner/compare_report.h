// The comparison report of two disks.
#pragma once

#include "disk.h"

// Compares every whole track in range as GCR and sector by sector, prints the
// summary and the ID lines. Sets unformatted tracks' lengths to 0 and track_inc to 2.
// Returns 1.
int compare_disks(DiskImage& disk1, DiskImage& disk2);
