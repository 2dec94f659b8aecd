// Damaged and odd inputs given to the built gcrprobe and gcrmend: every one ends with
// a clear line and a clean exit status (2 after a failed load, 0 where the image
// loads), never with a signal or a sanitizer report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "fixtures.h"
#include "formats_support.h"
#include "g64.h"
#include "raw_image.h"
#include "zu2.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

constexpr int EXIT_OK = 0;
constexpr int EXIT_LOAD_FAILED = 2;
// A status from 128 up means the program was ended by a signal.
constexpr int FIRST_SIGNAL_STATUS = 128;

// Far larger than any image, kept sparse on disk.
constexpr std::uintmax_t ABSURD_SIZE = 3ull << 30;

enum class Stream { out, err };

const Bytes& good_disk_d64() {
    static const Bytes bytes = fixtures::to_d64(fixtures::make_random_disk(35, 21));
    return bytes;
}

const Bytes& good_disk_zub() {
    static const Bytes bytes = fixtures::disk_to_zub(fixtures::make_random_disk(35, 22),
                                                     [](int track) { return 53 * track; });
    return bytes;
}

const Bytes& good_disk_g64() {
    static const Bytes bytes = fixtures::disk_to_g64(fixtures::make_random_disk(35, 23));
    return bytes;
}

Bytes with_text(Bytes bytes, std::size_t at, const char* text) {
    std::memcpy(bytes.data() + at, text, std::strlen(text));
    return bytes;
}

Bytes cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

void put_le16(Bytes& bytes, std::size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_le32(Bytes& bytes, std::size_t at, uint32_t value) {
    for (int b = 0; b < 4; b++) bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
}

uint32_t le32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Offset table entry of G64 track `track` (whole tracks sit at even entries).
std::size_t g64_entry(int track) { return G64_HEADER_SIZE + 4 * (2 * track - 2); }

Bytes g64_with_offset(int track, uint32_t offset) {
    Bytes bytes = good_disk_g64();
    put_le32(bytes, g64_entry(track), offset);
    return bytes;
}

// A G64 whose track 1 block has `length` in its length field.
Bytes g64_with_length(uint16_t length) {
    Bytes bytes = good_disk_g64();
    put_le16(bytes, le32(bytes, g64_entry(1)), length);
    return bytes;
}

Bytes g64_with_max_size(uint16_t size) {
    Bytes bytes = good_disk_g64();
    put_le16(bytes, G64_MAX_SIZE_OFFSET, size);
    return bytes;
}

// A ZU2 of 18 tracks whose track 18 holds only zeros in pass 0 at density 2, the block
// the disk ID is read from; its other passes hold the real track.
Bytes zu2_without_directory() {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 24);
    Bytes bytes = fixtures::disk_to_zu2(disk, [](int) { return 0; });
    bytes.resize(RAW_HEADER_SIZE + 18 * ZU2_TRACK_SIZE);
    // No pass of track 18 holds the directory header.
    long track18 = RAW_HEADER_SIZE + 17 * ZU2_TRACK_SIZE;
    std::memset(bytes.data() + track18, 0, ZU2_TRACK_SIZE);
    return bytes;
}

struct FileCase {
    const char* label;
    const char* file_name;
    std::function<Bytes()> bytes;
    int status;
    const char* line;  // expected exactly once
    Stream stream;
    std::uintmax_t grow_to = 0;  // sparse size to extend the file to, 0 = as built
};

