// Little-endian helpers, file size, and a writer that replaces its target only when
// every byte has been written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline uint16_t read_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t read_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void write_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void write_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Size in bytes of an open file (its position is restored), or -1.
long file_size(std::FILE* file);

// Writes to a temporary file in the target's directory; commit() renames it over the
// target. Destroying an uncommitted writer removes the temporary file, so a failed
// write leaves any existing target untouched.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The open temporary file, or nullptr when it could not be created.
    std::FILE* file() const { return file_; }
    // Flushes, closes and renames over the target; true on success.
    bool commit();

private:
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
};
