// gcrprobe --json: the document is parsed with nlohmann-json and checked against the
// known faults of the fixture disks and against the text report of the same image.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "report_fixtures.h"
#include "reports_support.h"

namespace {

using nlohmann::json;

// getline splits on newlines, so a final newline adds no empty last line, and a text without any
// newline gives one line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first number of the text line matching `pattern` (one capture group); -1 if none.
long number_in(const std::string& text, const std::string& pattern) {
    // regex_match must match the whole line, which is why patterns that stop mid-line end in .*;
    // for "3 disk errors detected." the pattern (\d+) disk errors detected\. yields 3. The first
    // matching line wins.
    std::smatch match;
    const std::regex expression(pattern);
    for (const std::string& line : lines_of(text)) {
        if (std::regex_match(line, match, expression)) return std::stol(match[1].str());
    }
    return -1;
}

// The value after "<label>:\t" in the text report ("0x1A2B", ...); "" if absent.
std::string checksum_in(const std::string& text, const std::string& label) {
    for (const std::string& line : lines_of(text)) {
        // Only lines that begin with the label followed by a colon and a tab count, and the first
        // such line is used.
        if (line.rfind(label + ":\t", 0) != 0) continue;
        // Skips the label and the two characters ":\t"; the value then ends at the first space, so
        // anything printed after it on the line is dropped.
        std::string value = line.substr(label.size() + 2);
        return value.substr(0, value.find(' '));
    }
    return "";
}

// Track number -> length as the text scan prints it ("Track 18.0: 7142(2) ").
std::map<int, int> text_lengths(const std::string& text) {
    std::map<int, int> lengths;
    std::smatch match;
    // Only whole tracks, printed with ".0", match: "Track 18.0: 7142(2) " records 18 → 7142, and a
    // track printed as UNFORMATTED! records 0. If a track number appears twice, the last line
    // wins.
    const std::regex line_pattern(R"(Track +(\d+)\.0: (\d+).*)");
    for (const std::string& line : lines_of(text)) {
        if (std::regex_match(line, match, line_pattern))
            lengths[std::stoi(match[1].str())] = std::stoi(match[2].str());
        else if (std::regex_match(line, match, std::regex(R"(Track +(\d+)\.0: UNFORMATTED!)")))
            lengths[std::stoi(match[1].str())] = 0;
    }
    return lengths;
}

const json* find_track(const json& tracks, double number) {
    for (const json& track : tracks) {
        // Track numbers are compared as doubles so that half tracks such as 18.5 can be looked up;
        // 18.5 is exactly representable, so == is exact here. Returns a pointer into tracks, or
        // nullptr when no entry has that number.
        if (track["track"].get<double>() == number) return &track;
    }
    return nullptr;
}

// Both runs of one argument list, plus the standard output of the JSON run parsed as a document.
struct Runs {
    fixtures::RunResult text;
    fixtures::RunResult json_run;
    json document;
};

Runs run_both(const std::vector<std::string>& args) {
    Runs runs;
    runs.text = fixtures::run_program(GCRPROBE_PATH, args);
    // --json goes first, ahead of the options and paths both runs share, so the two runs differ
    // only in it.
    std::vector<std::string> json_args = {"--json"};
    json_args.insert(json_args.end(), args.begin(), args.end());
    runs.json_run = fixtures::run_program(GCRPROBE_PATH, json_args);
    // The whole of standard output is one document: parse() throws on anything else.
    runs.document = json::parse(runs.json_run.out);
    return runs;
}

class JsonReport : public ::testing::Test {
protected:
    fixtures::TempDir dir;
    // Writes the fault fixture again on each call and returns its path; calling it twice writes
    // the same bytes.
    std::string faults_path() {
        std::string path = dir.file("faults.g64");
        fixtures::write_file(path, fixtures::faults_g64());
        return path;
    }
};

TEST_F(JsonReport, ScanListsTheInjectedFaultsWithTheirCodesAndDosErrorNumbers) {
    Runs runs = run_both({faults_path()});
    ASSERT_EQ(runs.json_run.status, 0) << runs.json_run.err;
    const json& document = runs.document;
    EXPECT_EQ(document["program"], "gcrprobe");
    EXPECT_EQ(document["schema_version"], 1);
    EXPECT_EQ(document["mode"], "scan");
    const json& disk = document["disk"];
    EXPECT_EQ(disk["format"], "G64");
    EXPECT_EQ(disk["id"], "SD");

    // CBM DOS reports these results as errors 23, 27, 22, 29 and 20.
    const std::map<uint8_t, int> dos_numbers = {{ERR_DATA_CHECKSUM, 23},
                                                {ERR_HEADER_CHECKSUM, 27},
                                                {ERR_NO_DATA, 22},
                                                {ERR_ID_MISMATCH, 29},
                                                {ERR_NO_HEADER, 20}};
    // Known faults keyed by track and sector; a sector not listed must report ERR_OK and dos_error
    // 0.
    std::map<std::pair<int, int>, uint8_t> expected;
    for (const fixtures::KnownFault& fault : fixtures::report_faults())
        expected[{fault.track, fault.sector}] = fault.code;
    // Each of tracks 1 to 35 must have an entry; the unformatted track is listed but skipped here,
    // and its empty sector list is checked below.
    for (int track = 1; track <= 35; track++) {
        const json* entry = find_track(disk["tracks"], track);
        ASSERT_NE(entry, nullptr) << track;
        if (track == fixtures::FAULTS_UNFORMATTED_TRACK) continue;
        // A formatted track must list exactly sectors_of_track(track) sectors, no more and no
        // fewer.
        ASSERT_EQ((*entry)["sectors"].size(), sectors_of_track(track)) << track;
        for (const json& sector : (*entry)["sectors"]) {
            auto fault = expected.find({track, sector["sector"].get<int>()});
            uint8_t code = fault == expected.end() ? ERR_OK : fault->second;
            EXPECT_EQ(sector["code"], code) << track << "/" << sector["sector"];
            EXPECT_EQ(sector["dos_error"], code == ERR_OK ? 0 : dos_numbers.at(code));
        }
    }
    const json* unformatted = find_track(disk["tracks"], fixtures::FAULTS_UNFORMATTED_TRACK);
    EXPECT_EQ((*unformatted)["unformatted"], true);
    EXPECT_EQ((*unformatted)["length"], 0);
    EXPECT_TRUE((*unformatted)["sectors"].empty());
    const json* killer = find_track(disk["tracks"], fixtures::FAULTS_KILLER_TRACK);
    EXPECT_EQ((*killer)["killer"], true);
    EXPECT_EQ((*killer)["errors_counted"], false);
    // Each known fault counts once in disk_errors, including those on the killer track, whose
    // errors_counted flag is false.
    EXPECT_EQ(disk["totals"]["disk_errors"], fixtures::report_faults().size());
}

TEST_F(JsonReport, ScanAgreesWithTheTextReportOfTheSameImage) {
    // Three argument lists, each run in both modes; for each one the totals, checksums and track
    // lengths must agree with the text run of the same list.
    for (const std::vector<std::string>& args : {std::vector<std::string>{faults_path()},
                                                 {"-v", faults_path()},
                                                 {"-S10", "-E20", faults_path()}}) {
        Runs runs = run_both(args);
        ASSERT_EQ(runs.text.status, 0);
        ASSERT_EQ(runs.json_run.status, 0);
        const json& disk = runs.document["disk"];
        const json& totals = disk["totals"];
        const std::string& text = runs.text.out;
        EXPECT_EQ(totals["disk_errors"], number_in(text, R"((\d+) disk errors detected\.)"));
        EXPECT_EQ(totals["empty_sectors"], number_in(text, R"((\d+) empty sectors detected\.)"));
        EXPECT_EQ(totals["bad_gcr"], number_in(text, R"((\d+) bad GCR bytes detected\.)"));
        EXPECT_EQ(totals["fat_tracks"], number_in(text, R"((\d+) fat tracks detected\.)"));
        EXPECT_EQ(totals["nonstandard_density"],
                  number_in(text, R"((\d+) tracks with non-standard density\.)"));
        const json& sums = disk["checksums"];
        EXPECT_EQ(sums["bam_dir_crc"]["value"], checksum_in(text, "BAM/DIR CRC"));
        EXPECT_EQ(sums["full_crc"]["value"], checksum_in(text, "Full CRC"));
        EXPECT_EQ(sums["bam_dir_md5"]["value"], checksum_in(text, "BAM/DIR MD5"));
        EXPECT_EQ(sums["full_md5"]["value"], checksum_in(text, "Full MD5"));
        // The block count is the number in parentheses on the Full CRC line.
        EXPECT_EQ(sums["full_crc"]["blocks"], number_in(text, R"(Full CRC:.*\((\d+) blocks\))"));
        const std::map<int, int> lengths = text_lengths(text);
        // Both reports must list the same number of whole tracks, and lengths.at throws for a JSON
        // track the text run did not print, which fails the test.
        ASSERT_EQ(lengths.size(), disk["tracks"].size());
        for (const json& track : disk["tracks"])
            EXPECT_EQ(track["length"], lengths.at(track["track"].get<int>())) << track["track"];
        // Nothing of the text report reaches standard output in JSON mode.
        EXPECT_EQ(runs.json_run.out.find("Scanning"), std::string::npos);
    }
}

TEST_F(JsonReport, ComparisonMarksTheOneChangedSectorAndPairsTheChecksums) {
    fixtures::TestDisk changed = fixtures::faults_disk();
    // XOR with the nonzero 0x5A always changes byte 100 of sector 10/3; only that byte is changed
    // in the copy.
    changed.sector(10, 3)[100] ^= 0x5A;
    const std::string other = dir.file("changed.g64");
    fixtures::write_file(other, fixtures::disk_to_g64(changed));
    Runs runs = run_both({faults_path(), other});
    ASSERT_EQ(runs.json_run.status, 0) << runs.json_run.err;
    const json& document = runs.document;
    EXPECT_EQ(document["mode"], "compare");
    ASSERT_EQ(document["disks"].size(), 2u);
    const json& comparison = document["comparison"];
    int mismatches = 0;
    for (const json& track : comparison["tracks"]) {
        for (const json& sector : track["sectors"]) {
            if (sector["match"]) continue;
            mismatches++;
            const int number = track["track"].get<int>();
            // The changed sector, and every sector of the track absent from the first disk.
            EXPECT_TRUE((number == 10 && sector["sector"] == 3) ||
                        number == fixtures::FAULTS_UNFORMATTED_TRACK)
                << number << "/" << sector["sector"];
        }
    }
    // The expected mismatches are the one changed sector plus every sector of the unformatted
    // track.
    EXPECT_EQ(mismatches, 1 + sectors_of_track(fixtures::FAULTS_UNFORMATTED_TRACK));
    const json& totals = comparison["totals"];
    const std::string& text = runs.text.out;
    EXPECT_EQ(totals["sectors_matched"],
              number_in(text, R"((\d+)/\d+ total sectors \(or errors\) matched.*)"));
    EXPECT_EQ(totals["gcr_matches"],
              number_in(text, R"((\d+)/\d+ tracks had a perfect GCR match)"));
    EXPECT_EQ(totals["tracks_compared"],
              number_in(text, R"(\d+/(\d+) tracks had a perfect GCR match)"));
    EXPECT_EQ(totals["errors_disk1"], number_in(text, R"(CBM DOS errors \(d1/(\d+) - d2/\d+\))"));
    EXPECT_EQ(totals["errors_disk2"], number_in(text, R"(CBM DOS errors \(d1/\d+ - d2/(\d+)\))"));
    // The directory is the same on both disks, the whole disk is not.
    EXPECT_EQ(comparison["checksums"]["bam_dir_md5"]["match"], true);
    EXPECT_EQ(comparison["checksums"]["full_md5"]["match"], false);
    // disk1's full MD5 must equal the first Full MD5 line of the text, which is the one
    // checksum_in returns.
    EXPECT_EQ(comparison["checksums"]["full_md5"]["disk1"]["value"], checksum_in(text, "Full MD5"));
}

TEST_F(JsonReport, FailedLoadGivesAnErrorObjectWithTheTextRunsStatus) {
    fixtures::write_file(dir.file("short.d64"), fixtures::Bytes(1000, 0));
    fixtures::write_file(dir.file("magic.g64"),
                         fixtures::Bytes{'G', 'C', 'R', '-', '1', '5', '7', '1'});
    fixtures::write_file(dir.file("notes.txt"), fixtures::Bytes{'x'});
    struct Case {
        std::string path;
        std::string message;  // what the loader says, as the text run prints it
    };
    // The cases are a 1000-byte d64, a zub that does not exist, a .txt file the loader does not
    // recognize, and a g64 holding only its eight magic bytes. The last message is not fixed; it
    // is only checked to be non-empty and to appear in the text run's output.
    const std::vector<Case> cases = {
        {dir.file("short.d64"), "Bad d64 image size."},
        {dir.file("missing.zub"), "Couldn't open input file " + dir.file("missing.zub") + "!"},
        {dir.file("notes.txt"), "Unknown image type = " + dir.file("notes.txt") + "!"},
        {dir.file("magic.g64"), ""},
    };
    for (const Case& c : cases) {
        Runs runs = run_both({c.path});
        EXPECT_EQ(runs.text.status, 2) << c.path;
        // The JSON run must exit with the text run's status, 2 in every case, and must record the
        // same value as exit_status.
        EXPECT_EQ(runs.json_run.status, runs.text.status) << c.path;
        EXPECT_EQ(runs.document["mode"], "error");
        EXPECT_EQ(runs.document["exit_status"], 2);
        const std::string message = runs.document["error"];
        EXPECT_FALSE(message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message);
        }
        // The message is one the text run printed too.
        EXPECT_NE((runs.text.out + runs.text.err).find(message), std::string::npos) << message;
    }
}

