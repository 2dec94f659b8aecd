// ZU2 multi-pass raw image: the ZUB header, then per stored track 16 captures
// (4 passes at each of the 4 densities).
#pragma once

#include <string>

#include "disk.h"

// Each stored track holds 4 passes at each of the 4 densities, in that order, one
// slot of 8192 bytes each.
constexpr int ZU2_DENSITIES = 4;
constexpr int ZU2_PASSES = 4;
constexpr int ZU2_CAPTURES = ZU2_DENSITIES * ZU2_PASSES;                           // 16
constexpr long ZU2_TRACK_SIZE = static_cast<long>(ZU2_CAPTURES) * RAW_TRACK_SIZE;  // 131072

// Where an image of whole tracks holds pass 0 at density 2 of track 18: the first pass
// the disk ID is looked for in, which a file must hold to load at all.
constexpr long ZU2_ID_PASS_OFFSET = 0x230100;

// The size of the largest ZU2 the reader can use: 16 captures for every halftrack slot.
long zu2_largest_image();

// Keeps for each track the pass (at its recorded density) with the fewest sector
// errors, as captured; sets densities, not lengths. The disk ID the errors are counted
// against comes from the first pass of track 18 that holds it (density 2 first). May
// lower end_track.
// Returns 1 when loaded, 0 on failure (message printed).
int read_zu2(const std::string& name, DiskImage& disk, AlignmentRecord& alignment);
// The same, opening `path` but naming the file `name` in messages.
int read_zu2(const std::string& path, const std::string& name, DiskImage& disk,
             AlignmentRecord& alignment);
