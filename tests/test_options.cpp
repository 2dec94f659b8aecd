// The option parser: each row gives option words, the settings they must leave
// (as changes to the scanner's defaults) and the exact text printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "fixtures.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::PrintTo;

// The whole program state, so that a state after parsing compares with the expected one.
using Settings = ProgramState;
// A plain copy of the global program state; rows compare two such copies with EXPECT_EQ, so every
// field of ProgramState takes part in the check, not just the one a row names.
Settings snapshot() { return program_state; }

// Thrown by the installed usage handler so that a call to the usage text unwinds back into the
// test instead of ending the process, which the default handler does with status 1.
struct UsageCalled {};
void throwing_usage() { throw UsageCalled{}; }

// Hands the words to the parser in order; returns what was printed and whether the
// parser asked for the usage text (which stops the remaining words, as it ends the
// program).
std::string parse_words(const std::vector<std::string>& words, bool& usage_called) {
    // Cleared first so the flag reports only this call, whatever the caller passed in.
    usage_called = false;
    // The try sits inside the captured block, so whatever the parser printed before the usage call
    // is still returned; rows in the usage table depend on that, e.g. "-v" then "-q" returns the
    // verbose line.
    return fixtures::capture_stdout([&] {
        try {
            // Each word is parsed on its own call, in order; once one throws, the later words are
            // never seen.
            for (const std::string& word : words) parseargs(word.c_str());
        } catch (const UsageCalled&) {
            usage_called = true;
        }
    });
}

// Tracks 1..42 of a per-track table; entry 0 belongs to no track.
void for_tracks(uint8_t (&table)[TRACK_TABLE_SIZE], const std::function<void(uint8_t&)>& change) {
    // Starts at 1 and stops before TRACK_TABLE_SIZE, so entry 0 keeps its default value; the
    // reduction rows expect only the track entries to change.
    for (int track = 1; track < TRACK_TABLE_SIZE; track++) change(table[track]);
}

void set_all(uint8_t (&table)[TRACK_TABLE_SIZE], uint8_t value) {
    // Unlike for_tracks this also writes entry 0; the alignment rows expect every entry of
    // align_map, including entry 0, to hold the chosen value.
    std::fill(std::begin(table), std::end(table), value);
}

struct OptionCase {
    const char* label;
    std::vector<std::string> words;
    std::string printed;
    // Receives a copy of the defaults taken before parsing; a row whose option changes nothing
    // passes an empty lambda, so the whole state must come out equal to the defaults.
    std::function<void(Settings&)> change;  // applied to the defaults
};

// A table test over option words: the scanner's defaults before each row, and the usage
// text turned into an exception so that a row can see it was asked for.
template <class Case>
class OptionTableTest : public fixtures::ScannerStateTest,
                        public testing::WithParamInterface<Case> {
protected:
    // Base SetUp runs first so the defaults are restored before the throwing handler goes in; each
    // row then starts from the same state.
    void SetUp() override {
        fixtures::ScannerStateTest::SetUp();
        set_usage_handler(throwing_usage);
    }
    // The handler is cleared before the base TearDown, in the reverse order of SetUp, so later
    // tests see the default handler that exits.
    void TearDown() override {
        set_usage_handler(nullptr);
        fixtures::ScannerStateTest::TearDown();
    }
};

using OptionParsing = OptionTableTest<OptionCase>;

// Track options store halftrack numbers: "-S18" prints 18 but leaves start_track 36, and "-S-1"
// doubles to -2, whose low 8 bits give 254, printed back halved as 127.
TEST_P(OptionParsing, ChangesSettingsAndConfirms) {
    const OptionCase& c = GetParam();
    // Taken before parsing, since parseargs changes program_state in place.
    Settings expected = snapshot();
    c.change(expected);
    bool usage_called = false;
    std::string printed = parse_words(c.words, usage_called);
    EXPECT_FALSE(usage_called);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(snapshot(), expected);
}