TEST_F(JsonReport, HalfTracksAreListedOnlyWithTheHalftrackOption) {
    const std::string path = dir.file("half.zub");
    // The sample disk is written as a zub with half tracks; without -h the 18.5 entry is absent
    // from the document.
    fixtures::write_file(path, fixtures::disk_to_zub(
                                   fixtures::make_sample_disk(), [](int) { return 0; }, true));
    Runs whole = run_both({path});
    Runs half = run_both({"-h", path});
    ASSERT_EQ(half.json_run.status, 0) << half.json_run.err;
    EXPECT_EQ(find_track(whole.document["disk"]["tracks"], 18.5), nullptr);
    const json* entry = find_track(half.document["disk"]["tracks"], 18.5);
    ASSERT_NE(entry, nullptr);
    // halftrack holds the half-track number, twice the track number: 18.5 gives 37.
    EXPECT_EQ((*entry)["halftrack"], 37);
    EXPECT_TRUE((*entry)["sectors"].empty());
    EXPECT_EQ(half.document["settings"]["halftracks"], true);
    // Half tracks do not enter the totals, which stay those of the text report.
    EXPECT_EQ(half.document["disk"]["totals"]["empty_sectors"],
              number_in(half.text.out, R"((\d+) empty sectors detected\.)"));
}

TEST_F(JsonReport, ChecksumsAreNullWithoutADirectoryHeader) {
    fixtures::TestDisk disk = fixtures::make_sample_disk();
    // With 18/0 marked as having no header, no checksums can be computed, and the text run prints
    // no Full MD5 value.
    disk.error(18, 0) = ERR_NO_HEADER;
    const std::string path = dir.file("nodir.g64");
    fixtures::write_file(path, fixtures::disk_to_g64(disk));
    // Passing the same file as both disks gives compare mode with two identical disks, so a false
    // match can come only from the missing checksums.
    Runs runs = run_both({path, path});
    ASSERT_EQ(runs.json_run.status, 0);
    EXPECT_EQ(checksum_in(runs.text.out, "Full MD5"), "");
    for (const char* name : {"bam_dir_crc", "full_crc", "bam_dir_md5", "full_md5"}) {
        const json& pair = runs.document["comparison"]["checksums"][name];
        EXPECT_TRUE(pair["disk1"].is_null()) << name;
        EXPECT_TRUE(runs.document["disks"][1]["checksums"][name].is_null()) << name;
        // Checksums that could not be computed never match.
        EXPECT_EQ(pair["match"], false) << name;
    }
}

}  // namespace
