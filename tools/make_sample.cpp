// Writes the bundled sample image samples/sample.zub from the test fixtures: a small
// 35-track disk with a directory of three files, one sector with a wrong data checksum
// and one track captured from inside a sector.
//
// usage: make_sample <output.zub>

#include <cstdio>
#include <exception>

#include "formats_support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample <output.zub>\n");
        return 1;
    }
    try {
        fixtures::write_file(argv[1], fixtures::sample_zub());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_sample: %s\n", error.what());
        return 1;
    }
    return 0;
}
