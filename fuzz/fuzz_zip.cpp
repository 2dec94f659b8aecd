// Fuzz harness: an image inside a ZIP archive built from the input (layout in
// zip_input.h), loaded the way gcrprobe loads image.<kind>.zip: the archive's own
// directory is judged, unzip unpacks the member into a private directory, the image
// is read and the directory removed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "disk.h"
#include "harness.h"
#include "image_loader.h"
#include "settings.h"
#include "zip_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::prepare_like_main();
    fuzz::reset_program_state(fuzz::Tool::scanner);
    fuzz::ZipInput input = fuzz::build_zip_input(data, size);
    std::string name = fuzz::scratch_path("image." + input.extension + ".zip");
    fuzz::write_file(name, input.archive.data(), input.archive.size());
    load_image(name, fuzz::fresh_disks().first, track_alignment);
    return 0;
}
