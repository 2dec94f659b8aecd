// G64 image: "GCR-1541" header, offset and speed tables, one block per track.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "disk.h"

constexpr int G64_MAX_TRACK_SIZE = 7928;

// The file layout: a 12-byte header, then a table of 4-byte block offsets and a table
// of 4-byte speed entries, one of each per table entry, then the blocks (a 2-byte
// length, then the track bytes up to the maximum track size).
constexpr char G64_SIGNATURE[] = "GCR-1541";
constexpr int G64_SIGNATURE_SIZE = 8;
constexpr int G64_HEADER_SIZE = 12;  // signature, version, entry count, maximum track size
constexpr int G64_VERSION_OFFSET = 8;
constexpr int G64_COUNT_OFFSET = 9;
constexpr int G64_MAX_SIZE_OFFSET = 10;
constexpr uint8_t G64_VERSION = 0;
// Entry i of the tables is halftrack index i + 2: entry 0 is track 1, entry 83 track 42.5.
constexpr int G64_ENTRIES = 84;
constexpr int G64_FIRST_INDEX = 2;
constexpr int G64_TABLE_BYTES = 4 * G64_ENTRIES;                             // 336
constexpr uint32_t G64_FIRST_BLOCK = G64_HEADER_SIZE + 2 * G64_TABLE_BYTES;  // 684
constexpr uint32_t G64_BLOCK_SIZE = 2 + G64_MAX_TRACK_SIZE;                  // 7930

// Writes every track (whole tracks, or halftracks when track_inc is 1), cleaning bad
// GCR (check_bad_gcr) and fitting long tracks (compress_halftrack). Returns 1 when
// written completely, 0 on failure (an existing file of that name is then untouched).
// May raise entries of `capacity`.
int write_g64(const std::string& name, const DiskImage& disk);

// The size of the largest G64 the reader can use: every table entry it takes, each
// with a block of the largest track size it accepts.
long g64_largest_image();

// Loads tracks with their lengths and densities, by the file's own tables. A track
// holding a sector block out of step with its bytes (written by a tool that does not
// frame bytes on the sync marks) is replaced by the bytes a 1541 reads from it
// (frame_bit_circle), unless those would not fit a slot; with `verbose` its line says
// so, and a line after loading counts such tracks. May lower end_track. Returns 1 when loaded, 0 on
// failure (message printed).
int read_g64(const std::string& name, DiskImage& disk);
// The same, opening `path` but naming the file `name` in messages.
int read_g64(const std::string& path, const std::string& name, DiskImage& disk);

// Writes count/4 values, each as 4 bytes least significant first. 0 on success, -1 on
// a failed write.
int write_dword(std::FILE* file, const uint32_t* values, int count);