const FileCase FILE_CASES[] = {
    // Empty files of every extension.
    {"empty_zub", "empty.zub", [] { return Bytes(); }, EXIT_LOAD_FAILED,
     "unable to read ZUB header\n", Stream::out},
    {"empty_zu2", "empty.zu2", [] { return Bytes(); }, EXIT_LOAD_FAILED,
     "unable to read ZUB header\n", Stream::out},
    {"empty_g64", "empty.g64", [] { return Bytes(); }, EXIT_LOAD_FAILED,
     "unable to read G64 header\n", Stream::out},
    {"empty_d64", "empty.d64", [] { return Bytes(); }, EXIT_LOAD_FAILED, "Bad d64 image size.\n",
     Stream::err},
    // Headers cut short.
    {"zub_header_cut", "cut.zub", [] { return cut(good_disk_zub(), RAW_HEADER_SIZE - 1); },
     EXIT_LOAD_FAILED, "unable to read ZUB header\n", Stream::out},
    {"zu2_header_cut", "cut.zu2", [] { return cut(good_disk_zub(), 100); }, EXIT_LOAD_FAILED,
     "unable to read ZUB header\n", Stream::out},
    {"g64_signature_only", "cut.g64", [] { return cut(good_disk_g64(), 8); }, EXIT_LOAD_FAILED,
     "unable to read G64 header\n", Stream::out},
    {"g64_tables_cut", "tables.g64", [] { return cut(good_disk_g64(), G64_FIRST_BLOCK - 1); },
     EXIT_LOAD_FAILED, "unable to read G64 header\n", Stream::out},
    // Blocks cut short load what the file holds.
    {"zub_block_cut", "block.zub",
     [] { return cut(good_disk_zub(), RAW_HEADER_SIZE + 18 * RAW_TRACK_SIZE + 4000); }, EXIT_OK,
     "Successfully loaded ZUB file\n", Stream::out},
    {"zub_header_only", "header.zub", [] { return cut(good_disk_zub(), RAW_HEADER_SIZE); }, EXIT_OK,
     "Successfully loaded ZUB file\n", Stream::out},
    {"g64_block_cut", "block.g64", [] { return cut(good_disk_g64(), 200000); }, EXIT_OK,
     "Successfully loaded G64 file\n", Stream::out},
    {"d64_sector_cut", "short.d64", [] { return cut(good_disk_d64(), 174847); }, EXIT_LOAD_FAILED,
     "Bad d64 image size.\n", Stream::err},
    // Wrong magic.
    {"zub_magic", "magic.zub", [] { return with_text(good_disk_zub(), 0, "TZUB-1541-RAX"); },
     EXIT_LOAD_FAILED, "input file magic.zub isn't an ZUB data file!\n", Stream::out},
    {"zu2_magic", "magic.zu2", [] { return with_text(good_disk_zub(), 0, "UZUB"); },
     EXIT_LOAD_FAILED, "input file magic.zu2 isn't an ZU2 data file!\n", Stream::out},
    {"g64_magic", "magic.g64", [] { return with_text(good_disk_g64(), 0, "GCR-1571"); },
     EXIT_LOAD_FAILED, "input file magic.g64 isn't an G64 data file!\n", Stream::out},
    {"d64_given_a_g64", "other.d64", [] { return good_disk_g64(); }, EXIT_LOAD_FAILED,
     "Bad d64 image size.\n", Stream::err},
    // Absurd sizes: a few gigabytes of zeros behind a valid start.
    {"zub_absurd", "huge.zub",
     [] { return cut(good_disk_zub(), RAW_HEADER_SIZE + RAW_TRACK_SIZE); }, EXIT_OK,
     "Image contains halftracks!\n", Stream::out, ABSURD_SIZE},
    {"g64_absurd", "huge.g64", [] { return good_disk_g64(); }, EXIT_OK,
     "Successfully loaded G64 file\n", Stream::out, ABSURD_SIZE},
    {"d64_absurd", "huge.d64", [] { return good_disk_d64(); }, EXIT_LOAD_FAILED,
     "Bad d64 image size.\n", Stream::err, ABSURD_SIZE},
    {"zu2_absurd", "huge.zu2", [] { return cut(good_disk_zub(), RAW_HEADER_SIZE); },
     EXIT_LOAD_FAILED, "Cannot find directory sector.\n", Stream::err, ABSURD_SIZE},
    // G64 tables that point anywhere: past the end, into the header, at another
    // track's block; absurd lengths and maximum sizes.
    {"g64_offset_past_end", "past.g64", [] { return g64_with_offset(1, 0xFFFFFFF0u); }, EXIT_OK,
     "Successfully loaded G64 file\n", Stream::out},
    {"g64_offset_into_header", "header.g64",
     [] { return g64_with_offset(18, G64_MAX_SIZE_OFFSET); }, EXIT_OK,
     "Successfully loaded G64 file\n", Stream::out},
    {"g64_offset_shared", "shared.g64",
     [] { return g64_with_offset(2, le32(good_disk_g64(), g64_entry(3))); }, EXIT_OK,
     "Successfully loaded G64 file\n", Stream::out},
    // Two bytes into its block, track 5's length field is read from its first sync
    // bytes (0xFF 0xFF).
    {"g64_offset_mid_block", "mid.g64",
     [] { return g64_with_offset(5, le32(good_disk_g64(), g64_entry(5)) + 2); }, EXIT_LOAD_FAILED,
     "input file mid.g64 has track 5.0 of 65535 bytes, more than its 7928-byte maximum!\n",
     Stream::err},
    {"g64_length_huge", "length.g64", [] { return g64_with_length(0xFFFF); }, EXIT_LOAD_FAILED,
     "input file length.g64 has track 1.0 of 65535 bytes, more than its 7928-byte maximum!\n",
     Stream::err},
    {"g64_length_past_slot", "slot.g64", [] { return g64_with_length(RAW_TRACK_SIZE + 1); },
     EXIT_LOAD_FAILED,
     "input file slot.g64 has track 1.0 of 8193 bytes, more than its 7928-byte maximum!\n",
     Stream::err},
    {"g64_max_size_huge", "max.g64", [] { return g64_with_max_size(0xFFFF); }, EXIT_LOAD_FAILED,
     "input file max.g64 has a maximum track size of 65535 bytes, more than 8192!\n", Stream::err},
    // Track 1 of a zone-3 track is 7692 bytes long.
    {"g64_max_size_zero", "zero.g64", [] { return g64_with_max_size(0); }, EXIT_LOAD_FAILED,
     "input file zero.g64 has track 1.0 of 7692 bytes, more than its 0-byte maximum!\n",
     Stream::err},
    {"g64_no_entries", "none.g64",
     [] {
         Bytes bytes = cut(good_disk_g64(), G64_HEADER_SIZE);
         bytes[G64_COUNT_OFFSET] = 0;
         return bytes;
     },
     EXIT_OK, "Successfully loaded G64 file\n", Stream::out},
    {"g64_count_past_tables", "count.g64",
     [] {
         Bytes bytes = cut(good_disk_g64(), G64_FIRST_BLOCK + 100);
         bytes[G64_COUNT_OFFSET] = 255;
         return bytes;
     },
     EXIT_LOAD_FAILED, "unable to read G64 header\n", Stream::out},
    // ZU2 images without the block that holds the disk ID.
    {"zu2_too_short_for_track_18", "short.zu2",
     [] { return cut(zu2_without_directory(), RAW_HEADER_SIZE + 17 * ZU2_TRACK_SIZE); },
     EXIT_LOAD_FAILED, "input file short.zu2 is too short to hold track 18!\n", Stream::err},
    {"zu2_no_directory_block", "nodir.zu2", zu2_without_directory, EXIT_LOAD_FAILED,
     "Cannot find directory sector.\n", Stream::err},
};

