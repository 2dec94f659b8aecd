// The format table that both programs load through, and the programs' jobs run in
// process: each must print exactly what the program prints after its banner.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "d64.h"
#include "disk.h"
#include "fixtures.h"
#include "formats_support.h"
#include "g64.h"
#include "image_formats.h"
#include "image_loader.h"
#include "repair_job.h"
#include "reports_support.h"
#include "scan_job.h"
#include "scp.h"
#include "scp_support.h"
#include "settings.h"
#include "zu2.h"
#include "zub.h"

namespace {

using fixtures::PrintTo;

// Sets the scanner defaults and zeroes the shared track_alignment table, so state left by an
// earlier test cannot change what a reader or job produces.
void reset_scanner() {
    set_defaults(Program::scanner);
    track_alignment.fill(0);
}

// --- the format table -------------------------------------------------------

struct FormatCase {
    const char* file_name;
    const char* extension;  // the row expected, nullptr for none
    long (*largest)();      // the reader module's own bound
    // The row's expected aligned flag. In the table it is true only for ZUB and ZU2.
    bool aligned;
};
// Names each case in gtest's output by the file name it tests.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file_name; }

// Wraps the SCP constant as a function, so the SCP row fits the same function-pointer field as the
// other readers' bounds.
long scp_bound() { return SCP_MAX_FILE_SIZE; }

class FormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, NameMapsToItsRow) {
    const FormatCase& c = GetParam();
    // The row is chosen from the name alone. The cases show that the extension's case and a
    // directory prefix do not matter, and that only the last extension counts: "disk.zub.bak" has
    // no row.
    const ImageFormat* format = image_format_of(c.file_name);
    if (c.extension == nullptr) {
        EXPECT_EQ(format, nullptr);
        return;
    }
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->extension, c.extension);
    // Compares the table's bound with the reader module's own function, so the two cannot
    // disagree.
    EXPECT_EQ(format->largest_file(), c.largest());
    EXPECT_EQ(format->aligned, c.aligned);
}

INSTANTIATE_TEST_SUITE_P(Names, FormatTable,
                         testing::Values(FormatCase{"disk.zub", "ZUB", zub_largest_image, true},
                                         FormatCase{"DISK.ZU2", "ZU2", zu2_largest_image, true},
                                         FormatCase{"a/b.g64", "G64", g64_largest_image, false},
                                         FormatCase{"x.D64", "D64", d64_largest_image, false},
                                         FormatCase{"flux.Scp", "SCP", scp_bound, false},
                                         // An archive is not a format of its own; unknown and
                                         // missing extensions have no row.
                                         FormatCase{"game.d64.zip", nullptr, nullptr, false},
                                         FormatCase{"disk.txt", nullptr, nullptr, false},
                                         FormatCase{"zub", nullptr, nullptr, false},
                                         FormatCase{"disk.zub.bak", nullptr, nullptr, false}));

// Each row's reader reads a file of its own format: the reader announces itself, and
// every capture ends up one revolution long (the raw formats through the alignment,
// the others as stored).
struct ReaderCase {
    const char* extension;
    // Encodes the test disk as a file of this row's format.
    fixtures::Bytes (*file)(const fixtures::TestDisk& disk);
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.extension; }

class FormatReaders : public testing::TestWithParam<ReaderCase> {};

