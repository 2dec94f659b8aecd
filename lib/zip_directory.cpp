#include "zip_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "io.h"

namespace {

// End of central directory record: signature, then disk numbers and counts, the
// directory's size and offset, and a comment of up to 65535 bytes.
constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::size_t END_RECORD_SIZE = 22;
constexpr std::size_t END_DIRECTORY_SIZE_OFFSET = 12;
constexpr std::size_t MAX_COMMENT = 0xFFFF;

// Central directory file header.
constexpr uint32_t ENTRY_SIGNATURE = 0x02014b50;
constexpr std::size_t ENTRY_SIZE = 46;
constexpr std::size_t ENTRY_MADE_BY = 4;
constexpr std::size_t ENTRY_FLAGS = 8;
constexpr std::size_t ENTRY_SIZE_FIELD = 24;
constexpr std::size_t ENTRY_NAME_LENGTH = 28;
constexpr std::size_t ENTRY_EXTRA_LENGTH = 30;
constexpr std::size_t ENTRY_COMMENT_LENGTH = 32;
constexpr std::size_t ENTRY_EXTERNAL = 38;
constexpr uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr unsigned HOST_UNIX = 3;
constexpr uint32_t MSDOS_DIRECTORY = 0x10;
constexpr uint32_t SIZE_IN_ZIP64 = 0xFFFFFFFF;
constexpr uint16_t ZIP64_EXTRA_ID = 0x0001;

// The directory is read from at most this much of the archive's end.
constexpr long MAX_TAIL = 16L << 20;

// Where the end record starts in `tail`, or `size` when there is none. The record
// holding the comment length that reaches the end is preferred; the last one otherwise.
std::size_t find_end_record(const uint8_t* tail, std::size_t size) {
    if (size < END_RECORD_SIZE) return size;
    std::size_t lowest =
        size - END_RECORD_SIZE > MAX_COMMENT ? size - END_RECORD_SIZE - MAX_COMMENT : 0;
    std::size_t found = size;
    for (std::size_t at = size - END_RECORD_SIZE + 1; at-- > lowest;) {
        if (read_le32(tail + at) != END_SIGNATURE) continue;
        if (at + END_RECORD_SIZE + read_le16(tail + at + 20) == size) return at;
        if (found == size) found = at;
    }
    return found;
}

// The uncompressed size from a ZIP64 extra field, or SIZE_IN_ZIP64 when absent.
uint64_t zip64_size(const uint8_t* extra, std::size_t length) {
    for (std::size_t at = 0; at + 4 <= length;) {
        uint16_t id = read_le16(extra + at);
        std::size_t field = read_le16(extra + at + 2);
        if (at + 4 + field > length) break;
        if (id == ZIP64_EXTRA_ID && field >= 8) {
            return static_cast<uint64_t>(read_le32(extra + at + 4)) |
                   (static_cast<uint64_t>(read_le32(extra + at + 8)) << 32);
        }
        at += 4 + field;
    }
    return SIZE_IN_ZIP64;
}

// A Unix host stores the file's mode in the upper half of the external attributes.
bool regular_entry(const uint8_t* entry) {
    unsigned host = entry[ENTRY_MADE_BY + 1];
    uint32_t external = read_le32(entry + ENTRY_EXTERNAL);
    if (host == HOST_UNIX) {
        uint32_t type = (external >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG) return false;
    }
    return (external & MSDOS_DIRECTORY) == 0;
}

}  // namespace

bool parse_zip_directory(const uint8_t* tail, std::size_t size, const std::string& wanted,
                         std::vector<ZipMember>& members) {
    members.clear();
    std::size_t end = find_end_record(tail, size);
    if (end == size) return false;
    // The directory ends where the end record starts; measuring back from there also
    // holds for an archive with data in front of it.
    std::size_t directory_size = read_le32(tail + end + END_DIRECTORY_SIZE_OFFSET);
    if (directory_size > end) return false;
    std::size_t at = end - directory_size;
    while (at < end) {
        if (end - at < ENTRY_SIZE || read_le32(tail + at) != ENTRY_SIGNATURE) return false;
        const uint8_t* entry = tail + at;
        std::size_t name_length = read_le16(entry + ENTRY_NAME_LENGTH);
        std::size_t extra_length = read_le16(entry + ENTRY_EXTRA_LENGTH);
        std::size_t record =
            ENTRY_SIZE + name_length + extra_length + read_le16(entry + ENTRY_COMMENT_LENGTH);
        if (record > end - at) return false;
        std::string name(reinterpret_cast<const char*>(entry + ENTRY_SIZE), name_length);
        if (name == wanted) {
            ZipMember member;
            member.name = name;
            member.size = read_le32(entry + ENTRY_SIZE_FIELD);
            if (member.size == SIZE_IN_ZIP64) {
                member.size = zip64_size(entry + ENTRY_SIZE + name_length, extra_length);
            }
            member.encrypted = (read_le16(entry + ENTRY_FLAGS) & FLAG_ENCRYPTED) != 0;
            member.regular = regular_entry(entry);
            members.push_back(member);
        }
        at += record;
    }
    return true;
}

bool read_zip_directory(std::FILE* file, const std::string& wanted,
                        std::vector<ZipMember>& members) {
    long size = file_size(file);
    if (size <= 0) return false;
    long length = std::min(size, MAX_TAIL);
    std::vector<uint8_t> tail(static_cast<std::size_t>(length));
    if (read_at(file, size - length, tail.data(), tail.size()) != tail.size()) return false;
    return parse_zip_directory(tail.data(), tail.size(), wanted, members);
}
