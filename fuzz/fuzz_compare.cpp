// Fuzz harness: gcrprobe's comparison of two images (layout in compare_input.h): both
// loads, the comparison report, and the four checksums of each disk.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "checksum.h"
#include "compare_input.h"
#include "compare_report.h"
#include "disk.h"
#include "harness.h"
#include "image_loader.h"
#include "settings.h"

namespace {

constexpr int MODE_COMPARE = 1;

std::string stored(const char* base, const fuzz::ImagePart& part) {
    std::string name = fuzz::scratch_path(std::string(base) + "." + part.extension);
    fuzz::write_file(name, part.bytes, part.size);
    return name;
}

void checksums(const DiskImage& disk) {
    crc_dir_track(disk);
    crc_all_tracks(disk);
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_dir_track(disk, digest);
    md5_all_tracks(disk, digest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::silence_stdout();
    fuzz::reset_program_state(fuzz::Tool::scanner);
    mode = MODE_COMPARE;
    fuzz::ImagePart first;
    fuzz::ImagePart second;
    fuzz::split_compare_input(data, size, first, second);
    std::string name1 = stored("first", first);
    std::string name2 = stored("second", second);

    auto disk1 = std::make_unique<DiskImage>();
    auto disk2 = std::make_unique<DiskImage>();
    if (!load_both(name1, name2, *disk1, *disk2)) return 0;
    compare_disks(*disk1, *disk2);
    checksums(*disk1);
    checksums(*disk2);
    return 0;
}
