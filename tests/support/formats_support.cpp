/*
 * Builds the image format tests' sample disk and its ZUB bytes from the general fixtures, wraps
 * the process's file size limit and SIGXFSZ handling in an object that puts both back at
 * destruction, and lists a directory's entries.
 */
#include "formats_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

namespace fixtures {

TestDisk sample_disk() {
    TestDisk disk = make_sample_disk();
    disk.error(SAMPLE_BAD_TRACK, SAMPLE_BAD_SECTOR) = ERR_DATA_CHECKSUM;
    return disk;
}

Bytes sample_zub() {
    auto start_of = [](int track) {
        return track == SAMPLE_SHIFTED_TRACK ? SAMPLE_SHIFTED_START : 0;
    };
    return disk_to_zub(sample_disk(), start_of);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    // SIGXFSZ is ignored before the limit drops, so a write past it fails with EFBIG instead of
    // ending the test process.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
}

std::vector<std::string> list_directory(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fixtures
