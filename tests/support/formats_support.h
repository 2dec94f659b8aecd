// Helpers for the image format tests: the bundled sample image and a file size limit
// that makes writes fail part way.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"
#include "non_copyable.h"

namespace fixtures {

// The sample disk's damage: one sector stored with a wrong data checksum, and one
// track whose capture starts inside a sector's data block instead of at sector 0.
constexpr int SAMPLE_BAD_TRACK = 19;
constexpr int SAMPLE_BAD_SECTOR = 10;
constexpr int SAMPLE_SHIFTED_TRACK = 7;
constexpr int SAMPLE_SHIFTED_START = 2000;

// The sample disk: make_sample_disk() with the bad sector marked.
TestDisk sample_disk();
// The bytes of samples/sample.zub: a 35-track ZUB of sample_disk(), every track
// captured from its sector 0 except SAMPLE_SHIFTED_TRACK.
Bytes sample_zub();

// While alive, files may not grow past `bytes`: a write beyond fails (EFBIG) instead
// of raising SIGXFSZ. The previous limit and signal handling come back afterwards.
class FileSizeLimit : NonCopyable {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

private:
    struct rlimit previous_ {};
    void (*previous_handler_)(int) = nullptr;
};

// Names of the entries of directory `path` (no "." or ".."), sorted.
std::vector<std::string> list_directory(const std::string& path);

}  // namespace fixtures
