/*
 * Builds an in-memory ZIP archive whose members hold the rest of a fuzz input, uncompressed.
 * build_zip_input reads two prefix bytes to choose the member's extension, name, file type, ZIP64
 * sizes, encryption flag, a false uncompressed size and a second member, then passes the entries
 * to zip_archive. zip_archive writes each member as local header, name, extra field and bytes
 * while collecting the matching central directory records, and appends those and the end record
 * after the last member. zip_seed and zip_understated_seed build inputs for this prefix from an
 * image.
 */
#include "zip_input.h"

#include <algorithm>

#include "crc.h"
#include "io.h"

namespace fuzz {
namespace {

// ZIP record signatures and the fixed part of each record.
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t END_SIGNATURE = 0x06054b50;
// The made-by value puts Unix host code 3 in the high byte and spec version 3.0 in the low one, so
// readers take the top 16 bits of the external attributes as a Unix mode.
constexpr uint16_t VERSION_NEEDED = 10;
constexpr uint16_t MADE_BY_UNIX = (3 << 8) | 30;
constexpr uint16_t FLAG_ENCRYPTED = 0x0001;
// Unix modes of a regular file, a symbolic link, a FIFO and a directory, picked by the flag byte
// shifted right by ZIP_TYPE_SHIFT.
constexpr uint32_t TYPE_MODES[4] = {0100644, 0120777, 0010644, 0040755};
// A ZIP64 extra field: its ID, then the uncompressed and the compressed size.
constexpr uint16_t ZIP64_EXTRA_ID = 0x0001;
// Two 8-byte sizes follow the extra field's 4-byte header; a size field of all ones sends readers
// to them.
constexpr uint16_t ZIP64_SIZES_LENGTH = 16;
constexpr uint32_t SIZE_IN_ZIP64 = 0xFFFFFFFF;

void put16(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[2];
    write_le16(bytes, static_cast<uint16_t>(value));
    out.insert(out.end(), bytes, bytes + 2);
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    write_le32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

uint32_t crc_of(const std::vector<uint8_t>& bytes) {
    // crcInit runs once, before the first crcFast.
    static bool ready = false;
    if (!ready) {
        crcInit();
        ready = true;
    }
    return crcFast(bytes.data(), bytes.size());
}

void put64(std::vector<uint8_t>& out, uint64_t value) {
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}

// The two size fields of a header, and the extra field they may point to.
struct Sizes {
    // stored is the compressed size, equal to the bytes written since nothing is compressed;
    // declared is the uncompressed size, which may be false.
    std::vector<uint8_t> extra;
    uint32_t stored = 0;
    uint32_t declared = 0;
};

Sizes sizes_of(const ZipEntrySpec& e) {
    Sizes sizes;
    sizes.stored = static_cast<uint32_t>(e.bytes.size());
    sizes.declared = e.declared;
    if (e.zip64) {
        put16(sizes.extra, ZIP64_EXTRA_ID);
        put16(sizes.extra, ZIP64_SIZES_LENGTH);
        // The extra field lists the uncompressed size before the compressed one, and only then are
        // both header fields set to the all-ones marker.
        put64(sizes.extra, sizes.declared);
        put64(sizes.extra, sizes.stored);
        sizes.stored = SIZE_IN_ZIP64;
        sizes.declared = SIZE_IN_ZIP64;
    }
    return sizes;
}

// A file name may hold neither "/" nor NUL.
std::string file_name_of(std::string name) {
    // Lengths stay the same, so "a/b" becomes "a_b", usable as a single file name.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    return name;
}

}  // namespace

std::vector<uint8_t> zip_archive(const std::vector<ZipEntrySpec>& entries) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> central;
    for (const ZipEntrySpec& e : entries) {
        // Taken before the local header is written, so the central record can point back at it.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        // The CRC covers the bytes actually stored, whatever the declared size or encryption flag
        // say; the data is never encrypted.
        const uint32_t crc = crc_of(e.bytes);
        const uint16_t flags = e.encrypted ? FLAG_ENCRYPTED : 0;
        const Sizes sizes = sizes_of(e);
        put32(out, LOCAL_SIGNATURE);
        put16(out, VERSION_NEEDED);
        put16(out, flags);
        put16(out, 0);  // stored
        put32(out, 0);  // time and date
        put32(out, crc);
        put32(out, sizes.stored);
        put32(out, sizes.declared);
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, static_cast<uint32_t>(sizes.extra.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), sizes.extra.begin(), sizes.extra.end());
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());

