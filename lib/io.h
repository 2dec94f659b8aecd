// Little-endian helpers, file size and bounded reads, opening image files, and a
// writer that replaces its target only when every byte has been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "non_copyable.h"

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

// Closes the file it holds, if any, at the end of its scope.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr) std::fclose(file);
    }
};

// Size in bytes of an open file (its position is restored), or -1.
long file_size(std::FILE* file);

// Reads up to `count` bytes at `offset` into `buffer` and zero-fills whatever the
// file does not hold there. Returns the number of bytes read from the file (0 when
// the offset lies at or past its end).
std::size_t read_at(std::FILE* file, long offset, uint8_t* buffer, std::size_t count);

// Opens the image file at `path` for reading. An image must be a regular file: a pipe,
// a device or a directory has no size to read the track table against (and opening a
// FIFO must not wait for a writer). On failure prints "Couldn't open input file %s!"
// or "Cannot read %s: not a regular file." (naming the file `name`) on standard error
// and returns nullptr.
std::FILE* open_image_file(const std::string& path, const std::string& name);

// How AtomicFile treats a target that is a symbolic link: write the file it points
// to (the link stays), or refuse to write at all.
enum class LinkPolicy { write_through, refuse };

// Writes to a temporary file beside the target; commit() renames it over the target.
// A target that is a symbolic link is resolved first (write_through) or refused. The
// temporary name is hidden (a leading dot) and shortened as needed so that it fits
// whenever the target's name does. Destroying an uncommitted writer removes the
// temporary file, and so does a termination signal while it exists, so a failed or
// interrupted write leaves any existing target untouched.
class AtomicFile : NonCopyable {
public:
    explicit AtomicFile(const std::string& target, LinkPolicy links = LinkPolicy::write_through);
    ~AtomicFile();

    // The open temporary file, or nullptr when it could not be created, or when the
    // target may not be replaced: an existing target that is not a regular file (a
    // directory), that the user may not write to, or a link under LinkPolicy::refuse.
    std::FILE* file() const { return file_; }
    // True when file() is nullptr because the target is a link under LinkPolicy::refuse.
    bool refused_link() const { return refused_link_; }
    // Flushes, closes and renames over the target; true on success. On failure the
    // temporary file is removed and the target is left as it was. A failed rename
    // prints "Cannot put %s in place: REASON." on standard error and sets
    // place_failed().
    bool commit();
    bool place_failed() const { return place_failed_; }
    // commit(), and when it fails for another reason than the rename (which commit()
    // reports itself), prints `message` on `stream`. True on success.
    bool commit_or_say(std::FILE* stream, const char* message);
    // The target's name, and the name of the temporary file while it exists.
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temp_; }

private:
    void discard_temporary();

    std::string target_;
    std::string real_target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    int cleanup_ticket_ = -1;
    bool refused_link_ = false;
    bool place_failed_ = false;
};

// The part of `path` after its last "/" (the whole path when it has none).
std::string base_name_of(const std::string& path);

// The name the temporary file of `target` is made from: "." + the target's last
// component + ".XXXXXX" in the same directory, the component cut short so that the
// whole name stays within `name_max` bytes.
std::string temporary_pattern(const std::string& target, std::size_t name_max);

// `path` with every symbolic link it names (as its last component) followed to the
// file it points to, which need not exist. Gives up after 40 links and returns the
// path reached.
std::string resolve_final_links(const std::string& path);

// Whether an existing `path` may be replaced by a new file: true when it does not exist,
// false when it is not a regular file or the user may not write to it.
bool replaceable_target(const std::string& path);
