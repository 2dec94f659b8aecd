// gcrmend: loads one damaged disk image, lets the user correct wrong header and data
// checksums sector by sector, and writes the disk as a new G64 image.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "disk.h"
#include "process.h"
#include "program_start.h"
#include "repair_job.h"
#include "settings.h"
#include "version.h"

namespace {

// Exit statuses: the usage text gives 1; a failed load, an unknown input type, an
// output image or console text that could not be written gives 2, so that no failure
// looks like success.
constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_FAILED = 2;

constexpr const char* USAGE_TEXT =
    "usage: gcrmend [options] <infile>\n"
    "\n"
    "supported file types for repair:\n"
    "ZUB, ZU2, G64\n"
    "\n"
    "options:\n"
    " -a[x]: Force alternative track alignments (advanced users only)\n"
    " -g: Enable gap reduction\n"
    " -0: Enable bad GCR run reduction\n"
    " -r: Enable automatic sync reduction\n"
    " -G: Manual gap match length\n";

constexpr const char* LONG_USAGE_TEXT =
    "\n"
    "long options:\n"
    " --help: Print this text\n"
    " --version: Print the program's name and version\n";

void print_usage() { fputs(USAGE_TEXT, stderr); }

void print_banner() {
    printf("\ngcrmend - converts a damaged ZUB/ZU2/G64 to a new 'repaired' G64 file.\n");
    printf("Version %s (Built %s %s)\n\n", TOOLS_VERSION, __DATE__, __TIME__);
}

}  // namespace

int main(int argc, char** argv) {
    const LongOptions long_options = start_program(
        Program::repair, print_usage, {}, {"gcrmend", USAGE_TEXT, LONG_USAGE_TEXT}, argc, argv);
    print_banner();

    std::unique_ptr<DiskImage> disk;
    try {
        disk = std::make_unique<DiskImage>();
    } catch (const std::bad_alloc&) {
        printf("could not allocate memory for buffers.\n");
        return EXIT_FAILED;
    }

    int next = parse_leading_options(argc, argv);

    if (!repair_image(argv[next], *disk)) return EXIT_FAILED;
    return standard_output_ok() ? EXIT_WRITTEN : EXIT_FAILED;
}
