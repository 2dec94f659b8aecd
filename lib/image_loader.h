// Loading an image by its file name's extension, optionally from a ZIP archive.
#pragma once

#include <string>

#include "disk.h"

// 1 when the part of `name` after its last "." equals `extension` ignoring letter case.
int compare_extension(const std::string& name, const std::string& extension);

// Loads one image into `disk` with the reader its extension names (read_image): ZUB, ZU2
// and SCP are followed by align_tracks, and the readers and the alignment record what
// they find in `alignment` (the programs pass track_alignment). A name ending in ".zip"
// is unpacked first (the name is shortened in place, game.d64.zip -> game.d64).
// Returns 1 when loaded, 0 when not (the reason has been printed).
int load_image(std::string& name, DiskImage& disk, AlignmentRecord& alignment);
