/*
 * Produces the machine-readable outputs around the text tools: a JSON document and an optional SVG
 * disk map. In JSON mode the constructor keeps the real standard output for the document alone and
 * points standard output at standard error. load captures the loader's messages so failed can
 * report the last one. print_scan and print_comparison build the map first, then the model
 * silently, then write the document and the map.
 */
#include "machine_reports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "disk_map.h"
#include "image_loader.h"
#include "json_report.h"
#include "process.h"
#include "report_model.h"
#include "settings.h"

namespace {

// The exit status returned when a report cannot be written; failed returns it in place of the
// status it was given.
constexpr int EXIT_FAILED = 2;

// Runs `action` with both standard streams sent to /dev/null.
template <typename Action>
auto silently(Action action) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    StandardStreamsRedirected redirect(null, null);
    if (null >= 0) close(null);
    // redirect stays in scope until action's result has been built, so the whole of action runs
    // inside the redirection.
    return action();
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    // Loops over partial writes and retries on EINTR. Any other failure, or a write of zero bytes,
    // returns false and leaves errno for the caller.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The last line of `text` that holds more than blanks, without its line end.
std::string last_line(const std::string& text) {
    // For example, "A\nB  \n\n" gives "B": trailing blanks and line ends are skipped first, then
    // the line runs from just after the previous line end.
    std::string::size_type end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return "";
    std::string::size_type start = text.find_last_of('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end - start + 1);
}

// Progress messages end in "..." without a line end ("Reading G64 file..."), so a
// failure message may follow one on the same line.
std::string without_progress(const std::string& line) {
    std::string::size_type dots = line.rfind("...");
    // For example, "Reading G64 file...Cannot open" gives "Cannot open". A line with no "...", or
    // one that ends in it, is kept whole.
    if (dots == std::string::npos || dots + 3 >= line.size()) return line;
    return line.substr(dots + 3);
}

// What a failed load said last: its last line on standard error, else on standard
// output.
std::string failure_message(const std::string& out, const std::string& err,
                            const std::string& name) {
    std::string message = last_line(err);
    if (message.empty()) message = without_progress(last_line(out));
    // When neither stream said anything, the message is "Cannot load " followed by the name.
    return message.empty() ? "Cannot load " + name : message;
}

}  // namespace

MachineReports::MachineReports(bool json, std::string map_path)
    : json_(json), map_path_(std::move(map_path)) {
    if (!json_) return;
    std::fflush(stdout);
    // Copies standard output to a descriptor numbered 3 or above, closed on exec, before dup2
    // points standard output at standard error. The flush comes first so buffered text does not
    // reach the wrong stream.
    document_fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

MachineReports::~MachineReports() {
    if (document_fd_ >= 0) close(document_fd_);
}

std::string MachineReports::read_back(std::FILE* scratch) {
    std::string text;
    // Takes ownership: the file is read from its start and then closed, so each scratch file can
    // be read back only once.
    std::rewind(scratch);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, scratch)) > 0) text.append(buffer, n);
    std::fclose(scratch);
    return text;
}

int MachineReports::load(std::string& name, DiskImage& disk) {
    if (!json_) return load_image(name, disk, track_alignment);
    // The loader's messages go to scratch files first, then on to standard error.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // Without both scratch files the image loads uncaptured, and last_message_ keeps its earlier
    // value.
    if (out == nullptr || err == nullptr) {
        if (out != nullptr) std::fclose(out);
        if (err != nullptr) std::fclose(err);
        return load_image(name, disk, track_alignment);
    }
    int loaded = 0;
    {
        // The braces end the redirection before the scratch files are read back.
        StandardStreamsRedirected redirect(fileno(out), fileno(err));
        loaded = load_image(name, disk, track_alignment);
    }
    const std::string out_text = read_back(out);
    const std::string err_text = read_back(err);
    // Standard output's text is passed on before standard error's, so the two streams' original
    // interleaving is lost.
    std::fwrite(out_text.data(), 1, out_text.size(), stderr);
    std::fwrite(err_text.data(), 1, err_text.size(), stderr);
    // Set after every captured load, whether it succeeded or not, so failed reports the message of
    // the latest one.
    last_message_ = failure_message(out_text, err_text, name);
    return loaded;
}

int MachineReports::failed(int status) {
    // Outside JSON mode the status passes through unchanged.
    if (json_ && !write_document(json_text(error_json(last_message_, status)))) return EXIT_FAILED;
    return status;
}

bool MachineReports::write_document(const std::string& text) {
    if (write_all(document_fd_, text)) return true;
    std::fprintf(stderr, "Cannot write the JSON report: %s\n", std::strerror(errno));
    return false;
}

int MachineReports::print_scan(DiskImage& disk, const std::string& name) {
    // The map takes its copy of the disk here, before build_scan_model runs on the disk itself.
    if (!map_path_.empty()) prepare_map(disk, name);
    ScanModel scan = silently([&] { return build_scan_model(disk, name); });
    if (!write_document(json_text(scan_json(scan, current_settings())))) return EXIT_FAILED;
    return write_map();
}

int MachineReports::print_comparison(DiskImage& disk1, const std::string& name1, DiskImage& disk2,
                                     const std::string& name2) {
    // In a comparison, only disk 1 is drawn in the map.
    if (!map_path_.empty()) prepare_map(disk1, name1);
    CompareModel comparison =
        silently([&] { return build_compare_model(disk1, name1, disk2, name2); });
    if (!write_document(json_text(compare_json(comparison, current_settings()))))
        return EXIT_FAILED;
    return write_map();
}

void MachineReports::prepare_map(const DiskImage& disk, const std::string& name) {
    if (map_path_.empty()) return;
    // The text scan changes the disk; the map's scan works on its own copy.
    DiskImage copy = disk;
    ScanModel scan = silently([&] { return build_scan_model(copy, name, true); });
    map_svg_ = disk_map_svg(scan);
}

int MachineReports::write_map() {
    // Without a map path this returns 0, which print_scan and print_comparison pass on as their
    // status.
    if (map_path_.empty()) return 0;
    // Errors from opening or writing show up in the stream state, which is checked after close.
    std::ofstream file(map_path_, std::ios::binary | std::ios::trunc);
    file << map_svg_;
    file.close();
    if (!file) {
        std::fprintf(stderr, "Cannot write the disk map %s\n", map_path_.c_str());
        return EXIT_FAILED;
    }
    return 0;
}
