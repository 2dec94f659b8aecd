// Fuzz harness: a ZU2 image built from the input (zu2_input.h), scanned as gcrprobe
// scans it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness.h"
#include "zu2_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::scan_image(fuzz::zu2_file_of_input(data, size), "zu2");
    return 0;
}
