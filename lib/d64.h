// D64 image: the 256 data bytes of every sector, optionally one error byte each.
#pragma once

#include <string>

#include "disk.h"

// Sizes of the four accepted variants.
constexpr long D64_35_TRACKS = 174848;
constexpr long D64_35_TRACKS_ERRORS = 175531;
constexpr long D64_40_TRACKS = 196608;
constexpr long D64_40_TRACKS_ERRORS = 197376;

// The size of the largest D64 the reader takes (40 tracks with error bytes).
long d64_largest_image();

// Builds a GCR track for every track from its sectors and error bytes.
// Returns 1 when loaded, 0 on failure (message printed).
int read_d64(const std::string& name, DiskImage& disk);
// The same, opening `path` but naming the file `name` in messages.
int read_d64(const std::string& path, const std::string& name, DiskImage& disk);

// Decodes tracks start_track..40 and writes the sectors (35 or 40 tracks) and, when
// tracks 1..35 had errors, the error bytes. Returns 1 when written, 0 on failure.
// Ends the program with status 2 when the file cannot be created.
int write_d64(const std::string& name, const DiskImage& disk);
