// The image formats the programs read, one row each: the extension that names the
// format, its reader, whether the captures are cut to one revolution afterwards, and
// the largest file of the format the reader can use (the bound for unpacking one from
// a ZIP archive). A new format joins the programs by one row in image_formats.cpp.
#pragma once

#include <string>

#include "disk.h"

struct ImageFormat {
    const char* extension;  // compared ignoring letter case, without the "."
    // Reads the file at `path` into `disk`; messages name it `name`. Readers that find
    // alignment facts in the file record them in `alignment`. Returns 1 when read.
    int (*read)(const std::string& path, const std::string& name, DiskImage& disk,
                AlignmentRecord& alignment);
    bool aligned;  // align_tracks follows a successful read
    long (*largest_file)();
};

// The row whose extension ends `name`, or nullptr when no format has it.
const ImageFormat* image_format_of(const std::string& name);

// Reads the file at `path` with `format`'s reader and, for the raw formats, cuts each
// capture to one revolution (align_tracks with `alignment`). Returns 1 when loaded, 0
// when not (the reader has printed why).
int read_image(const ImageFormat& format, const std::string& path, const std::string& name,
               DiskImage& disk, AlignmentRecord& alignment);