TEST_P(FormatReaders, ReadsItsOwnFormatToOneRevolutionPerTrack) {
    const ReaderCase& c = GetParam();
    // Restores the scanner's defaults before each reader runs, because read_image is also handed
    // the shared track_alignment table.
    reset_scanner();
    // Builds a 35-track random disk. Its GCR is both encoded into the file under test and used
    // below as the expected length of each track.
    const fixtures::TestDisk content = fixtures::make_random_disk(35, 11);
    fixtures::TempDir dir;
    // The file is named with the row's extension, so image_format_of selects the reader being
    // tested.
    const std::string name = dir.file(std::string("disk.") + c.extension);
    fixtures::write_file(name, c.file(content));

    const ImageFormat* format = image_format_of(name);
    ASSERT_NE(format, nullptr);
    auto disk = std::make_unique<DiskImage>();
    int loaded = 0;
    const std::string out = fixtures::capture_stdout(
        [&] { loaded = read_image(*format, name, name, *disk, track_alignment); });
    // A return of 1 means the image loaded. The captured output is shown on failure.
    ASSERT_EQ(loaded, 1) << out;
    EXPECT_NE(out.find(std::string("Reading ") + c.extension + " file..."), std::string::npos)
        << out;
    for (int track : {1, 18, 35}) {
        // track_length is indexed by halftrack, with track n at 2n. So tracks 1, 18 and 35 are
        // slots 2, 36 and 70: the first, a middle and the last track.
        const int t = 2 * track;
        EXPECT_EQ(disk->track_length[t], fixtures::track_gcr(content, track).size())
            << "track " << track;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatReaders,
    testing::Values(
        ReaderCase{"ZUB",
                   [](const fixtures::TestDisk& d) {
                       return fixtures::disk_to_zub(d, [](int t) { return 97 * t; });
                   }},
        ReaderCase{"ZU2",
                   [](const fixtures::TestDisk& d) {
                       return fixtures::disk_to_zu2(d, [](int t) { return 53 * t; });
                   }},
        ReaderCase{"G64", [](const fixtures::TestDisk& d) { return fixtures::disk_to_g64(d); }},
        ReaderCase{"SCP", [](const fixtures::TestDisk& d) { return fixtures::disk_to_scp(d); }}));

// gcrmend takes no archives and names an unknown type in its own words; the scanner's
// loader keeps its own message.
TEST(LoadInput, UnknownTypesAreNamedInEachProgramsWords) {
    // An archive, an unknown extension and a name with no extension are each refused with the same
    // message and a return of 0.
    for (const char* name : {"game.d64.zip", "disk.txt", "disk"}) {
        auto disk = std::make_unique<DiskImage>();
        // Starts at 1 so the check below proves load_input itself set it to 0.
        int loaded = 1;
        EXPECT_EQ(fixtures::capture_stdout([&] { loaded = load_input(name, *disk); }),
                  "Unknown input file type\n");
        EXPECT_EQ(loaded, 0);
    }
    std::string name = "disk.txt";
    auto disk = std::make_unique<DiskImage>();
    // The scanner's loader names the file in its message. One name is enough to show the wording
    // differs.
    EXPECT_EQ(fixtures::capture_stdout([&] { load_image(name, *disk, track_alignment); }),
              "Unknown image type = disk.txt!\n");
}

// --- the jobs against the programs -------------------------------------------

// What the program printed after its banner and the empty line that follows the
// options; the banner carries the build time, so it is left out of the comparison.
std::string after_banner(const std::string& out, std::size_t job_size) {
    // Keeps the last job_size characters: for a 500-character output and 120 wanted, substr(380).
    // A shorter output is returned whole, so the mismatch shows in the comparison.
    return out.size() >= job_size ? out.substr(out.size() - job_size) : out;
}

struct ScanCase {
    const char* label;
    std::vector<std::string> files;  // names inside the work directory
};

class ScannerJob : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerJob, PrintsWhatGcrprobePrints) {
    const ScanCase& c = GetParam();
    fixtures::TempDir dir;
    // Both files are written in every case, whichever ones the case names.
    fixtures::write_file(dir.file("sample.zub"), fixtures::sample_zub());
    fixtures::write_file(dir.file("other.g64"),
                         fixtures::disk_to_g64(fixtures::make_random_disk(35, 5)));
    std::vector<std::string> paths;
    for (const std::string& file : c.files) paths.push_back(dir.file(file));

    // Runs the real program with the same paths, empty standard input, in the work directory.
    const fixtures::RunResult program = fixtures::run_program(GCRPROBE_PATH, paths, "", dir.path());
    ASSERT_EQ(program.status, 0) << program.err;

