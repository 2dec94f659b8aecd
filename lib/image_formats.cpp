/*
 * Holds one row per image format, picks a row by the file name's extension, and reads through that
 * row, cutting captures to one revolution for rows marked aligned. Readers that take no alignment
 * record are wrapped in lambdas that ignore it, so that every row has the same signature.
 */
#include "image_formats.h"

#include <iterator>

#include "d64.h"
#include "extract.h"
#include "g64.h"
#include "image_loader.h"
#include "scp.h"
#include "zu2.h"
#include "zub.h"

namespace {

// ZUB and ZU2 hold several revolutions of each track; SCP's reader aligns its own
// decoded revolutions; G64 and D64 hold one revolution already.
const ImageFormat FORMATS[] = {
    {"ZUB",
     [](const std::string& path, const std::string& name, DiskImage& disk, AlignmentRecord&) {
         return read_zub(path, name, disk);
     },
     true, zub_largest_image},
    {"ZU2", read_zu2, true, zu2_largest_image},
    {"G64",
     [](const std::string& path, const std::string& name, DiskImage& disk, AlignmentRecord&) {
         return read_g64(path, name, disk);
     },
     false, g64_largest_image},
    {"D64",
     [](const std::string& path, const std::string& name, DiskImage& disk, AlignmentRecord&) {
         return read_d64(path, name, disk);
     },
     false, d64_largest_image},
    {"SCP",
     [](const std::string& path, const std::string& name, DiskImage& disk, AlignmentRecord&) {
         // A captureless lambda converts to the function pointer the row needs, so SCP's fixed
         // bound is returned this way.
         return load_scp(path, name, disk);
     },
     false, [] { return SCP_MAX_FILE_SIZE; }},
};

}  // namespace

const ImageFormat* image_format_of(const std::string& name) {
    for (const ImageFormat& format : FORMATS) {
        // Rows are tried in table order and the first match wins; case is ignored, so "disk.G64"
        // finds the G64 row.
        if (compare_extension(name, format.extension)) return &format;
    }
    return nullptr;
}

int read_image(const ImageFormat& format, const std::string& path, const std::string& name,
               DiskImage& disk, AlignmentRecord& alignment) {
    if (!format.read(path, name, disk, alignment)) return 0;
    // Runs only after a successful read, and only for ZUB and ZU2.
    if (format.aligned) align_tracks(disk, alignment);
    return 1;
}
