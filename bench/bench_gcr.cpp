// Benchmarks of whole program runs, in process: the scanner's job on one disk (load,
// alignment, scan report, four checksums), on a halftrack disk and on the worst case
// for cycle detection, the comparison of two disks, and a repair with scripted
// answers; and two of the hot paths on their own.
//
// Each whole-run benchmark first runs its job once with the output kept and checks
// that the image did what it is there for (no errors on the good disks, the byte-wise
// search on every worst-case track, ten repairs), so that a broken image cannot pass
// for a fast run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_images.h"
#include "cycle.h"
#include "extract.h"
#include "fixtures.h"
#include "io.h"
#include "process.h"
#include "raw_image.h"
#include "reduce.h"
#include "repair_job.h"
#include "reports_support.h"
#include "scan_job.h"
#include "settings.h"
#include "track_check.h"
#include "zub.h"

namespace {

// While alive, standard output and standard error go to `path` (by default nowhere):
// the programs print as they work, and a terminal must not be part of the measure.
class Redirect {
public:
    explicit Redirect(const std::string& path = "/dev/null")
        : target_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
          redirected_(target_, target_) {}
    ~Redirect() {
        if (target_ >= 0) close(target_);
    }

private:
    int target_;
    StandardStreamsRedirected redirected_;
};

// A private working directory holding the benchmark's image files; being the
// working directory, it has no raw/ in it, so the scan dumps no tracks.
class Workspace {
public:
    Workspace() : cwd_(dir_.path()) {}
    std::string add(const std::string& name, const fixtures::Bytes& bytes) {
        fixtures::write_file(dir_.file(name), bytes);
        return dir_.file(name);
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    fixtures::TempDir dir_;
    report_helpers::WorkingDirectory cwd_;
};

// gcrprobe on one image, from the settings' defaults and the option words to the last
// checksum, with the two track buffers the program allocates. False when the image did
// not load.
bool scan_job(const std::string& path, const std::vector<const char*>& options) {
    set_defaults(Program::scanner);
    for (const char* word : options) parseargs(word);
    auto disk1 = std::make_unique<DiskImage>();
    auto disk2 = std::make_unique<DiskImage>();
    ScanRequest request;
    request.name1 = path;
    return run_scanner(request, *disk1, *disk2);
}

// gcrprobe on two images.
bool compare_job(const std::string& path1, const std::string& path2) {
    set_defaults(Program::scanner);
    auto disk1 = std::make_unique<DiskImage>();
    auto disk2 = std::make_unique<DiskImage>();
    ScanRequest request{path1, path2, true};
    return run_scanner(request, *disk1, *disk2);
}

// gcrmend on a ZUB image: load, align, repair with the answers on standard input,
// write the G64 beside it.
bool repair_job(const std::string& path) {
    set_defaults(Program::repair);
    auto disk = std::make_unique<DiskImage>();
    return repair_image(path, *disk);
}

// Runs `job` once with its output kept and returns that output.
template <typename Job>
std::string output_of(const Workspace& space, Job job) {
    const std::string path = space.file("output.txt");
    {
        Redirect keep(path);
        job();
    }
    return fixtures::read_text(path);
}

int count_of(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

// Lines of the alignment pass that start with the byte-wise search's "!".
int bytewise_searches(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.size() > 1 && line[0] == '!' && line.find("[align=") != std::string::npos) count++;
    }
    return count;
}

// Runs `job` once with its output kept and skips the benchmark with `unexpected` when
// `expected` rejects that output; then times `job` per iteration with the output thrown
// away, skipping with `failed` when it returns false.
template <typename Job, typename Check>
void time_checked_job(benchmark::State& state, const Workspace& space, Job job, Check expected,
                      const char* unexpected, const char* failed) {
    if (!expected(output_of(space, job))) {
        state.SkipWithError(unexpected);
        return;
    }
    Redirect quiet;
    for (auto _ : state) {
        if (!job()) {
            state.SkipWithError(failed);
            break;
        }
    }
}

// Runs a scan job per iteration after checking its output once with `expected`.
template <typename Check>
void run_scan_benchmark(benchmark::State& state, const fixtures::Bytes& image,
                        const std::vector<const char*>& options, Check expected,
                        const std::string& file_name = "disk.zub") {
    Workspace space;
    const std::string path = space.add(file_name, image);
    time_checked_job(
        state, space, [&] { return scan_job(path, options); }, expected,
        "the image did not scan as intended", "the image did not load");
}

void BM_ScanStandardZub(benchmark::State& state) {
    run_scan_benchmark(state, bench::standard_zub(), {}, [](const std::string& out) {
        return count_of(out, "\n0 disk errors detected.\n") == 1 &&
               count_of(out, "(683 blocks)") == 2;
    });
}
BENCHMARK(BM_ScanStandardZub)->Unit(benchmark::kMillisecond);

// With -h the alignment takes every halftrack from 1.0 to 41.5 (indices 2..83): 82 of
// the 84 captures. Without it only the whole tracks would be aligned.
constexpr int HALFTRACKS_ALIGNED = 82;

void BM_ScanHalftrackZub(benchmark::State& state) {
    run_scan_benchmark(state, bench::halftrack_zub(), {"-h"}, [](const std::string& out) {
        return count_of(out, "Image contains halftracks!") == 1 &&
               count_of(out, "[align=GAP]") == HALFTRACKS_ALIGNED &&
               count_of(out, "\n0 disk errors detected.\n") == 1;
    });
}
BENCHMARK(BM_ScanHalftrackZub)->Unit(benchmark::kMillisecond);

// Every aligned capture runs the byte-wise search in full and keeps all 8192 bytes.
constexpr int WORST_CASE_TRACKS = HALFTRACKS_ALIGNED;

void BM_ScanWorstCaseCycles(benchmark::State& state) {
    run_scan_benchmark(state, bench::worst_case_zub(), {"-h"}, [](const std::string& out) {
        return bytewise_searches(out) == WORST_CASE_TRACKS &&
               count_of(out, ":8192) [align=NONE]") == WORST_CASE_TRACKS;
    });
}
BENCHMARK(BM_ScanWorstCaseCycles)->Unit(benchmark::kMillisecond);

// The standard disk as an SCP flux capture: 35 tracks of 3 revolutions, 100 ns jitter.
bool scp_scanned_right(const std::string& out) {
    return count_of(out, "\nReading SCP file...") == 1 &&
           count_of(out, "\n0 disk errors detected.\n") == 1 && count_of(out, "(683 blocks)") == 2;
}

void BM_ScanStandardScp(benchmark::State& state) {
    run_scan_benchmark(state, bench::standard_scp(), {}, scp_scanned_right, "disk.scp");
}
BENCHMARK(BM_ScanStandardScp)->Unit(benchmark::kMillisecond);

// The same as a whole process: `gcrprobe disk.scp` started, run and waited for.
void BM_ScanStandardScpProcess(benchmark::State& state) {
    Workspace space;
    const std::string path = space.add("disk.scp", bench::standard_scp());
    fixtures::RunResult first = fixtures::run_program(GCRPROBE_PATH, {path});
    if (first.status != 0 || !scp_scanned_right(first.out)) {
        state.SkipWithError("gcrprobe did not scan the SCP as intended");
        return;
    }
    for (auto _ : state) {
        if (fixtures::run_program(GCRPROBE_PATH, {path}).status != 0) {
            state.SkipWithError("gcrprobe failed");
            break;
        }
    }
}
BENCHMARK(BM_ScanStandardScpProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hostile captures: every halftrack 1.0 to 41.5 with -h, or the 35 whole tracks,
// each aligned; no capture holds a cycle the searches accept, except the periodic
// ones below the minimum, whose period is too short and whose double is too long.
void run_hostile(benchmark::State& state, bench::Hostile kind, bool halftracks) {
    const int aligned = halftracks ? HALFTRACKS_ALIGNED : 35;
    run_scan_benchmark(state, bench::hostile_zub(kind, halftracks),
                       halftracks ? std::vector<const char*>{"-h"} : std::vector<const char*>{},
                       [&](const std::string& out) { return count_of(out, "[align=") == aligned; });
}

struct HostileBenchmark {
    const char* name;
    bench::Hostile kind;
    bool halftracks;
};
constexpr HostileBenchmark HOSTILE_BENCHMARKS[] = {
    {"BM_ScanSyncDenseZub", bench::Hostile::sync_dense, false},
    {"BM_ScanSyncDenseHalftracks", bench::Hostile::sync_dense, true},
    {"BM_ScanNoiseHalftracks", bench::Hostile::noise, true},
    {"BM_ScanPeriodicBelowMinimum", bench::Hostile::periodic_below, true},
    {"BM_ScanPeriodicAboveMinimum", bench::Hostile::periodic_above, true},
};
// Registered here, before the benchmarks below, so that the listing keeps its order.
const bool HOSTILE_REGISTERED = [] {
    for (const HostileBenchmark& b : HOSTILE_BENCHMARKS)
        benchmark::RegisterBenchmark(b.name, run_hostile, b.kind, b.halftracks)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

void BM_CompareTwoDisks(benchmark::State& state) {
    Workspace space;
    const std::string first = space.add("first.zub", bench::standard_zub());
    const std::string second = space.add("second.zub", bench::second_capture_zub());
    // One changed sector: the directory checksums agree, the whole-disk ones do not.
    time_checked_job(
        state, space, [&] { return compare_job(first, second); },
        [](const std::string& output) {
            return count_of(output, "*MATCH*") == 2 && count_of(output, "*no match*") == 2;
        },
        "the two images did not compare as intended", "an image did not load");
}
BENCHMARK(BM_CompareTwoDisks)->Unit(benchmark::kMillisecond);

void BM_RepairTenSectors(benchmark::State& state) {
    Workspace space;
    const std::string input = space.add("damaged.zub", bench::damaged_zub());
    std::string answers;
    for (int i = 0; i < bench::DAMAGED_SECTORS; i++) answers += "y\n";
    report_helpers::StdinFeed feed(answers);

    const std::string report = output_of(space, [&] { repair_job(input); });
    if (count_of(report, "Repaired\n") != bench::DAMAGED_SECTORS) {
        state.SkipWithError("the image did not repair as intended");
        return;
    }
    Redirect quiet;
    for (auto _ : state) {
        state.PauseTiming();
        std::fseek(stdin, 0, SEEK_SET);
        std::clearerr(stdin);
        state.ResumeTiming();
        if (!repair_job(input)) {
            state.SkipWithError("the repair did not complete");
            break;
        }
    }
}
BENCHMARK(BM_RepairTenSectors)->Unit(benchmark::kMillisecond);

// One full byte-wise search over a capture that has no cycle, with the smallest
// minimum (speed zone 0, less the usual 150): the most pairs to try.
void BM_ByteWiseSearchOneTrack(benchmark::State& state) {
    set_defaults(Program::scanner);
    const fixtures::Bytes capture = bench::worst_case_zub();
    const uint8_t* block = capture.data() + RAW_HEADER_SIZE;
    const int minimum = static_cast<int>(capacity_min[0]) - 150;
    const int maximum = static_cast<int>(capacity_max[0]);
    Redirect quiet;
    CycleWorkspace workspace;
    for (auto _ : state) {
        int start = 0;
        int stop = 0;
        int length = find_nondos_track_cycle(workspace, block, start, stop, minimum, maximum);
        benchmark::DoNotOptimize(length);
        if (length != NO_CYCLE) {
            state.SkipWithError("the capture has a cycle");
            break;
        }
    }
}
BENCHMARK(BM_ByteWiseSearchOneTrack)->Unit(benchmark::kMillisecond);

// The sector error check of one full track: every sector decoded once.
void BM_CheckErrorsOneTrack(benchmark::State& state) {
    set_defaults(Program::scanner);
    DiskImage disk;
    fixtures::TestDisk content = fixtures::make_random_disk(35, 7);
    fixtures::load_revolutions(disk, content);
    const int t = 2;
    std::string text;
    text.reserve(4096);
    for (auto _ : state) {
        int errors = check_errors(disk.slot(t), disk.track_length[t], t, content.id, text);
        benchmark::DoNotOptimize(errors);
        if (errors != 0) {
            state.SkipWithError("the track has errors");
            break;
        }
    }
}
BENCHMARK(BM_CheckErrorsOneTrack)->Unit(benchmark::kMicrosecond);

// A whole capture that is one run of zeros, cut to a zone-0 track by run reduction:
// the shape the track fuzzer found taking a pass per removed byte.
void BM_ReduceOneLongRun(benchmark::State& state) {
    std::vector<uint8_t> track(RAW_TRACK_SIZE, 0x00);
    for (auto _ : state) {
        std::fill(track.begin(), track.end(), 0x00);
        track[0] = 0x52;
        benchmark::DoNotOptimize(reduce_runs(track.data(), RAW_TRACK_SIZE, 6234, 3, 0x00));
    }
}
BENCHMARK(BM_ReduceOneLongRun)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // As in both programs: standard output unbuffered, so every printed piece is
    // written as it comes, and the measure includes those writes.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