// gtest prints a case by its label, not as raw bytes.

struct Program {
    const char* name;
    const char* path;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }
const Program PROGRAMS[] = {{"gcrprobe", GCRPROBE_PATH}, {"gcrmend", GCRMEND_PATH}};

// Every row of `cases` run by each program.
template <class Case, std::size_t N>
auto with_each_program(const Case (&cases)[N]) {
    return ::testing::Combine(::testing::ValuesIn(cases), ::testing::ValuesIn(PROGRAMS));
}

// Names such an instance after its row's label and the program.
struct LabelAndProgram {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<std::tuple<Case, Program>>& info) const {
        return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).name;
    }
};

int count_of(const std::string& text, const std::string& line) {
    int count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos;
         at = text.find(line, at + line.size()))
        count++;
    return count;
}

// A clean end: no signal, and nothing from a sanitizer on standard error.
void expect_clean_end(const fixtures::RunResult& result) {
    EXPECT_LT(result.status, FIRST_SIGNAL_STATUS) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
}

class MalformedFile : public ::testing::TestWithParam<std::tuple<FileCase, Program>> {};

TEST_P(MalformedFile, EndsWithItsLineAndStatus) {
    const FileCase& c = std::get<0>(GetParam());
    const Program& program = std::get<1>(GetParam());
    fixtures::TempDir dir;
    fixtures::write_file(dir.file(c.file_name), c.bytes());
    if (c.grow_to != 0) std::filesystem::resize_file(dir.file(c.file_name), c.grow_to);

    // gcrmend's questions, if any, are answered by the end of input (yes).
    fixtures::RunResult result = fixtures::run_program(program.path, {c.file_name}, "", dir.path());
    expect_clean_end(result);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    const std::string& stream = c.stream == Stream::out ? result.out : result.err;
    EXPECT_EQ(count_of(stream, c.line), 1) << stream;
    const std::string repaired =
        dir.file(std::filesystem::path(c.file_name).stem().string() + "_repaired.g64");
    if (c.status == EXIT_LOAD_FAILED) {
        // A failed load is followed by nothing: no report, no checksums, no file.
        EXPECT_EQ(result.out.find("CRC"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("Writing G64"), std::string::npos) << result.out;
        EXPECT_FALSE(std::filesystem::exists(repaired));
    } else if (std::string(program.name) == "gcrmend") {
        EXPECT_TRUE(std::filesystem::exists(repaired));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MalformedFile, with_each_program(FILE_CASES), LabelAndProgram());

// Archives that unzip cannot open: the scanner says so and stops like a failed load.
TEST(MalformedArchive, GcrprobeReportsTheFailedUnpacking) {
    struct ArchiveCase {
        const char* file_name;
        Bytes bytes;
        const char* line;
    };
    const ArchiveCase cases[] = {
        {"empty.d64.zip", {}, "unzip could not unpack empty.d64 from empty.d64.zip"},
        {"text.g64.zip",
         {'n', 'o', ' ', 'z', 'i', 'p', '\n'},
         "unzip could not unpack text.g64 from text.g64.zip"},
    };
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.file_name);
        fixtures::TempDir dir;
        fixtures::write_file(dir.file(c.file_name), c.bytes);
        fixtures::RunResult result =
            fixtures::run_program(GCRPROBE_PATH, {c.file_name}, "", dir.path());
        expect_clean_end(result);
        EXPECT_EQ(result.status, EXIT_LOAD_FAILED) << result.out << result.err;
        EXPECT_EQ(count_of(result.err, c.line), 1) << result.err;
        EXPECT_EQ(result.out.find("CRC"), std::string::npos) << result.out;
        EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{c.file_name});
    }
}

