// ZUB raw GCR image: 256-byte header ("TZUB-1541-RAW", track table), then one
// 8192-byte capture per stored track.
#pragma once

#include <string>

#include "disk.h"

// The size of the largest ZUB the reader can use: a capture for every halftrack slot.
long zub_largest_image();

// Loads the captures into the slots and sets their densities (no lengths).
// May lower end_track. Returns 1 when loaded, 0 on failure (message printed).
int read_zub(const std::string& name, DiskImage& disk);
// The same, opening `path` but naming the file `name` in messages (an image unpacked
// from an archive is read from a temporary path).
int read_zub(const std::string& path, const std::string& name, DiskImage& disk);

// Writes slots start_track..end_track step track_inc. Returns 1 when the file was
// written completely, 0 on failure (an existing file of that name is then untouched).
int write_zub(const std::string& name, const DiskImage& disk);
