// The whole run of gcrprobe on the bundled sample image, checked by its key lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "formats_support.h"
#include "reports_support.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

TEST(SampleRun, ScanOfTheBundledSampleReportsItsDiskAndItsOneFault) {
    const std::string sample =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "samples" / "sample.zub")
            .string();
    fixtures::RunResult run = fixtures::run_program(GCRPROBE_PATH, {sample});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = lines_of(run.out);

    // 35 blocks of 8192 bytes behind the 256-byte header.
    EXPECT_TRUE(has_line(lines, "35 track image (filesize = 286976 bytes)"));
    EXPECT_TRUE(has_line(lines, "Successfully loaded ZUB file"));
    EXPECT_TRUE(has_line(lines, "1: " + sample));
    EXPECT_TRUE(has_line(lines, "disk id: SD"));
    EXPECT_TRUE(has_line(lines, "cosmetic disk id: SD"));

    // Every track one nominal revolution long in its standard zone; the one sector
    // with a wrong data checksum listed under its track.
    for (int track = 1; track <= 35; track++) {
        int zone = speed_map[track];
        std::string line = report_helpers::format(
            "Track %4.1f: %u(%d) ", static_cast<double>(track), NOMINAL_CAPACITY[zone], zone);
        EXPECT_TRUE(has_line(lines, line)) << line;
    }
    auto bad_track = std::find(lines.begin(), lines.end(), "Track 19.0: 7142(2) ");
    ASSERT_NE(bad_track, lines.end());
    ASSERT_NE(bad_track + 1, lines.end());
    EXPECT_EQ(*(bad_track + 1),
              report_helpers::format("[E%dS%d]", ERR_DATA_CHECKSUM, fixtures::SAMPLE_BAD_SECTOR));

    EXPECT_TRUE(has_line(lines, report_helpers::dash_line()));
    EXPECT_TRUE(has_line(lines, "1 disk errors detected."));
    EXPECT_TRUE(has_line(lines, "0 bad GCR bytes detected."));
    EXPECT_TRUE(has_line(lines, "0 fat tracks detected."));
    EXPECT_TRUE(has_line(lines, "0 tracks with non-standard density."));

    // The checksums cover the decoded data, which the wrong checksum does not change:
    // they are those of the disk's sectors in D64 order.
    const fixtures::TestDisk disk = fixtures::sample_disk();
    const fixtures::Bytes d64 = fixtures::to_d64(disk);
    fixtures::Bytes directory(disk.sector(18, 0).begin(), disk.sector(18, 0).end());
    directory.insert(directory.end(), disk.sector(18, 1).begin(), disk.sector(18, 1).end());
    EXPECT_TRUE(has_line(
        lines,
        report_helpers::format("BAM/DIR CRC:\t0x%X", report_helpers::reference_crc32(directory))));
    EXPECT_TRUE(has_line(lines, report_helpers::format("Full CRC:\t0x%X (683 blocks)",
                                                       report_helpers::reference_crc32(d64))));
    EXPECT_TRUE(has_line(lines, "BAM/DIR MD5:\t0x" + report_helpers::md5_hex(directory)));
    EXPECT_TRUE(has_line(lines, "Full MD5:\t0x" + report_helpers::md5_hex(d64) + " (683 blocks)"));
    EXPECT_EQ(run.out.find("MATCH"), std::string::npos);
}

}  // namespace
