// Fuzz harness: a ZU2 image built from the input (zu2_input.h), scanned as gcrprobe
// scans it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "harness.h"
#include "zu2_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> file = fuzz::zu2_file_of_input(data, size);
    fuzz::scan_image(file.data(), file.size(), "zu2");
    return 0;
}
