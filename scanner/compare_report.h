// The comparison report of two disks.
#pragma once

#include <functional>
#include <string>

#include "disk.h"
#include "image_loader.h"

// Loads the two images of a comparison (load_image), each with the track range the
// options give and bounded by its own size only: a loader lowers end_track to what its
// file holds, so end_track is restored before the second load and set afterwards to
// the larger of the two ends, so that every track either disk has is compared. The
// names are shortened as load_image does. `load` loads one image (a wrapper of
// load_image). Returns 1 when both loaded, else 0.
using ImageLoad = std::function<int(std::string&, DiskImage&)>;
int load_both(std::string& name1, std::string& name2, DiskImage& disk1, DiskImage& disk2,
              const ImageLoad& load);

// Compares every whole track in range as GCR and sector by sector, prints the
// summary and the ID lines. Sets unformatted tracks' lengths to 0 and track_inc to 2.
// Returns 1.
int compare_disks(DiskImage& disk1, DiskImage& disk2);
