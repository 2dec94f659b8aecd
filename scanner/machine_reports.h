// The reports for machines and for the eye that gcrprobe writes on request: the JSON
// document (--json) instead of the text, and the disk map (--map FILE.svg) beside it.
// Both are built from the report model; the text report's own path is not touched.
#pragma once

#include <cstdio>
#include <string>

#include "disk.h"
#include "non_copyable.h"

class MachineReports : NonCopyable {
public:
    // With `json`, standard output is moved to standard error at once (banner, option
    // confirmations and loader messages go there) and the real standard output is kept
    // for the document. `map_path` "" writes no map.
    MachineReports(bool json, std::string map_path);
    ~MachineReports();

    bool json() const { return json_; }

    // load_image; in JSON mode the loader's messages are kept to name a failure and
    // then passed on to standard error.
    int load(std::string& name, DiskImage& disk);

    // After a failed load: in JSON mode prints the error document. Returns `status`.
    int failed(int status);

    // JSON mode: scans or compares, prints the document, writes the map when asked.
    // Returns the exit status.
    int print_scan(DiskImage& disk, const std::string& name);
    int print_comparison(DiskImage& disk1, const std::string& name1, DiskImage& disk2,
                         const std::string& name2);

    // Text mode with --map: scans a copy of the disk (silently) before the text report
    // runs; write_map() writes the picture at the end. Without --map both do nothing
    // and write_map() returns 0.
    void prepare_map(const DiskImage& disk, const std::string& name);
    int write_map();

private:
    bool write_document(const std::string& text);
    static std::string read_back(std::FILE* scratch);

    bool json_;
    std::string map_path_;
    std::string map_svg_;
    std::string last_message_;
    int document_fd_ = -1;
};