const OptionCase OPTION_CASES[] = {
    {"Halftracks",
     {"-h"},
     "* Using halftracks\n",
     [](Settings& s) {
         // "-h" sets end_track to 83 whatever end was set before it, as the EndThenHalftracks row
         // shows; only an end given after "-h" survives.
         s.track_inc = 1;
         s.end_track = 83;
     }},
    {"StartTrack", {"-S18"}, "* Start track set to 18\n", [](Settings& s) { s.start_track = 36; }},
    {"StartNoDigits", {"-Sx"}, "* Start track set to 0\n", [](Settings& s) { s.start_track = 0; }},
    {"StartLeadingBlankAndSign",
     {"-S +5"},
     "* Start track set to 5\n",
     [](Settings& s) { s.start_track = 10; }},
    {"StartStopsAtNonDigit",
     {"-S12abc"},
     "* Start track set to 12\n",
     [](Settings& s) { s.start_track = 24; }},
    // -2 kept to its low 8 bits is 254.
    {"StartNegativeKeepsLowByte",
     {"-S-1"},
     "* Start track set to 127\n",
     [](Settings& s) { s.start_track = 254; }},
    {"EndTrack", {"-E35"}, "* End track set to 35\n", [](Settings& s) { s.end_track = 70; }},
    {"EndTrack42", {"-E42"}, "* End track set to 42\n", [](Settings& s) { s.end_track = 84; }},
    // 400 AND 255 = 144
    {"EndKeepsLowByte",
     {"-E200"},
     "* End track set to 72\n",
     [](Settings& s) { s.end_track = 144; }},
    {"EndThenHalftracks",
     {"-E35", "-h"},
     "* End track set to 35\n* Using halftracks\n",
     [](Settings& s) {
         // Here "-E35" gives 70 first, then "-h" replaces it with 83; with the order swapped (next
         // row) the end stays 70.
         s.end_track = 83;
         s.track_inc = 1;
     }},
    {"HalftracksThenEnd",
     {"-h", "-E35"},
     "* Using halftracks\n* End track set to 35\n",
     [](Settings& s) {
         // "-E35" after "-h" stores 35 times 2 = 70.
         s.end_track = 70;
         s.track_inc = 1;
     }},
    // Accepted, and changing nothing.
    {"ModeU", {"-u"}, "", [](Settings&) {}},
    {"ModeR", {"-R"}, "* Raw track dump write mode\n", [](Settings&) {}},
    {"AlignSector0",
     {"-a0"},
     "* Custom alignment: sector 0\n",
     [](Settings& s) { set_all(s.align_map, 2); }},
    {"AlignGap",
     {"-ag"},
     "* Custom alignment: gap\n",
     [](Settings& s) { set_all(s.align_map, 1); }},
    {"AlignBadGcr",
     {"-aw"},
     "* Custom alignment: longest bad GCR run\n",
     [](Settings& s) { set_all(s.align_map, 4); }},
    {"AlignSync",
     {"-as"},
     "* Custom alignment: longest sync\n",
     [](Settings& s) { set_all(s.align_map, 3); }},
    {"AlignAuto",
     {"-aa"},
     "* Custom alignment: autogap\n",
     [](Settings& s) { set_all(s.align_map, 6); }},
    {"AlignRaw",
     {"-an"},
     "* Custom alignment: raw (no alignment, use ZUB start)\n",
     [](Settings& s) { set_all(s.align_map, 8); }},
    {"AlignLooksAtOneCharacter",
     {"-a0zz"},
     "* Custom alignment: sector 0\n",
     [](Settings& s) { set_all(s.align_map, 2); }},
    {"AlignUnknown",
     {"-ax"},
     "* Custom alignment: Unknown alignment parameter\n",
     [](Settings&) {}},
    {"AlignMissing", {"-a"}, "* Custom alignment: Unknown alignment parameter\n", [](Settings&) {}},
    {"AlignUnknownKeepsEarlierChoice",
     {"-ag", "-aG"},
     "* Custom alignment: gap\n* Custom alignment: Unknown alignment parameter\n",
     [](Settings& s) { set_all(s.align_map, 1); }},
    {"ReduceSync", {"-r5"}, "* Reduce sync to 5 bytes\n", [](Settings& s) { s.reduce_sync = 5; }},
    {"ReduceSyncNegative",
     {"-r-2"},
     "* Reduce sync to -2 bytes\n",
     [](Settings& s) { s.reduce_sync = -2; }},
    {"ReduceSyncZero",
     {"-r0"},
     "* Disabled sync reduction\n",
     [](Settings& s) {
         // Bit 1 of each track entry of reduce_map stands for sync reduction here; "-r0" and a
         // bare "-r" both clear it and set reduce_sync to 0.
         s.reduce_sync = 0;
         for_tracks(s.reduce_map, [](uint8_t& e) { e &= ~1; });
     }},
    {"ReduceSyncMissing",
     {"-r"},
     "* Disabled sync reduction\n",
     [](Settings& s) {
         // A missing count is read as 0, so this row ends the same way as "-r0".
         s.reduce_sync = 0;
         for_tracks(s.reduce_map, [](uint8_t& e) { e &= ~1; });
     }},
    {"ReduceBadGcr",
     {"-0"},
     "* Reduce bad GCR enabled\n",
     [](Settings& s) { for_tracks(s.reduce_map, [](uint8_t& e) { e |= 4; }); }},
    {"ReduceGaps",
     {"-g"},
     "* Reduce gaps enabled\n",
     [](Settings& s) { for_tracks(s.reduce_map, [](uint8_t& e) { e |= 2; }); }},
    {"ReductionSwitchesCombine",
     {"-g", "-0", "-r"},
     "* Reduce gaps enabled\n* Reduce bad GCR enabled\n* Disabled sync reduction\n",
     [](Settings& s) {
         // Each track entry ends as exactly 6: gaps bit 2 and bad-GCR bit 4 set, sync bit 1
         // cleared, with no other bits left from the defaults.
         s.reduce_sync = 0;
         // Assigning 6 instead of clearing and setting bits only holds if default track entries
         // carry no bits other than 1, 2 and 4.
         for_tracks(s.reduce_map, [](uint8_t& e) { e = 2 | 4; });
     }},
    {"Device", {"-D8"}, "* Use Device 8\n", [](Settings& s) { s.drive = 8; }},
    {"DeviceKeepsLowByte",
     {"-D300"},
     "* Use Device 44\n",
     [](Settings& s) { s.drive = 300 & 255; }},
    {"GapMatch",
     {"-G12"},
     "* Gap match length set to 12\n",
     [](Settings& s) { s.gap_match_length = 12; }},
    {"GapMatchNegative",
     {"-G-3"},
     "* Gap match length set to -3\n",
     [](Settings& s) { s.gap_match_length = -3; }},
    {"GapMatchBeyondIntSaturates",
     {"-G99999999999"},
     "* Gap match length set to 2147483647\n",
     [](Settings& s) { s.gap_match_length = INT_MAX; }},
    {"BadGcrOff",
     {"-f"},
     "* Disabled bad GCR bit reproduction\n",
     [](Settings& s) { s.fix_gcr = 0; }},
    {"BadGcrLevel2",
     {"-f2"},
     "* Enabled level 2 bad GCR reproduction.\n",
     [](Settings& s) { s.fix_gcr = 2; }},
    {"BadGcrLevel0",
     {"-f0"},
     "* Enabled level 0 bad GCR reproduction.\n",
     [](Settings& s) { s.fix_gcr = 0; }},
    {"Verbose", {"-v"}, "* Verbose mode on\n", [](Settings& s) { s.verbose = 1; }},
    {"CapacityAdjust",
     {"-m"},
     "* Disabled automatic capacity adjustment\n",
     [](Settings& s) { s.auto_capacity_adjust = 0; }},
    {"CapacityMinIgnore",
     {"-c"},
     "* Minimum capacity ignore on\n",
     [](Settings& s) { s.cap_min_ignore = 1; }},
    {"Skew",
     {"-s100"},
     "* Skew set to 100us\n",
     [](Settings& s) {
         // Any "-s" word turns on align_disk, even when the value is rejected, as in SkewTooLarge
         // and SkewNegative.
         s.skew = 100;
         s.align_disk = 1;
     }},
    {"SkewZero", {"-s0"}, "* Skew set to 0us\n", [](Settings& s) { s.align_disk = 1; }},
    {"SkewUpperBound",
     {"-s200000"},
     "* Skew set to 200000us\n",
     [](Settings& s) {
         // 200000 is the largest skew kept; 300000 and -1 print the range line and leave skew at
         // its default, which the rows expect to be 0.
         s.skew = 200000;
         s.align_disk = 1;
     }},
    {"SkewTooLarge",
     {"-s300000"},
     "Skew must be between 1 and 200000us\n* Skew set to 0us\n",
     [](Settings& s) { s.align_disk = 1; }},
    {"SkewNegative",
     {"-s-1"},
     "Skew must be between 1 and 200000us\n* Skew set to 0us\n",
     [](Settings& s) { s.align_disk = 1; }},
    {"SkewWithIndexHole",
     {"-i", "-s100"},
     "* 1571 index hole sensor (use only for side 1)\n* Skew set to 100us\n",
     [](Settings& s) {
         // With "-i" given, align_disk keeps its default whether "-s" or "-t" comes before or
         // after it, so only ihs and skew change here.
         s.ihs = 1;
         s.skew = 100;
     }},
    {"SoftAlignment",
     {"-t"},
     "* Attempt soft track alignment\n",
     [](Settings& s) { s.align_disk = 1; }},
    {"IndexHoleThenSoft",
     {"-i", "-t"},
     "* 1571 index hole sensor (use only for side 1)\n* Attempt soft track alignment\n",
     [](Settings& s) { s.ihs = 1; }},
    {"SoftThenIndexHole",
     {"-t", "-i"},
     "* Attempt soft track alignment\n* 1571 index hole sensor (use only for side 1)\n",
     [](Settings& s) { s.ihs = 1; }},
    {"FillZero", {"-b0"}, "* Custom fillbyte: 0x00\n", [](Settings& s) { s.fillbyte = 0x00; }},
    {"Fill55",
     {"-bf", "-b5"},
     "* Custom fillbyte: 0xFF\n* Custom fillbyte: 0x55\n",
     [](Settings& s) { s.fillbyte = 0x55; }},
    {"FillFF", {"-bf"}, "* Custom fillbyte: 0xFF\n", [](Settings& s) { s.fillbyte = 0xFF; }},
    {"FillUnknownLeavesLineOpen",
     {"-bx", "-v"},
     "* Custom fillbyte: * Verbose mode on\n",
     [](Settings& s) { s.verbose = 1; }},
    {"RealRpm",
     {"-3"},
     "* Simulate 'real' 300RPM track capacity\n",
     [](Settings& s) { s.rpm_real = 1; }},
    {"WaitKey",
     {"-w"},
     "* Wait for a keypress upon errors or compare differences\n",
     [](Settings& s) { s.waitkey = 1; }},
    {"LetterOnlyCountsRestIgnored",
     {"-vxyz"},
     "* Verbose mode on\n",
     [](Settings& s) { s.verbose = 1; }},
};

