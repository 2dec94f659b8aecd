/*
 * Test helpers that cross-check the library: checksum_lines captures what the four checksum calls
 * print, reference_crc32 and md5_hex compute expected values apart from the library, and format
 * renders printf-style text. StdinFeed points descriptor 0 at a temporary file holding given text,
 * and WorkingDirectory changes directory, each restoring the previous state at destruction.
 */
#include "reports_support.h"

#include <mbedtls/md5.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "checksum.h"
#include "fixtures.h"

namespace report_helpers {

std::string checksum_lines(const DiskImage& disk) {
    return fixtures::capture_stdout([&] {
        uint8_t digest[MD5_DIGEST_SIZE];
        crc_dir_track(disk);
        crc_all_tracks(disk);
        md5_dir_track(disk, digest);
        md5_all_tracks(disk, digest);
    });
}

namespace {
constexpr uint32_t REFLECTED_POLYNOMIAL = 0xEDB88320u;
constexpr int REPORT_SEPARATOR_WIDTH = 69;
}  // namespace

uint32_t reference_crc32(const uint8_t* data, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    // Each byte is XORed into the low bits and shifted out one bit at a time, folding in the
    // reflected polynomial when the low bit is set; with the all-ones start and final inversion,
    // "123456789" gives 0xCBF43926.
    for (size_t i = 0; i < count; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ REFLECTED_POLYNOMIAL : crc >> 1;
    }
    return ~crc;
}

uint32_t reference_crc32(const std::vector<uint8_t>& bytes) {
    return reference_crc32(bytes.data(), bytes.size());
}

std::string md5_hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[16];
    mbedtls_md5_ret(bytes.data(), bytes.size(), digest);
    std::string out;
    for (unsigned char b : digest) out += format("%02x", b);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // A null buffer makes vsnprintf only measure; the va_list is copied because this call consumes
    // it and the real write needs a fresh one.
    int size = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // One extra byte holds the terminating null vsnprintf writes, and the resize drops it; a
    // negative size (formatting error) yields an empty string.
    std::string out(size > 0 ? static_cast<size_t>(size) + 1 : 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    va_end(args);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return out;
}

std::string dash_line() { return std::string(REPORT_SEPARATOR_WIDTH, '-'); }

StdinFeed::StdinFeed(const std::string& text) {
    path_ = (std::filesystem::temp_directory_path() /
             ("gcrstdin." + std::to_string(getpid()) + "." +
              std::to_string(reinterpret_cast<uintptr_t>(this))))
                .string();
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // The original descriptor 0 is duplicated before freopen replaces it, so the destructor can
    // restore it.
    saved_fd_ = dup(0);
    if (std::freopen(path_.c_str(), "rb", stdin) == nullptr)
        throw std::runtime_error("cannot feed stdin");
}

StdinFeed::~StdinFeed() {
    // Drop what the stream still buffers from the file before the old input returns.
    std::fseek(stdin, 0, SEEK_END);
    if (saved_fd_ >= 0) {
        dup2(saved_fd_, 0);
        close(saved_fd_);
    }
    std::clearerr(stdin);
    std::remove(path_.c_str());
}

std::string StdinFeed::remaining() {
    std::string rest;
    int c;
    while ((c = std::getchar()) != EOF) rest += static_cast<char>(c);
    return rest;
}

WorkingDirectory::WorkingDirectory(const std::string& directory) {
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace report_helpers
