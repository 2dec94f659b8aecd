// Layout of one input of the ZIP harness, and the archive it describes. The input
// chooses the image kind, how the member is stored and named, and its bytes:
//   byte 0  bits 0-1 image kind (d64, g64, zub, zu2: the archive is image.<kind>.zip)
//           bit 2 the member is marked encrypted
//           bit 3 the member declares another size than it has (XOR with byte 1 * 65537)
//           bit 4 a second entry of the same name follows (its bytes reversed)
//           bit 5 the member's name comes from the input (else image.<kind>)
//           bits 6-7 the member's type: regular file, symbolic link, FIFO, directory
//   byte 1  length n of the name taken from the input
//   then n name bytes (when bit 5 is set), then the member's bytes.
// The archive is written with the members stored (no compression) and correct CRCs,
// so that unzip unpacks what the input holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

constexpr std::size_t ZIP_PREFIX_SIZE = 2;
constexpr int ZIP_KINDS = 4;
constexpr const char* ZIP_EXTENSIONS[ZIP_KINDS] = {"d64", "g64", "zub", "zu2"};
constexpr uint8_t ZIP_ENCRYPTED = 0x04;
constexpr uint8_t ZIP_LYING_SIZE = 0x08;
constexpr uint8_t ZIP_SECOND_ENTRY = 0x10;
constexpr uint8_t ZIP_FUZZED_NAME = 0x20;
constexpr int ZIP_TYPE_SHIFT = 6;

struct ZipInput {
    std::string extension;  // of the image inside: the archive is image.<extension>.zip
    std::vector<uint8_t> archive;
};

// Builds the archive `data` describes (an input shorter than the prefix gives a
// regular d64 member holding the whole input).
ZipInput build_zip_input(const uint8_t* data, std::size_t size);

// A ZIP archive holding the given members, stored, each with the Unix mode `mode`, the
// encryption flag as asked and `declared` as its uncompressed size.
struct ZipEntrySpec {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t mode = 0100644;
    bool encrypted = false;
    uint32_t declared = 0;
};
std::vector<uint8_t> zip_archive(const std::vector<ZipEntrySpec>& entries);

// The input that build_zip_input reads back as one regular member of `kind` holding
// `image`: used to build seeds.
std::vector<uint8_t> zip_seed(int kind, const std::vector<uint8_t>& image);

}  // namespace fuzz