// CaseName names each instance after the row's label.
INSTANTIATE_TEST_SUITE_P(Table, OptionParsing, testing::ValuesIn(OPTION_CASES),
                         fixtures::CaseName());

// Words that end in the usage text: unknown letters (letters are case-sensitive) and
// required arguments that are missing. What was printed before stays.
struct UsageCase {
    const char* label;
    std::vector<std::string> words;
    // Only the text printed before the usage call; settings are not compared, since parsing
    // stopped partway.
    std::string printed_before;
};

using OptionUsage = OptionTableTest<UsageCase>;

TEST_P(OptionUsage, CallsUsage) {
    const UsageCase& c = GetParam();
    bool usage_called = false;
    std::string printed = parse_words(c.words, usage_called);
    EXPECT_TRUE(usage_called);
    EXPECT_EQ(printed, c.printed_before);
}

// Letters are case-sensitive: "-H" and "-e35" are unknown even though "-h" and "-E35" are valid.
const UsageCase USAGE_CASES[] = {
    {"StartMissing", {"-S"}, ""},  {"EndMissing", {"-E"}, ""},
    {"DeviceMissing", {"-D"}, ""}, {"GapMatchMissing", {"-G"}, ""},
    {"SkewMissing", {"-s"}, ""},   {"UnknownLetter", {"-x"}, ""},
    {"LoneDash", {"-"}, ""},       {"UpperCaseH", {"-H"}, ""},
    {"LowerCaseE", {"-e35"}, ""},  {"AfterAnOption", {"-v", "-q"}, "* Verbose mode on\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, OptionUsage, testing::ValuesIn(USAGE_CASES), fixtures::CaseName());

// The option words that lead a command line: the index of the first name, or the usage
// text when no name follows (-1 below). Only the leading words are options.
struct LeadingCase {
    const char* label;
    // Index 0 of the argv built in the test holds the program's name, so first_name counts from 1:
    // after "-v" and "-S18", "disk.zub" is at 3.
    std::vector<const char*> words;  // the command line after the program's name
    int first_name;
    std::string printed;
};

using LeadingOptions = OptionTableTest<LeadingCase>;

TEST_P(LeadingOptions, EndAtTheFirstName) {
    const LeadingCase& c = GetParam();
    std::vector<const char*> argv = {"program"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    int first_name = -1;
    const std::string printed = fixtures::capture_stdout([&] {
        try {
            // When the usage handler throws, first_name keeps its -1, which the rows use for "no
            // name follows".
            first_name = parse_leading_options(static_cast<int>(argv.size()), argv.data());
        } catch (const UsageCalled&) {
        }
    });
    EXPECT_EQ(first_name, c.first_name);
    EXPECT_EQ(printed, c.printed);
}

// In DashWordAfterANameIsAName, "-h" after "a.zub" is never parsed, so only the verbose line is
// printed and first_name is 2.
const LeadingCase LEADING_CASES[] = {
    {"NameOnly", {"disk.zub"}, 1, ""},
    {"OptionsThenName",
     {"-v", "-S18", "disk.zub"},
     3,
     "* Verbose mode on\n* Start track set to 18\n"},
    {"DashWordAfterANameIsAName", {"-v", "a.zub", "-h"}, 2, "* Verbose mode on\n"},
    {"NothingAfterTheProgram", {}, -1, ""},
    {"OptionsWithoutAName", {"-v"}, -1, "* Verbose mode on\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, LeadingOptions, testing::ValuesIn(LEADING_CASES),
                         fixtures::CaseName());

// The installed handler is what a running program prints; the default ends with 1.
TEST(OptionUsageExit, UnknownOptionEndsWithStatusOne) {
    // A null handler restores the default; EXPECT_EXIT runs the call in a child process, so its
    // exit(1) does not end the test run.
    set_usage_handler(nullptr);
    EXPECT_EXIT(parseargs("-x"), testing::ExitedWithCode(1), "");
}

// Checks that parseargs leaves the word's characters as they were after parsing it.
TEST(OptionWord, IsNotChanged) {
    // This test does not use the scanner fixture, so it resets the defaults itself before and
    // after.
    set_defaults(Program::scanner);
    char word[] = "-S18";
    fixtures::capture_stdout([&] { parseargs(word); });
    EXPECT_STREQ(word, "-S18");
    set_defaults(Program::scanner);
}

// The range settings can be anything the parser accepts; the loops' bounds stay in
// the arrays.
TEST(OptionRange, LoopBoundsStayInsideTheArrays) {
    struct RangeCase {
        const char* start;
        const char* end;
        int first;
        int last;
    };
    // -S0 with -E200 stores end 144, which last_index cuts to 84. -S-1 gives start 254, beyond
    // every end, so the loop does not run. -E127 stores 254, also cut to 84.
    const RangeCase cases[] = {
        {"-S0", "-E200", 0, 84},    // end index 144 is cut to 84
        {"-S-1", "-E35", 254, 70},  // start index 254: the loop does not run
        {"-S18", "-E42", 36, 84},
        {"-S1", "-E127", 2, 84},  // 254 is cut to 84
    };
    // A usage call here would throw with no catch, failing this test rather than ending the whole
    // run.
    set_usage_handler(throwing_usage);
    for (const RangeCase& c : cases) {
        // Reset for each row, so one row's start does not carry into the next.
        set_defaults(Program::scanner);
        fixtures::capture_stdout([&] {
            parseargs(c.start);
            parseargs(c.end);
        });
        EXPECT_EQ(first_index(), c.first) << c.start;
        EXPECT_EQ(last_index(), c.last) << c.end;
        EXPECT_GE(first_index(), 0);
        EXPECT_LE(last_index(), LAST_HALFTRACK);
    }
    // Cleared and reset so tests that follow start from the default handler and settings.
    set_usage_handler(nullptr);
    set_defaults(Program::scanner);
}

}  // namespace
