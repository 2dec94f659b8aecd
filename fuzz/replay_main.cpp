// Runs a fuzz harness over stored inputs without libFuzzer: every file named on the
// command line, and every regular file inside each directory named (recursively, in
// name order). Used by builds that have no libFuzzer and by the regression replays.
// Exit status: 0 when every input ran, 1 when a path does not exist or could not be
// read, or when there was no input at all (an empty replay would prove nothing).
// A fault in the harness ends the process the way it would under libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files to replay for one argument, sorted; false when the path is unusable.
bool collect(const std::string& argument, std::vector<fs::path>& files) {
    std::error_code error;
    fs::file_status status = fs::status(argument, error);
    if (error || !fs::exists(status)) {
        std::fprintf(stderr, "replay: %s does not exist\n", argument.c_str());
        return false;
    }
    if (!fs::is_directory(status)) {
        files.emplace_back(argument);
        return true;
    }
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(argument, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) found.push_back(it->path());
    }
    if (error) {
        std::fprintf(stderr, "replay: cannot list %s: %s\n", argument.c_str(),
                     error.message().c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

bool read_whole(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    bool usable = true;
    for (int i = 1; i < argc; i++) usable = collect(argv[i], files) && usable;
    if (!usable) return 1;
    if (files.empty()) {
        std::fprintf(stderr, "replay: no input to run\n");
        return 1;
    }

    std::vector<uint8_t> bytes;
    for (const fs::path& file : files) {
        if (!read_whole(file, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 1;
        }
        std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
        // libFuzzer never passes a null pointer, not even for an empty input.
        static const uint8_t empty = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &empty : bytes.data(), bytes.size());
    }
    std::fprintf(stderr, "replay: %zu inputs ran\n", files.size());
    return 0;
}
