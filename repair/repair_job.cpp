/*
 * Turns one input name into a repaired G64: output_name derives the path, load_input picks the
 * reader from the name, and repair_image chains load, repair and write, returning false before
 * repair when the load fails.
 */
#include "repair_job.h"

#include <cstdio>

#include "g64.h"
#include "image_formats.h"
#include "sector_repair.h"
#include "settings.h"

namespace {

constexpr const char* OUTPUT_SUFFIX = "_repaired.g64";

}  // namespace

std::string output_name(const std::string& input) {
    std::string::size_type slash = input.find_last_of('/');
    std::string::size_type dot = input.find_last_of('.');
    // A dot before the last slash starts no extension: "dir.v1/disk" gives
    // "dir.v1/disk_repaired.g64".
    bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? input.substr(0, dot) : input) + OUTPUT_SUFFIX;
}

int load_input(const std::string& name, DiskImage& disk) {
    const ImageFormat* format = image_format_of(name);
    if (format == nullptr) {
        std::printf("Unknown input file type\n");
        return 0;
    }
    // The name serves both as the path opened and as the name shown in messages.
    return read_image(*format, name, name, disk, track_alignment);
}

bool repair_image(const std::string& input, DiskImage& disk) {
    const std::string output = output_name(input);
    std::printf("%s -> %s\n", input.c_str(), output.c_str());
    if (!load_input(input, disk)) return false;
    repair(disk);
    return write_g64(output, disk) != 0;
}
