// The header and block layout shared by the raw images (ZUB and ZU2).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The raw images (ZUB, ZU2) share one 256-byte header: the magic, three bytes, then a
// track table of (halftrack index, density byte) pairs from byte 16.
constexpr int RAW_HEADER_SIZE = 256;
constexpr char RAW_MAGIC[] = "TZUB-1541-RAW";
constexpr int RAW_MAGIC_SIZE = 13;
constexpr int RAW_TABLE_OFFSET = 16;
constexpr int RAW_HALFTRACK_FLAG = 15;

// Reads the raw image header from the start of the file; false when the file is
// shorter than the header.
bool read_raw_header(std::FILE* file, uint8_t* header);

// Taken from a file's size before it is divided into blocks (the header but one
// byte), so that a last block one byte short still counts.
constexpr long RAW_SIZE_SLACK = RAW_HEADER_SIZE - 1;

// Prints "\nReading <kind> file...", opens the raw image at `path` and reads its
// header, checking the magic. On failure prints why, naming the file `name` ("Couldn't open input
// file %s!" on standard error, "unable to read ZUB header", "input file %s isn't an <kind> data
// file!") and returns nullptr.
std::FILE* open_raw_image(const std::string& path, const std::string& name, const char* kind,
                          uint8_t* header);

// A raw image of `blocks` stored tracks fills consecutive slots from index 2: every
// second slot when it holds at most 42, every slot (halftracks) above that. Prints
// "\nImage contains halftracks!\n" for the latter, lowers end_track to the slot of the
// last block (never above 84), and returns the slot step (2 or 1).
int raw_image_layout(long blocks);

// What a raw image's size says: the size in bytes, the stored blocks, their slot step.
struct RawImageSize {
    long size;
    long blocks;
    int step;
};
// Measures the open raw image `file`: its stored blocks of `block_size` bytes (see
// RAW_SIZE_SLACK), laid out by raw_image_layout; then prints "\n%ld track image (filesize = %ld
// bytes)\n".
RawImageSize measure_raw_image(std::FILE* file, long block_size);