    reset_scanner();
    ScanRequest request;
    request.name1 = paths[0];
    // A second path turns the scan into a comparison of the two images.
    if (paths.size() > 1) {
        request.compare = true;
        request.name2 = paths[1];
    }
    auto disk1 = std::make_unique<DiskImage>();
    auto disk2 = std::make_unique<DiskImage>();
    bool loaded = false;
    std::string job;
    {
        // Runs the job in the same directory the program ran in, so any relative names and outputs
        // resolve alike.
        report_helpers::WorkingDirectory cwd(dir.path());
        job = fixtures::capture_stdout([&] { loaded = run_scanner(request, *disk1, *disk2); });
    }
    ASSERT_TRUE(loaded);
    ASSERT_GT(job.size(), 0u);
    // The program prints an empty line before the job's output. So job.size() + 1 characters are
    // taken and compared with "\n" + job.
    EXPECT_EQ(after_banner(program.out, job.size() + 1), "\n" + job);
}

INSTANTIATE_TEST_SUITE_P(Runs, ScannerJob,
                         testing::Values(ScanCase{"Scan", {"sample.zub"}},
                                         ScanCase{"CompareSame", {"sample.zub", "sample.zub"}},
                                         ScanCase{"CompareOther", {"sample.zub", "other.g64"}}),
                         fixtures::CaseName());

// Comparing the sample with itself gives 4 "*MATCH*" lines; comparing it with an unrelated disk
// gives none.
TEST(ScannerJob, ComparisonMatchesOnlyEqualChecksums) {
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("sample.zub"), fixtures::sample_zub());
    fixtures::write_file(dir.file("other.g64"),
                         fixtures::disk_to_g64(fixtures::make_random_disk(35, 5)));
    for (const auto& [second, matches] :
         std::vector<std::pair<std::string, int>>{{"sample.zub", 4}, {"other.g64", 0}}) {
        reset_scanner();
        ScanRequest request;
        request.name1 = dir.file("sample.zub");
        request.name2 = dir.file(second);
        request.compare = true;
        auto disk1 = std::make_unique<DiskImage>();
        auto disk2 = std::make_unique<DiskImage>();
        const std::string out =
            fixtures::capture_stdout([&] { run_scanner(request, *disk1, *disk2); });
        int found = 0;
        // Each search starts one past the last hit, so every occurrence is counted once.
        for (std::size_t at = out.find("*MATCH*\n"); at != std::string::npos;
             at = out.find("*MATCH*\n", at + 1))
            found++;
        EXPECT_EQ(found, matches) << second;
    }
}

TEST(RepairJob, PrintsAndWritesWhatGcrmendDoes) {
    fixtures::TempDir dir;
    const std::string input = dir.file("sample.zub");
    const std::string output = dir.file("sample_repaired.g64");
    fixtures::write_file(input, fixtures::sample_zub());
    // One "y" per prompt, fed alike to the program and to the job.
    const std::string answers = "y\ny\ny\ny\n";

    const fixtures::RunResult program =
        fixtures::run_program(GCRMEND_PATH, {input}, answers, dir.path());
    ASSERT_EQ(program.status, 0) << program.err;
    const fixtures::Bytes program_image = fixtures::read_file(output);
    // The program's image is kept in memory and its file removed. Otherwise a leftover file would
    // let the last check pass even if the job wrote nothing.
    std::remove(output.c_str());

    // The repair program's defaults, not the scanner's, plus a zeroed alignment table.
    set_defaults(Program::repair);
    track_alignment.fill(0);
    auto disk = std::make_unique<DiskImage>();
    bool written = false;
    std::string job;
    {
        report_helpers::StdinFeed feed(answers);
        report_helpers::WorkingDirectory cwd(dir.path());
        job = fixtures::capture_stdout([&] { written = repair_image(input, *disk); });
    }
    ASSERT_TRUE(written);
    // The job's output must begin with the "input -> output" line naming the written image.
    EXPECT_EQ(job.rfind(input + " -> " + output + "\n", 0), 0u) << job;
    // No extra character here: the job's whole output is compared with the program's tail as it
    // stands.
    EXPECT_EQ(after_banner(program.out, job.size()), job);
    // The job must write byte for byte the image the program wrote.
    EXPECT_EQ(fixtures::read_file(output), program_image);
}

}  // namespace
