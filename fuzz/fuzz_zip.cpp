// Fuzz harness: an image inside a ZIP archive built from the input (layout in
// zip_input.h), loaded the way gcrprobe loads an archive named after its image
// (image.<kind>.zip, or a name the input gives): the archive's name and its own
// directory are judged, unzip unpacks the member into a private directory, the image
// is read and the directory removed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
    const std::string archive = fuzz::scratch_path(input.archive_name);
    fuzz::write_file(archive, input.archive.data(), input.archive.size());
    std::string name = archive;
    load_image(name, fuzz::fresh_disks().first, track_alignment);
    std::remove(archive.c_str());
    return 0;
}
