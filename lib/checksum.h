// CRC-32 and MD5 over the decoded sectors of the directory and of tracks 1..35.
#pragma once

#include <cstdint>

#include "disk.h"

constexpr int MD5_DIGEST_SIZE = 16;

// Each prints its line ("BAM/DIR CRC:\t0x%X\n", ...). When track 18 sector 0 has no
// header, prints "Cannot find directory sector.\n" on standard error and returns 0
// (the MD5 functions then leave the digest all zero).
uint32_t crc_dir_track(const DiskImage& disk);
uint32_t crc_all_tracks(const DiskImage& disk);
int md5_dir_track(const DiskImage& disk, uint8_t* digest);
int md5_all_tracks(const DiskImage& disk, uint8_t* digest);

// How many blocks the whole-disk checksums cover with the current start_track: the
// sectors of the whole tracks from start_track up to track 35.
int full_checksum_blocks();

// Whether the checksums can be computed: track 18 holds the header of sector 0. Prints
// nothing.
bool has_directory_header(const DiskImage& disk);
