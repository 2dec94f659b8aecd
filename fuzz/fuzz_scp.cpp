// Fuzz harness: the input is an SCP flux capture, read, decoded from flux to bytes and
// scanned as gcrprobe scans it.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::scan_image(data, size, "scp");
    return 0;
}
