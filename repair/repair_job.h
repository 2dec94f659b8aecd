// gcrmend's job on one image: load, repair, write the repaired G64 beside the input.
// main, the benchmark, the fuzz harness and the tests all run it through these calls.
#pragma once

#include <string>

#include "disk.h"

// The input name without its extension, plus "_repaired.g64": disk.old.zub gives
// disk.old_repaired.g64. Only a "." in the last path component starts an extension,
// so that the output stays in the input's directory.
std::string output_name(const std::string& input);

// Loads the image by its extension (the raw formats cut to one revolution, with the
// shared alignment record). Archives are not taken. Returns 1 when loaded; prints
// "Unknown input file type" for a name of no known format, or the reader's reason.
int load_input(const std::string& name, DiskImage& disk);

// Prints "<input> -> <output>", loads `input` into `disk`, lets the user correct the
// checksums (repair) and writes the disk to output_name(input). A disk whose directory
// track cannot be read is still written, unrepaired. Returns true when the output was
// written; false when the load or the write failed (the reason has been printed).
bool repair_image(const std::string& input, DiskImage& disk);
