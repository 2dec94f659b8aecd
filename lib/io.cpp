#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "process.h"
#include "settings.h"

namespace {

// Up to this many blocks a raw image holds whole tracks (tracks 1 to 42).

// Permission bits a plain fopen(..., "wb") would give a new file.
constexpr mode_t NEW_FILE_MODE = 0666;

// The directory part of `path` including its last '/', or "" for a bare name.
std::string directory_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

std::string base_name_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

AtomicFile::AtomicFile(const std::string& target, LinkPolicy links) : target_(target) {
    struct stat info {};
    if (links == LinkPolicy::refuse && lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        refused_link_ = true;
        return;
    }
    real_target_ = links == LinkPolicy::write_through ? resolve_final_links(target) : target;
    if (!replaceable_target(real_target_)) return;

    // A dot name keeps a half-written file out of ordinary directory listings; the
    // same directory makes the final rename atomic.
    std::string pattern = temporary_pattern(real_target_, NAME_MAX);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = -1;
    {
        // Created and registered with the termination signals held back, so that no
        // signal can leave it behind.
        HandledSignalsBlocked blocked;
        fd = mkstemp(name.data());
        if (fd >= 0) cleanup_ticket_ = register_cleanup(name.data(), CleanupKind::file);
    }
    if (fd < 0) return;
    temp_ = name.data();
    fchmod(fd, mode_for(real_target_));
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        discard_temporary();
    }
}

AtomicFile::~AtomicFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) discard_temporary();
}

void AtomicFile::discard_temporary() {
    std::remove(temp_.c_str());
    temp_.clear();
    release_cleanup(cleanup_ticket_);
    cleanup_ticket_ = -1;
}

bool AtomicFile::commit_or_say(std::FILE* stream, const char* message) {
    if (commit()) return true;
    if (!place_failed_) std::fputs(message, stream);
    return false;
}

bool AtomicFile::commit() {
    if (file_ == nullptr) return false;
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (written) written = fsync(fileno(file_)) == 0;
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        discard_temporary();
        return false;
    }
    if (std::rename(temp_.c_str(), real_target_.c_str()) != 0) {
        std::fprintf(stderr, "Cannot put %s in place: %s.\n", target_.c_str(),
                     std::strerror(errno));
        place_failed_ = true;
        discard_temporary();
        return false;
    }
    temp_.clear();
    release_cleanup(cleanup_ticket_);
    cleanup_ticket_ = -1;
    return true;
}

std::string temporary_pattern(const std::string& target, std::size_t name_max) {
    static constexpr char PREFIX[] = ".";
    static constexpr char SUFFIX[] = ".XXXXXX";
    const std::size_t extra = sizeof PREFIX - 1 + sizeof SUFFIX - 1;
    std::string base = base_name_of(target);
    if (name_max > extra && base.size() > name_max - extra) base.resize(name_max - extra);
    return directory_of(target) + PREFIX + base + SUFFIX;
}

std::string resolve_final_links(const std::string& path) {
    // The limit the kernel itself puts on links followed in one lookup.
    constexpr int MAX_LINKS = 40;
    std::string current = path;
    for (int hop = 0; hop < MAX_LINKS; hop++) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
        std::vector<char> buffer(static_cast<std::size_t>(PATH_MAX) + 1);
        ssize_t length = readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (length <= 0) break;
        std::string link(buffer.data(), static_cast<std::size_t>(length));
        current = link[0] == '/' ? link : directory_of(current) + link;
    }
    return current;
}

bool replaceable_target(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISREG(info.st_mode)) return false;
    // Replacing a file by rename needs only the directory's permission; the file's own
    // must allow the write, as opening it for writing would (root may write anyway).
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::FILE* open_image_file(const std::string& path, const std::string& name) {
    // Non-blocking, so that a FIFO without a writer cannot hold the open.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "Couldn't open input file %s!\n", name.c_str());
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        std::fprintf(stderr, "Cannot read %s: not a regular file.\n", name.c_str());
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        std::fprintf(stderr, "Couldn't open input file %s!\n", name.c_str());
    }
    return file;
}
