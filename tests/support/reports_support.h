// Helpers for the checksum, comparison and report tests: independent reference
// checksums, printf-style formatting into a string, and standard input fed from text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disk.h"
#include "non_copyable.h"

namespace report_helpers {

// CRC-32/ISO-HDLC computed bit by bit with the reflected polynomial 0xEDB88320: an
// implementation independent of the library's table-driven one.
uint32_t reference_crc32(const uint8_t* data, size_t count);
uint32_t reference_crc32(const std::vector<uint8_t>& bytes);

// MD5 of the bytes as 32 lower-case hex digits.
std::string md5_hex(const std::vector<uint8_t>& bytes);

// printf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The four checksum lines of the disk (directory and whole-disk CRC-32 and MD5), as
// the library prints them; error lines go to standard error as usual.
std::string checksum_lines(const DiskImage& disk);

// A line of 69 dashes, as both reports draw it.
std::string dash_line();

// While alive, standard input reads `text`; remaining() tells what has not been read.
// The previous standard input comes back at destruction.
class StdinFeed : NonCopyable {
public:
    explicit StdinFeed(const std::string& text);
    ~StdinFeed();
    std::string remaining();

private:
    std::string path_;
    int saved_fd_ = -1;
};

// While alive, the process works in `directory`; the previous one comes back after.
class WorkingDirectory : NonCopyable {
public:
    explicit WorkingDirectory(const std::string& directory);
    ~WorkingDirectory();

private:
    std::string previous_;
};

}  // namespace report_helpers
