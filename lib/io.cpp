#include "io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "settings.h"

namespace {

// Up to this many blocks a raw image holds whole tracks (tracks 1 to 42).
constexpr long MAX_WHOLE_TRACK_BLOCKS = 42;
constexpr int FIRST_TRACK_INDEX = 2;

// Permission bits a plain fopen(..., "wb") would give a new file.
constexpr mode_t NEW_FILE_MODE = 0666;

// The directory part of `path` including its last '/', or "" for a bare name.
std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_name_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp creates 0600; the finished file gets what the target has, or what a
// freshly created file would get under the current umask.
mode_t mode_for(const std::string& target) {
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 07777;
    }
    mode_t mask = umask(0);
    umask(mask);
    return NEW_FILE_MODE & ~mask;
}

}  // namespace

long file_size(std::FILE* file) {
    long position = std::ftell(file);
    if (position < 0) return -1;
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(file);
    if (std::fseek(file, position, SEEK_SET) != 0) return -1;
    return size;
}

std::size_t read_at(std::FILE* file, long offset, uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    if (offset >= 0 && std::fseek(file, offset, SEEK_SET) == 0) {
        got = std::fread(buffer, 1, count, file);
    }
    std::memset(buffer + got, 0, count - got);
    return got;
}

int raw_image_layout(long blocks) {
    if (blocks <= MAX_WHOLE_TRACK_BLOCKS) {
        end_track = std::min<long>(end_track, 2 * std::max(blocks, 0L));
        return 2;
    }
    std::printf("\nImage contains halftracks!\n");
    long last_slot = std::min<long>(FIRST_TRACK_INDEX + blocks - 1, LAST_HALFTRACK);
    end_track = std::min<long>(end_track, last_slot);
    return 1;
}

AtomicFile::AtomicFile(const std::string& target) : target_(target) {
    // A dot name keeps a half-written file out of ordinary directory listings; the
    // same directory makes the final rename atomic.
    std::string pattern = directory_of(target) + "." + base_name_of(target) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return;
    temp_ = name.data();
    fchmod(fd, mode_for(target));
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        std::remove(temp_.c_str());
        temp_.clear();
    }
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) std::remove(temp_.c_str());
}

bool AtomicFile::commit() {
    if (file_ == nullptr) return false;
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (written) written = fsync(fileno(file_)) == 0;
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed && std::rename(temp_.c_str(), target_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    std::remove(temp_.c_str());
    temp_.clear();
    return false;
}

bool read_raw_header(std::FILE* file, uint8_t* header) {
    std::rewind(file);
    return std::fread(header, 1, RAW_HEADER_SIZE, file) == static_cast<size_t>(RAW_HEADER_SIZE);
}

std::FILE* open_raw_image(const std::string& path, const std::string& name, const char* kind,
                          uint8_t* header) {
    FileCloser in{std::fopen(path.c_str(), "rb")};
    if (in.file == nullptr) {
        std::fprintf(stderr, "Couldn't open input file %s!\n", name.c_str());
        return nullptr;
    }
    if (!read_raw_header(in.file, header)) {
        std::printf("unable to read ZUB header\n");
        return nullptr;
    }
    if (std::memcmp(header, RAW_MAGIC, RAW_MAGIC_SIZE) != 0) {
        std::printf("input file %s isn't an %s data file!\n", name.c_str(), kind);
        return nullptr;
    }
    std::FILE* file = in.file;
    in.file = nullptr;
    return file;
}
