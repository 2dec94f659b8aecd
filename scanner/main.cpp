// gcrprobe: scans one disk image, or compares two, and prints their checksums.
// Exit status: 0 success (and after --help or --version), 1 after the usage text, 2
// when an image cannot be loaded, the track buffers cannot be allocated, or the JSON
// document, the disk map or the report cannot be written.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "disk.h"
#include "machine_reports.h"
#include "process.h"
#include "program_start.h"
#include "scan_job.h"
#include "settings.h"
#include "version.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_FAILED = 2;

constexpr const char* USAGE_TEXT =
    "usage: gcrprobe [options] <filename1> [filename2]\n"
    "\n"
    "supported file extensions:\n"
    "ZUB, ZU2, D64, G64\n"
    "\n"
    "options:\n"
    " -a[x]: Force alternative track alignments (advanced users only)\n"
    " -g: Enable gap reduction\n"
    " -f: Disable automatic bad GCR detection\n"
    " -0: Enable bad GCR run reduction\n"
    " -r: Disable automatic sync reduction\n"
    " -G: Manual gap match length\n"
    " -w: Wait for a keypress upon errors or compare differences\n"
    " -v: Verbose (output more detailed track data)\n";

constexpr const char* LONG_USAGE_TEXT =
    "\n"
    "long options:\n"
    " --json: Print the report as one JSON document\n"
    " --map FILE.svg: Also draw the disk's sectors as a picture\n"
    " --help: Print this text\n"
    " --version: Print the program's name and version\n";

const std::vector<LongOptionSpec> LONG_OPTIONS = {{"json", false}, {"map", true}};

[[noreturn]] void print_usage_and_exit() {
    fputs(USAGE_TEXT, stderr);
    std::exit(EXIT_USAGE);
}

void print_banner() {
    // __DATE__ is "Mmm dd yyyy" with the day padded by a blank, __TIME__ "hh:mm:ss".
    printf(
        "\ngcrprobe - Commodore disk image scanner / comparator\n"
        "Version %s (Built %s %s)\n\n",
        TOOLS_VERSION, __DATE__, __TIME__);
}

}  // namespace

int main(int argc, char** argv) {
    const LongOptions long_options =
        start_program(Program::scanner, print_usage_and_exit, LONG_OPTIONS,
                      {"gcrprobe", USAGE_TEXT, LONG_USAGE_TEXT}, argc, argv);
    MachineReports reports(long_options.has("json"), long_options.value("map"));
    print_banner();
    if (argc < 2) usage();

    // Both disks are allocated even for a scan: the comparison needs the second.
    std::unique_ptr<DiskImage> disk1;
    std::unique_ptr<DiskImage> disk2;
    try {
        disk1 = std::make_unique<DiskImage>();
        disk2 = std::make_unique<DiskImage>();
    } catch (const std::bad_alloc&) {
        printf("could not allocate buffer memory\n");
        return EXIT_FAILED;
    }

    int next = parse_leading_options(argc, argv);

    ScanRequest request;
    request.name1 = argv[next++];
    if (next < argc) {
        request.compare = true;
        request.name2 = argv[next];
    }
    printf("\n");

    const ScanResult result = run_scanner(request, *disk1, *disk2, reports);
    if (result.end == ScanEnd::not_loaded) return reports.failed(EXIT_FAILED);
    if (result.end == ScanEnd::document_printed) return result.document_status;
    // The map is written first; the report counts as written only when standard output
    // took all of it.
    const bool map_written = reports.write_map() == 0;
    return map_written && standard_output_ok() ? EXIT_SUCCESS : EXIT_FAILED;
}
