// gcrprobe's job after its options: load one image and scan it, or two and compare
// them, then print the four checksums. main, the benchmark, the fuzz harnesses and the
// tests all run it through these calls; main keeps the banner, the options and the
// exit statuses.
#pragma once

#include <string>

#include "disk.h"
#include "machine_reports.h"

// What the scanner is asked to do: scan `name1`, or compare it with `name2`. The
// names are shortened as load_image does (game.d64.zip -> game.d64).
struct ScanRequest {
    std::string name1;
    std::string name2;
    bool compare = false;
};

enum class ScanEnd {
    not_loaded,        // an image did not load (the reason has been printed)
    document_printed,  // --json: the document took the place of the text report
    reported,          // the text report and the checksums were printed
};

struct ScanResult {
    ScanEnd end = ScanEnd::not_loaded;
    int document_status = 0;  // with document_printed: the status MachineReports gave
};

// Runs the job through `reports`: loads (in comparison mode both images, with the
// track ranges as load_both sets them); with --json prints the document and stops;
// otherwise prepares the --map picture, prints the scan report after "1: <name>", or
// the comparison report followed by "1: <name1>" and "2: <name2>", and then the
// checksums. The picture itself is left to reports.write_map().
ScanResult run_scanner(ScanRequest& request, DiskImage& disk1, DiskImage& disk2,
                       MachineReports& reports);

// The same with the text report only. True when the images loaded.
bool run_scanner(ScanRequest& request, DiskImage& disk1, DiskImage& disk2);

// The four checksums of disk 1 (directory track CRC, all tracks CRC, directory track
// MD5, all tracks MD5), each after an empty line and, with `compare`, followed by
// "*MATCH*" or "*no match*" for disk 2's. A checksum that could not be computed (no
// directory header on either disk) matches nothing, not even another that could not.
void print_checksums(const DiskImage& disk1, const DiskImage& disk2, bool compare);
