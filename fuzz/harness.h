// Plumbing shared by the fuzz harnesses. Each harness hands its input to the program
// code as a file, the way a user's image reaches it, so every process gets one private
// scratch directory (in memory where /dev/shm exists) that is removed at exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disk.h"

namespace fuzz {

// What both programs do before their job, once per process: prepare_process()
// (closed standard streams reopened, the cleanup handlers installed), then standard
// output to /dev/null (the reports are not what a harness checks, and printing them
// would dominate the run time) and standard input empty (the reports that wait for a
// key read it, as under a batch run). Standard error stays, so that sanitizer reports
// and the programs' error lines remain visible.
void prepare_like_main();

// What both programs do after their job: the check that standard output took the
// whole report (always true for /dev/null, so the result is not used).
void finish_like_main();

// Path of `file_name` inside this process's scratch directory. Aborts when the
// directory cannot be created, since no input could be run then.
std::string scratch_path(const std::string& file_name);

// Replaces the file at `path` with the given bytes. Aborts when that fails.
void write_file(const std::string& path, const uint8_t* data, std::size_t size);

// One stretch of a file: `size` bytes at `data` placed `offset` bytes into the file.
struct FilePiece {
    std::size_t offset;
    const uint8_t* data;
    std::size_t size;
};
// Replaces the file at `path` with the pieces, in order; where they leave a gap the
// file reads as zeros (a hole, nothing is written there). Aborts when that fails.
void write_file(const std::string& path, const std::vector<FilePiece>& pieces);

// The disks a run works on, equal to new ones. They are made once and cleared for
// every run: a new DiskImage per input would map and fault in its 696,320 bytes again
// under the sanitizers' allocator, a large share of a whole-disk run.
struct Disks {
    DiskImage& first;
    DiskImage& second;
};
Disks fresh_disks();

// Resets every setting, the capacity table and the shared alignment record to what
// `tool` starts with, as a fresh run of that program would have them.
enum class Tool { scanner, repair };
void reset_program_state(Tool tool);

// The scanner's whole job on one image, as `gcrprobe image.<extension>` runs it: fresh
// settings and disks, then run_scanner (load, scan report, the four checksums) and
// main's check of standard output.
void scan_image(const uint8_t* data, std::size_t size, const char* extension);
// The same for an image file made of pieces.
void scan_image(const std::vector<FilePiece>& pieces, const char* extension);

}  // namespace fuzz
