#include "zub.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "io.h"
#include "raw_image.h"
#include "settings.h"

namespace {

constexpr uint8_t ZUB_VERSION = 3;
// The reader keeps only the speed zone and the two bits above it; the flags are
// recomputed from the track's bytes later.
constexpr uint8_t ZUB_DENSITY_READ_MASK = 0x0F;

void print_track_line(int t, uint8_t density, int length) {
    std::printf("%4.1f: (", t / 2.0);
    if (density & FLAG_NO_SYNC) std::printf("NOSYNC!");
    if (density & FLAG_KILLER) std::printf("KILLER!");
    std::printf("%d:%d)\n", density & SPEED_ZONE_MASK, length);
}

}  // namespace

long zub_largest_image() {
    return RAW_HEADER_SIZE + static_cast<long>(HALFTRACK_SLOTS) * RAW_TRACK_SIZE + RAW_SIZE_SLACK;
}

int read_zub(const std::string& name, DiskImage& disk) { return read_zub(name, name, disk); }

int read_zub(const std::string& path, const std::string& name, DiskImage& disk) {
    uint8_t header[RAW_HEADER_SIZE];
    FileCloser in{open_raw_image(path, name, "ZUB", header)};
    if (in.file == nullptr) return 0;
    const RawImageSize image = measure_raw_image(in.file, RAW_TRACK_SIZE);
    const int step = image.step;

    if (!read_raw_header(in.file, header)) {
        std::printf("unable to read ZUB header\n");
        return 0;
    }
    // Block i belongs to slot 2 + step * i; the table's own halftrack bytes are not
    // trusted. A truncated file loads what it holds: a short block leaves the rest of
    // its slot as it was.
    int i = 0;
    for (int t = 2; t <= last_index(); t += step, i++) {
        disk.track_density[t] = header[RAW_TABLE_OFFSET + 1 + 2 * i] & ZUB_DENSITY_READ_MASK;
        std::ignore = std::fread(disk.slot(t), 1, RAW_TRACK_SIZE, in.file);
    }
    std::printf("Successfully loaded ZUB file\n");
    return 1;
}

int write_zub(const std::string& name, const DiskImage& disk) {
    std::printf("\nWriting ZUB file...\n");
    uint8_t header[RAW_HEADER_SIZE] = {};
    AtomicFile out(name);
    if (out.file() == nullptr) {
        std::fprintf(stderr, "Couldn't create output file %s!\n", name.c_str());
        return 0;
    }
    std::memcpy(header, RAW_MAGIC, RAW_MAGIC_SIZE);
    header[RAW_MAGIC_SIZE] = ZUB_VERSION;
    header[RAW_HALFTRACK_FLAG] = track_inc == 1 ? 1 : 0;
    if (std::fwrite(header, 1, RAW_HEADER_SIZE, out.file()) !=
        static_cast<size_t>(RAW_HEADER_SIZE)) {
        std::printf("unable to write ZUB header\n");
        return 0;
    }
    // At most 85 slots are visited, so the table (room for 120 entries) cannot overflow.
    int step = std::max(track_inc, 1);
    int i = 0;
    for (int t = first_index(); t <= last_index(); t += step, i++) {
        header[RAW_TABLE_OFFSET + 2 * i] = static_cast<uint8_t>(t);
        header[RAW_TABLE_OFFSET + 1 + 2 * i] = disk.track_density[t];
        if (std::fwrite(disk.slot(t), 1, RAW_TRACK_SIZE, out.file()) !=
                static_cast<size_t>(RAW_TRACK_SIZE) ||
            std::fflush(out.file()) != 0) {
            std::printf("unable to rewrite ZUB track data\n");
            return 0;
        }
        if (verbose) print_track_line(t, disk.track_density[t], disk.track_length[t]);
    }
    std::rewind(out.file());
    if (std::fwrite(header, 1, RAW_HEADER_SIZE, out.file()) !=
        static_cast<size_t>(RAW_HEADER_SIZE)) {
        std::printf("unable to rewrite ZUB header\n");
        return 0;
    }
    if (!out.commit_or_say(stdout, "unable to rewrite ZUB header\n")) return 0;
    std::printf("Successfully saved ZUB file\n");
    return 1;
}
