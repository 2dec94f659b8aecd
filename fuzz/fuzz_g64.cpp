// Fuzz harness: the input is a G64 image file, scanned as gcrprobe scans it.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::scan_image(data, size, "g64");
    return 0;
}
