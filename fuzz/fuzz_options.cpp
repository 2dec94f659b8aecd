// Fuzz harness: gcrprobe's whole job on one image with options chosen by the input.
//   byte 0  switches (options_input.h), bits 5-7 one more option (none, -m, -t, -i,
//           -s150, -s9999, -D9, -b5)
//   then the layout of the repair harness (repair_input.h): format, switches, bad GCR
//   level, gap match length, start and end track; the answer bytes are skipped
//   (standard input is empty, as under a batch run), then the image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "d64.h"
#include "disk.h"
#include "g64.h"
#include "harness.h"
#include "options_input.h"
#include "repair_input.h"
#include "scan_job.h"
#include "settings.h"
#include "zub.h"

namespace {

constexpr const char* EXTRA_OPTIONS[] = {nullptr, "-m",     "-t",  "-i",
                                         "-s150", "-s9999", "-D9", "-b5"};

// The writers of the library, each followed by its reader on what it wrote.
// `again` (the run's second disk, no longer needed) is read into.
void write_and_read_back(const DiskImage& disk, DiskImage& again) {
    again.clear();
    const std::string g64 = fuzz::scratch_path("written.g64");
    if (write_g64(g64, disk)) read_g64(g64, again);
    const std::string d64 = fuzz::scratch_path("written.d64");
    if (write_d64(d64, disk)) read_d64(d64, again);
    const std::string zub = fuzz::scratch_path("written.zub");
    if (write_zub(zub, disk)) read_zub(zub, again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::prepare_like_main();
    fuzz::reset_program_state(fuzz::Tool::scanner);
    const uint8_t extras = data[0];
    fuzz::RepairInput input = fuzz::split_repair_input(data + 1, size - 1);
    for (const std::string& word : input.options) parseargs(word.c_str());
    if (extras & fuzz::EXTRA_VERBOSE) parseargs("-v");
    if (extras & fuzz::EXTRA_WAIT) parseargs("-w");
    if (extras & fuzz::EXTRA_NO_BAD_GCR_DETECTION) parseargs("-f");
    if (const char* option = EXTRA_OPTIONS[extras >> fuzz::EXTRA_OPTION_SHIFT]) parseargs(option);

    ScanRequest request;
    request.name1 = fuzz::scratch_path(std::string("image.") + input.extension);
    fuzz::write_file(request.name1, input.image, input.image_size);
    if (extras & fuzz::EXTRA_COMPARE) {
        request.name2 = request.name1;
        request.compare = true;
    }
    const fuzz::Disks disks = fuzz::fresh_disks();
    if (!run_scanner(request, disks.first, disks.second)) return 0;
    if (extras & fuzz::EXTRA_ROUND_TRIP) write_and_read_back(disks.first, disks.second);
    fuzz::finish_like_main();
    return 0;
}