        put32(central, CENTRAL_SIGNATURE);
        put16(central, MADE_BY_UNIX);
        put16(central, VERSION_NEEDED);
        put16(central, flags);
        put16(central, 0);
        put32(central, 0);
        put32(central, crc);
        put32(central, sizes.stored);
        put32(central, sizes.declared);
        put16(central, static_cast<uint32_t>(e.name.size()));
        put16(central, static_cast<uint32_t>(sizes.extra.size()));
        put16(central, 0);  // comment length
        put32(central, 0);  // disk number and internal attributes
        // The Unix mode goes in the upper half of the external attributes.
        put32(central, e.mode << 16);
        put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        central.insert(central.end(), sizes.extra.begin(), sizes.extra.end());
    }
    // The central directory starts right after the last member's data; the end record gives the
    // member count twice (this disk and total), its size and offset, with zero disk numbers and
    // comment length.
    const uint32_t central_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, END_SIGNATURE);
    put32(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

ZipInput build_zip_input(const uint8_t* data, std::size_t size) {
    ZipInput input;
    uint8_t flags = 0;
    uint8_t name_length = 0;
    // A shorter input keeps both prefix bytes at zero and becomes the whole image under the first
    // extension and default name.
    if (size >= ZIP_PREFIX_SIZE) {
        flags = data[0];
        name_length = data[1];
        data += ZIP_PREFIX_SIZE;
        size -= ZIP_PREFIX_SIZE;
    }
    input.extension = ZIP_EXTENSIONS[flags % ZIP_KINDS];
    ZipEntrySpec entry;
    entry.name = "image." + input.extension;
    if (flags & ZIP_FUZZED_NAME) {
        // The second prefix byte is both flag bits and, through ZIP_NAME_LENGTH, the name length;
        // the name comes from the following bytes, no more than remain, and those bytes leave the
        // image.
        std::size_t taken = std::min<std::size_t>(name_length & ZIP_NAME_LENGTH, size);
        entry.name.assign(reinterpret_cast<const char*>(data), taken);
        data += taken;
        size -= taken;
    }
    input.archive_name = "image." + input.extension + ".zip";
    // The member name loses any "/" or NUL and names the archive too.
    if (name_length & ZIP_NAMED_AFTER_MEMBER) {
        entry.name = file_name_of(entry.name);
        input.archive_name = entry.name + ".zip";
    }
    entry.zip64 = (name_length & ZIP_SIZES_IN_ZIP64) != 0;
    entry.bytes.assign(data, data + size);
    entry.mode = TYPE_MODES[flags >> ZIP_TYPE_SHIFT];
    entry.encrypted = (flags & ZIP_ENCRYPTED) != 0;
    entry.declared = static_cast<uint32_t>(size);
    // name_length * 65537 repeats the byte at bits 0 and 16: byte 0x01 turns a true size of 100
    // (0x64) into 0x00010065, that is 65637.
    if (flags & ZIP_LYING_SIZE) entry.declared ^= name_length * 65537u;
    std::vector<ZipEntrySpec> entries = {entry};
    if (flags & ZIP_SECOND_ENTRY) {
        // The second member keeps the name, mode and declared size but gets reversed bytes and its
        // own CRC.
        std::reverse(entry.bytes.begin(), entry.bytes.end());
        entries.push_back(entry);
    }
    input.archive = zip_archive(entries);
    return input;
}

std::vector<uint8_t> zip_seed(int kind, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> input;
    input.reserve(ZIP_PREFIX_SIZE + image.size());
    // Byte 1 is zero, so no name length, ZIP64 or naming bit is set.
    input.push_back(static_cast<uint8_t>(kind % ZIP_KINDS));
    input.push_back(0);
    input.insert(input.end(), image.begin(), image.end());
    return input;
}

std::vector<uint8_t> zip_understated_seed(int kind, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> input = zip_seed(kind, image);
    // An image of 0x012345 bytes gives byte 1 = 0x01 and a declared size of 0x012345 ^ 0x010001 =
    // 0x002344 (9028); an image under 65536 bytes gives 0 here and keeps its true size.
    input[0] |= ZIP_LYING_SIZE;
    // The size XOR 65537 times this byte keeps only the size's low 16 bits, changed.
    input[1] = static_cast<uint8_t>(image.size() >> 16);
    return input;
}

}  // namespace fuzz
