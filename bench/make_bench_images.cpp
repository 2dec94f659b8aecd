// Writes the benchmark and output-check images into a directory, one file each:
// the images that bench/check_outputs.sh and the memory measurement run the programs
// on.
//
// usage: make_bench_images <directory> [<speed directory>]
// With a second directory, also writes there the images of the speed measurements.

#include <cstdio>
#include <exception>
#include <string>

#include "bench_images.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_bench_images <directory> [<speed directory>]\n");
        return 1;
    }
    const std::string directory = argv[1];
    try {
        for (const bench::NamedImage& image : bench::check_images()) {
            fixtures::write_file(directory + "/" + image.name, image.bytes);
        }
        if (argc == 3) {
            for (const bench::NamedImage& image : bench::speed_images()) {
                fixtures::write_file(std::string(argv[2]) + "/" + image.name, image.bytes);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_bench_images: %s\n", error.what());
        return 1;
    }
    return 0;
}
