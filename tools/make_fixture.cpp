// Writes a test image built by the fixture code, for the script tests that need a disk
// with known faults (the disk map and collection page checks).
//
// usage: make_fixture faults <output.g64>   faults_disk(): see report_fixtures.h
//        make_fixture sample <output.zub>   the bundled sample

#include <cstdio>
#include <cstring>
#include <exception>

#include "formats_support.h"
#include "report_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "faults") != 0 && std::strcmp(argv[1], "sample") != 0)) {
        std::fprintf(stderr, "usage: make_fixture faults|sample <output>\n");
        return 1;
    }
    try {
        fixtures::write_file(argv[2], std::strcmp(argv[1], "faults") == 0 ? fixtures::faults_g64()
                                                                          : fixtures::sample_zub());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_fixture: %s\n", error.what());
        return 1;
    }
    return 0;
}
