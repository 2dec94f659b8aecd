/*
 * Runs gcrprobe's job after its options. load_request loads one or both images through
 * MachineReports::load. run_scanner then either hands the work to the JSON document or prepares
 * the map and prints the text scan or comparison, followed by print_checksums. The overload
 * without `reports` uses a text-only MachineReports, so its callers always take the text path.
 */
#include "scan_job.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "checksum.h"
#include "compare_report.h"
#include "scan_report.h"

namespace {

void print_match(bool match) { std::printf(match ? "*MATCH*\n" : "*no match*\n"); }

bool load_request(ScanRequest& request, DiskImage& disk1, DiskImage& disk2,
                  MachineReports& reports) {
    // Every load goes through `reports`, which lets JSON mode keep the loader's messages. A
    // comparison loads through load_both.
    const ImageLoad load = [&](std::string& name, DiskImage& disk) {
        return reports.load(name, disk);
    };
    if (request.compare) return load_both(request.name1, request.name2, disk1, disk2, load);
    // A nonzero return from the loader counts as loaded.
    return load(request.name1, disk1) != 0;
}

}  // namespace

ScanResult run_scanner(ScanRequest& request, DiskImage& disk1, DiskImage& disk2,
                       MachineReports& reports) {
    if (!load_request(request, disk1, disk2, reports)) return {ScanEnd::not_loaded};
    // JSON mode returns before prepare_map, so the text path's map step never runs there.
    if (reports.json()) {
        const int status =
            request.compare ? reports.print_comparison(disk1, request.name1, disk2, request.name2)
                            : reports.print_scan(disk1, request.name1);
        return {ScanEnd::document_printed, status};
    }
    // Runs before compare_disks or scandisk change the disk. In comparison mode only disk 1 is
    // prepared for the map.
    reports.prepare_map(disk1, request.name1);
    if (request.compare) {
        compare_disks(disk1, disk2);
        std::printf("\n1: %s\n", request.name1.c_str());
        std::printf("2: %s\n", request.name2.c_str());
    } else {
        std::printf("\n1: %s\n", request.name1.c_str());
        scandisk(disk1);
    }
    print_checksums(disk1, disk2, request.compare);
    return {ScanEnd::reported};
}

bool run_scanner(ScanRequest& request, DiskImage& disk1, DiskImage& disk2) {
    MachineReports text_only(false, "");
    return run_scanner(request, disk1, disk2, text_only).end == ScanEnd::reported;
}

void print_checksums(const DiskImage& disk1, const DiskImage& disk2, bool compare) {
    // Both disks must have a directory header, even without `compare`, for any match to be
    // reported.
    const bool computed = has_directory_header(disk1) && has_directory_header(disk2);
    std::printf("\n");
    uint32_t crc = crc_dir_track(disk1);
    if (compare) {
        const uint32_t crc2 = crc_dir_track(disk2);
        print_match(computed && crc == crc2);
    }

    std::printf("\n");
    crc = crc_all_tracks(disk1);
    if (compare) {
        const uint32_t crc2 = crc_all_tracks(disk2);
        print_match(computed && crc == crc2);
    }

    // The digest buffers are reused, and each MD5 step overwrites them.
    uint8_t digest1[MD5_DIGEST_SIZE] = {};
    uint8_t digest2[MD5_DIGEST_SIZE] = {};
    std::printf("\n");
    md5_dir_track(disk1, digest1);
    if (compare) {
        md5_dir_track(disk2, digest2);
        print_match(computed && std::memcmp(digest1, digest2, MD5_DIGEST_SIZE) == 0);
    }

    std::printf("\n");
    md5_all_tracks(disk1, digest1);
    if (compare) {
        md5_all_tracks(disk2, digest2);
        print_match(computed && std::memcmp(digest1, digest2, MD5_DIGEST_SIZE) == 0);
    }
}
