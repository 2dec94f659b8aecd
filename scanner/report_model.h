// A structured result of a scan or a comparison, computed with the same library checks
// as the text reports, for the reports that machines and pictures read (JSON, the
// disk map). The text reports do not use it: their output stays as it is.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checksum.h"
#include "disk.h"

// One sector of a whole track: the decoder's result code and whether it holds the
// pattern of a freshly formatted sector (only for ERR_OK).
struct SectorResult {
    int sector = 0;
    uint8_t code = 0;
    bool empty = false;
};

// One track (whole or half) as the scan sees it.
struct TrackResult {
    int halftrack = 0;       // index 0..84: track N at 2N, N.5 at 2N+1
    bool formatted = false;  // false: UNFORMATTED (length reported as 0)
    int length = 0;          // length as loaded (0 when unformatted)
    int zone = 0;            // speed zone of the loaded density byte
    int standard_zone = 0;   // the zone CBM DOS uses on this track number
    bool no_sync = false;
    bool killer = false;
    std::optional<int> bad_gcr;         // bad GCR bytes; empty when the check is off (-f)
    bool fat = false;                   // the data repeats on the next whole track
    bool sectors_checked = false;       // errors are counted on tracks 1..35 only
    std::vector<SectorResult> sectors;  // whole tracks holding data; empty otherwise
    bool half() const { return halftrack % 2 != 0; }
};

// The totals of the text report's closing lines.
struct ScanTotals {
    int disk_errors = 0;
    int empty_sectors = 0;
    int bad_gcr = 0;
    int fat_tracks = 0;
    int nonstandard_density = 0;
};

// One checksum as the text report prints it, or nothing when the directory sector
// cannot be found. `hex` is "0x..." as printed; `blocks` the sectors it covers.
struct ChecksumValue {
    std::string hex;
    int blocks = 0;
};
struct DiskChecksums {
    std::optional<ChecksumValue> dir_crc;
    std::optional<ChecksumValue> full_crc;
    std::optional<ChecksumValue> dir_md5;
    std::optional<ChecksumValue> full_md5;
};

// The settings a report was made with.
struct ReportSettings {
    int start_track = 0;
    int end_track = 0;
    bool halftracks = false;
    int bad_gcr_level = 0;
    int gap_match_length = 0;
    bool verbose = false;
    std::string alignment;  // forced alignment name, "" when automatic
};

struct ScanModel {
    std::string name;    // the image's name as loaded (an archive's member name)
    std::string format;  // "ZUB", "ZU2", "G64", "D64" (from the name)
    std::string id;      // format ID, "" when the directory header is missing
    std::string cosmetic_id;
    std::vector<TrackResult> tracks;
    ScanTotals totals;
    DiskChecksums checksums;
};

// Scans `disk` the way the text scan does (same checks, same order, same totals) and
// returns the result. The disk is changed as the text scan changes it (lengths of
// unformatted tracks, density flags, bad GCR rewritten). With halftracks (-h) the
// half tracks are listed too; they have no sectors and do not enter the totals.
// With `halftracks_with_data` a half track holding formatted data is listed even
// without -h (the disk map shows every half track an image holds).
// Prints nothing of its own, but the library checks it calls may print on standard
// output (the caller silences it). Tracks come in index order.
ScanModel build_scan_model(DiskImage& disk, const std::string& name,
                           bool halftracks_with_data = false);

// The four checksums of the disk, or none when the directory sector is missing.
DiskChecksums compute_checksums(const DiskImage& disk);

ReportSettings current_settings();

// Upper-case extension of `name` ("" when it has none).
std::string format_of(const std::string& name);

// The two IDs of a disk as strings ("" when not found).
std::string format_id_text(const DiskImage& disk);
std::string cosmetic_id_text(const DiskImage& disk);

// CBM DOS error number of a result code (0 for ERR_OK, 20..29 for the errors) and a
// short name ("ok", "no header", ...).
int dos_error_number(uint8_t code);
const char* result_name(uint8_t code);

// Comparison of two disks.
enum class SectorMatch { match, mismatch };
struct TrackComparison {
    int halftrack = 0;
    bool present1 = false;
    bool present2 = false;
    bool gcr_match = false;
    bool sectors_checked = false;      // tracks 1..35
    std::vector<SectorMatch> sectors;  // per sector, when checked
    bool data_match = false;           // every sector matched
    bool densities_match = true;
    uint8_t density1 = 0;
    uint8_t density2 = 0;
};
struct CompareTotals {
    int tracks_compared = 0;
    int gcr_matches = 0;
    int data_matches = 0;
    int sectors_matched = 0;
    int total_sectors = 0;
    int errors1 = 0;
    int errors2 = 0;
    int density_mismatches = 0;
};
struct CompareModel {
    ScanModel disk1;
    ScanModel disk2;
    std::vector<TrackComparison> tracks;  // tracks present on at least one disk
    CompareTotals totals;
};

// Compares the disks as the text comparison does and scans a copy of each for its
// own section. Both disks are changed as the text comparison changes them.
CompareModel build_compare_model(DiskImage& disk1, const std::string& name1, DiskImage& disk2,
                                 const std::string& name2);
