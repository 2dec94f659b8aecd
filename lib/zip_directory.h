// Reading the central directory of a ZIP archive, so that a member can be judged
// before anything is unpacked: its declared size, whether it is encrypted, and whether
// it is a plain file at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ZipMember {
    std::string name;
    uint64_t size = 0;  // uncompressed size as declared (ZIP64 sizes included)
    bool encrypted = false;
    bool regular = true;  // false for a directory, symbolic link, FIFO or device
};

// Parses the central directory found in the last `size` bytes of an archive held in
// `tail` (the whole archive when it is small; the directory must lie inside `tail`).
// Fills `members` with every entry named `wanted` and returns true; returns false when
// no end-of-directory record or no well-formed directory is found.
bool parse_zip_directory(const uint8_t* tail, std::size_t size, const std::string& wanted,
                         std::vector<ZipMember>& members);

// Reads the open archive `file` (at most its last 16 MiB) and parses its directory as
// above. False when it cannot be read or parsed.
bool read_zip_directory(std::FILE* file, const std::string& wanted,
                        std::vector<ZipMember>& members);
