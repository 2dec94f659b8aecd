/*
 * Reads the shared raw-image header and works out, from the file's size alone, how many track
 * blocks follow and which halftrack slots they fill. open_raw_image checks the magic and hands
 * back the open file; measure_raw_image sizes an open image and, through raw_image_layout, lowers
 * the global end_track.
 */
#include "raw_image.h"

#include <algorithm>
#include <cstring>

#include "disk.h"
#include "io.h"
#include "settings.h"

namespace {

// The slot of the first stored block: track 1.
constexpr int FIRST_TRACK_INDEX = 2;

}  // namespace

int raw_image_layout(long blocks) {
    // Up to MAX_TRACKS stored blocks are whole tracks 1, 2, ...; more are halftracks.
    if (blocks <= MAX_TRACKS) {
        // Whole tracks sit at slots 2, 4, ..., so the last of n blocks is slot 2n: 35 blocks cap
        // end_track at 70, and a negative count caps it at 0.
        end_track = std::min<long>(end_track, 2 * std::max(blocks, 0L));
        return 2;
    }
    std::printf("\nImage contains halftracks!\n");
    // Halftracks fill every slot from 2, so 60 blocks end at slot 61, clamped to LAST_HALFTRACK.
    long last_slot = std::min<long>(FIRST_TRACK_INDEX + blocks - 1, LAST_HALFTRACK);
    end_track = std::min<long>(end_track, last_slot);
    return 1;
}

RawImageSize measure_raw_image(std::FILE* file, long block_size) {
    RawImageSize image{};
    image.size = file_size(file);
    image.blocks = (image.size - RAW_SIZE_SLACK) / block_size;
    image.step = raw_image_layout(image.blocks);
    std::printf("\n%ld track image (filesize = %ld bytes)\n", image.blocks, image.size);
    return image;
}

bool read_raw_header(std::FILE* file, uint8_t* header) {
    std::rewind(file);
    return std::fread(header, 1, RAW_HEADER_SIZE, file) == static_cast<size_t>(RAW_HEADER_SIZE);
}

std::FILE* open_raw_image(const std::string& path, const std::string& name, const char* kind,
                          uint8_t* header) {
    std::printf("\nReading %s file...", kind);
    FileCloser in{open_image_file(path, name)};
    if (in.file == nullptr) return nullptr;
    if (!read_raw_header(in.file, header)) {
        std::printf("unable to read ZUB header\n");
        return nullptr;
    }
    if (std::memcmp(header, RAW_MAGIC, RAW_MAGIC_SIZE) != 0) {
        std::printf("input file %s isn't an %s data file!\n", name.c_str(), kind);
        return nullptr;
    }
    // Taking the file out of the closer keeps it open for the caller, who then owns it; every
    // earlier return closes it.
    std::FILE* file = in.file;
    in.file = nullptr;
    return file;
}
