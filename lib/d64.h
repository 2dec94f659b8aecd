// D64 image: the 256 data bytes of every sector, optionally one error byte each.
#pragma once

#include <string>

#include "disk.h"

// A D64 holds tracks 1 to N for N from 35 to 42: the sectors of those tracks in order
// (683 + 17 x (N - 35), 256 bytes each), then optionally one error byte per sector.
constexpr int D64_MIN_TRACKS = DOS_TRACKS;
constexpr int D64_MAX_TRACKS = MAX_TRACKS;

// Size of the file of `tracks` tracks (D64_MIN_TRACKS..D64_MAX_TRACKS), with or
// without error bytes.
long d64_size(int tracks, bool with_errors);

// The size of the largest D64 the reader takes (42 tracks with error bytes).
long d64_largest_image();

// Builds a GCR track for every track of the file from its sectors and error bytes; a
// 35-track file clears tracks 36 and up (to end_track), longer ones leave the tracks
// past their last as they were. Any size but those of d64_size is refused with
// "Bad d64 image size.". Returns 1 when loaded, 0 on failure (message printed).
int read_d64(const std::string& name, DiskImage& disk);
// The same, opening `path` but naming the file `name` in messages.
int read_d64(const std::string& path, const std::string& name, DiskImage& disk);

// Decodes tracks start_track..42 and writes the sectors and, when tracks 1..35 had
// errors, the error bytes of the tracks the disk has: 35 when no sector of tracks 36
// and up decodes, else 40 or up to the last track with a sector that decodes.
// Returns 1 when written, 0 on failure.
// Ends the program with status 2 when the file cannot be created.
int write_d64(const std::string& name, const DiskImage& disk);