// Option values outside every sensible range, on images that load.
struct OptionCase {
    const char* label;
    std::vector<std::string> options;
    const char* line;  // confirmation expected on standard output
};

const OptionCase OPTION_CASES[] = {
    {"start_past_last_track", {"-S200"}, "* Start track set to 72\n"},
    {"end_past_last_track", {"-E200"}, "* End track set to 72\n"},
    {"start_negative", {"-S-5"}, "* Start track set to 123\n"},
    {"end_negative", {"-E-1"}, "* End track set to 127\n"},
    {"start_after_end", {"-S30", "-E10"}, "* End track set to 10\n"},
    {"gap_match_negative", {"-G-5"}, "* Gap match length set to -5\n"},
    {"gap_match_huge", {"-G99999"}, "* Gap match length set to 99999\n"},
    {"skew_negative", {"-s-1"}, "Skew must be between 1 and 200000us\n* Skew set to 0us\n"},
    {"halftracks_then_range",
     {"-h", "-S200", "-E200"},
     "* Using halftracks\n* Start track set to 72\n"},
    {"range_then_halftracks",
     {"-S0", "-E200", "-h"},
     "* End track set to 72\n* Using halftracks\n"},
    {"halftracks_end_zero", {"-h", "-E0"}, "* End track set to 0\n"},
    {"bad_gcr_level_huge", {"-f99999"}, "* Enabled level 99999 bad GCR reproduction.\n"},
};

struct Image {
    const char* name;
    const Bytes& (*bytes)();
};
const Image IMAGES[] = {
    {"disk.zub", good_disk_zub}, {"disk.d64", good_disk_d64}, {"disk.g64", good_disk_g64}};

class OutOfRangeOption : public ::testing::TestWithParam<std::tuple<OptionCase, Program>> {};

TEST_P(OutOfRangeOption, IsConfirmedAndEndsCleanly) {
    const OptionCase& c = std::get<0>(GetParam());
    const Program& program = std::get<1>(GetParam());
    for (const Image& image : IMAGES) {
        SCOPED_TRACE(image.name);
        fixtures::TempDir dir;
        fixtures::write_file(dir.file(image.name), image.bytes());
        std::vector<std::string> args = c.options;
        args.push_back(image.name);

        fixtures::RunResult result = fixtures::run_program(program.path, args, "", dir.path());
        expect_clean_end(result);
        EXPECT_EQ(result.status, EXIT_OK) << result.out << result.err;
        EXPECT_EQ(count_of(result.out, c.line), 1) << result.out;
        if (std::string(program.name) == "gcrmend") {
            EXPECT_TRUE(std::filesystem::exists(dir.file("disk_repaired.g64")));
        } else {
            EXPECT_NE(result.out.find("\n1: " + std::string(image.name) + "\n"), std::string::npos)
                << result.out;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, OutOfRangeOption, with_each_program(OPTION_CASES),
                         LabelAndProgram());

}  // namespace
