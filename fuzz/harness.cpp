/*
 * Provides the shared harness plumbing, with all temporary files kept under one per-process
 * directory that is created lazily. scratch_path creates that directory on first use, and an
 * atexit handler deletes it at normal exit. write_file lays out file pieces by seeking, and it
 * aborts on any failure. fresh_disks hands out the same two heap disks on every run, cleared each
 * time. scan_image runs the steps in their required order: prepare, reset settings, write the
 * file, clear the disks, run the scanner, then check output.
 */
#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "disk.h"
#include "process.h"
#include "scan_job.h"
#include "settings.h"

namespace fuzz {
namespace {

constexpr const char* MEMORY_TMP = "/dev/shm";
constexpr const char* DISK_TMP = "/tmp";
constexpr const char* SCRATCH_PATTERN = "/gcrfuzz.XXXXXX";

// Stays empty until scratch_root creates the directory; a non-empty value means the directory
// exists and its cleanup is registered.
std::string scratch_directory;

void remove_scratch_directory() {
    std::error_code ignored;
    if (!scratch_directory.empty()) std::filesystem::remove_all(scratch_directory, ignored);
}

[[noreturn]] void fail(const char* what, const std::string& path) {
    std::perror((std::string(what) + " " + path).c_str());
    std::abort();
}

// Creates the scratch directory on first use; later calls return it.
const std::string& scratch_root() {
    if (!scratch_directory.empty()) return scratch_directory;
    struct stat info {};
    // /dev/shm is used only when it exists, is a directory and is writable; otherwise files go
    // under /tmp.
    bool in_memory =
        stat(MEMORY_TMP, &info) == 0 && S_ISDIR(info.st_mode) && access(MEMORY_TMP, W_OK) == 0;
    std::string pattern = std::string(in_memory ? MEMORY_TMP : DISK_TMP) + SCRATCH_PATTERN;
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) fail("cannot create scratch directory", pattern);
    scratch_directory = name.data();
    std::atexit(remove_scratch_directory);
    return scratch_directory;
}

}  // namespace

void prepare_like_main() {
    // Every input calls this, but the stream reopening happens only once per process.
    static bool prepared = false;
    if (prepared) return;
    prepare_process();
    if (std::freopen("/dev/null", "w", stdout) == nullptr) fail("cannot reopen", "stdout");
    if (std::freopen("/dev/null", "rb", stdin) == nullptr) fail("cannot reopen", "stdin");
    prepared = true;
}

void finish_like_main() { (void)standard_output_ok(); }

std::string scratch_path(const std::string& file_name) { return scratch_root() + "/" + file_name; }

void write_file(const std::string& path, const uint8_t* data, std::size_t size) {
    write_file(path, {{0, data, size}});
}

void write_file(const std::string& path, const std::vector<FilePiece>& pieces) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) fail("cannot create", path);
    bool written = true;
    for (const FilePiece& piece : pieces) {
        if (piece.size == 0) continue;
        // After the first failure the && skips later seeks and writes, but fclose still runs and
        // the failure is reported.
        written = written && std::fseek(file, static_cast<long>(piece.offset), SEEK_SET) == 0 &&
                  std::fwrite(piece.data, 1, piece.size, file) == piece.size;
    }
    if (std::fclose(file) != 0 || !written) fail("cannot write", path);
}

Disks fresh_disks() {
    // These are allocated once and never freed, so their references stay valid across runs.
    static DiskImage* const first = new DiskImage;
    static DiskImage* const second = new DiskImage;
    first->clear();
    second->clear();
    return {*first, *second};
}

void reset_program_state(Tool tool) {
    set_defaults(tool == Tool::scanner ? Program::scanner : Program::repair);
}

void scan_image(const uint8_t* data, std::size_t size, const char* extension) {
    scan_image({{0, data, size}}, extension);
}

void scan_image(const std::vector<FilePiece>& pieces, const char* extension) {
    prepare_like_main();
    reset_program_state(Tool::scanner);
    ScanRequest request;
    request.name1 = scratch_path(std::string("image.") + extension);
    write_file(request.name1, pieces);

    const Disks disks = fresh_disks();
    run_scanner(request, disks.first, disks.second);
    finish_like_main();
}

}  // namespace fuzz
