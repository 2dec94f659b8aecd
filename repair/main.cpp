// gcrmend: loads one damaged disk image, lets the user correct wrong header and data
// checksums sector by sector, and writes the disk as a new G64 image.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "d64.h"
#include "disk.h"
#include "extract.h"
#include "g64.h"
#include "scp.h"
#include "image_loader.h"
#include "long_options.h"
#include "process.h"
#include "sector_repair.h"
#include "settings.h"
#include "version.h"
#include "zu2.h"
#include "zub.h"

namespace {

// Exit statuses: the usage text gives 1; a failed load, an unknown input type, an
// output image or console text that could not be written gives 2, so that no failure
// looks like success.
constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_FAILED = 2;

constexpr const char* OUTPUT_SUFFIX = "_repaired.g64";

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

// The input name without its extension, plus OUTPUT_SUFFIX: disk.old.zub gives
// disk.old_repaired.g64. Only a "." in the last path component starts an extension,
// so that the output stays in the input's directory.
std::string output_name(const std::string& input) {
    std::string::size_type slash = input.find_last_of('/');
    std::string::size_type dot = input.find_last_of('.');
    bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? input.substr(0, dot) : input) + OUTPUT_SUFFIX;
}

// Loads the image by its extension; ZUB and ZU2 captures are then cut to one
// revolution. Returns 1 when loaded; prints why not otherwise.
int load_input(const std::string& name, DiskImage& disk) {
    if (compare_extension(name, "G64")) return read_g64(name, disk);
    if (compare_extension(name, "ZUB")) {
        if (!read_zub(name, disk)) return 0;
        return align_tracks(disk, track_alignment);
    }
    if (compare_extension(name, "ZU2")) {
        if (!read_zu2(name, disk, track_alignment)) return 0;
        return align_tracks(disk, track_alignment);
    }
    if (compare_extension(name, "D64")) return read_d64(name, disk);
    if (compare_extension(name, "SCP")) return load_scp(name, name, disk);
    printf("Unknown input file type\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    prepare_process();
    // Unbuffered, so that with both streams sent to one file every message on standard
    // error lands after the standard output written before it.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    set_defaults(Program::repair);
    set_usage_handler(print_usage);
    LongOptions long_options = read_long_options(argc, argv, {}, {"gcrmend", USAGE_TEXT, LONG_USAGE_TEXT});
    argc = static_cast<int>(long_options.remaining.size());
    argv = long_options.remaining.data();
    print_banner();

    std::unique_ptr<DiskImage> disk;
    try {
        disk = std::make_unique<DiskImage>();
    } catch (const std::bad_alloc&) {
        printf("could not allocate memory for buffers.\n");
        return EXIT_FAILED;
    }

    int next = 1;
    while (next < argc && argv[next][0] == '-') parseargs(argv[next++]);
    if (next >= argc) usage();

    const std::string input = argv[next];
    const std::string output = output_name(input);
    printf("%s -> %s\n", input.c_str(), output.c_str());

    if (!load_input(input, *disk)) return EXIT_FAILED;

    // A disk whose directory track cannot be read is still written, unrepaired.
    repair(*disk);

    if (!write_g64(output, *disk)) return EXIT_FAILED;
    return standard_output_ok() ? EXIT_WRITTEN : EXIT_FAILED;
}
