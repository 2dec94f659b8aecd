// Layout of one input of the ZIP harness, and the archive it describes. The input
// chooses the image kind, how the member is stored and named, and its bytes:
//   byte 0  bits 0-1 image kind (d64, g64, zub, zu2: the archive is image.<kind>.zip)
//           bit 2 the member is marked encrypted
//           bit 3 the member declares another size than it has (XOR with byte 1 * 65537)
//           bit 4 a second entry of the same name follows (its bytes reversed)
//           bit 5 the member's name comes from the input (else image.<kind>)
//           bits 6-7 the member's type: regular file, symbolic link, FIFO, directory
//   byte 1  bits 0-5 length n of the name taken from the input (the whole byte sets
//           the lie of bit 3)
//           bit 6 the sizes are kept in a ZIP64 extra field (the fixed fields say
//           0xFFFFFFFF)
//           bit 7 the archive is named after the member: <member name>.zip, with any
//           "/" or NUL of the name made "_" (else image.<kind>.zip)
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
constexpr uint8_t ZIP_NAME_LENGTH = 0x3F;
constexpr uint8_t ZIP_SIZES_IN_ZIP64 = 0x40;
constexpr uint8_t ZIP_NAMED_AFTER_MEMBER = 0x80;

struct ZipInput {
    std::string extension;     // of the image inside (from byte 0)
    std::string archive_name;  // the archive's file name
    std::vector<uint8_t> archive;
};

// Builds the archive `data` describes (an input shorter than the prefix gives a
// regular d64 member holding the whole input).
ZipInput build_zip_input(const uint8_t* data, std::size_t size);

// A ZIP archive holding the given members, stored, each with the Unix mode `mode`, the
// encryption flag as asked and `declared` as its uncompressed size (with `zip64`, both
// sizes in a ZIP64 extra field of each header).
struct ZipEntrySpec {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t mode = 0100644;
    bool encrypted = false;
    uint32_t declared = 0;
    bool zip64 = false;
};
std::vector<uint8_t> zip_archive(const std::vector<ZipEntrySpec>& entries);

// The input that build_zip_input reads back as one regular member of `kind` holding
// `image`: used to build seeds.
std::vector<uint8_t> zip_seed(int kind, const std::vector<uint8_t>& image);

// The same, with the member's entry declaring a size below 65536 bytes (the lie of
// byte 0 bit 3); `image` must be smaller than 4 MiB, so that the lie sets no other
// switch of byte 1.
std::vector<uint8_t> zip_understated_seed(int kind, const std::vector<uint8_t>& image);

}  // namespace fuzz
