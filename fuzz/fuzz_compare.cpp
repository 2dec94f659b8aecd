// Fuzz harness: gcrprobe's comparison of two images (layout in compare_input.h): both
// loads, the comparison report (verbose when the input asks), the checksums of both
// disks with their matches, and the picture of the first disk when the input asks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "compare_input.h"
#include "disk.h"
#include "harness.h"
#include "machine_reports.h"
#include "scan_job.h"
#include "settings.h"

namespace {

std::string stored(const char* base, const fuzz::ImagePart& part) {
    std::string name = fuzz::scratch_path(std::string(base) + "." + part.extension);
    fuzz::write_file(name, part.bytes, part.size);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::prepare_like_main();
    fuzz::reset_program_state(fuzz::Tool::scanner);
    if (size > 0 && (data[0] & fuzz::COMPARE_VERBOSE)) parseargs("-v");
    fuzz::ImagePart first;
    fuzz::ImagePart second;
    fuzz::split_compare_input(data, size, first, second);
    ScanRequest request{stored("first", first), stored("second", second), true};

    const bool map = size > 0 && (data[0] & fuzz::COMPARE_MAP);
    MachineReports reports(false, map ? fuzz::scratch_path("map.svg") : "");
    const fuzz::Disks disks = fuzz::fresh_disks();
    run_scanner(request, disks.first, disks.second, reports);
    reports.write_map();
    fuzz::finish_like_main();
    return 0;
}
