// The interactive sector repair and the gcrmend program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "case_name.h"
#include "fixtures.h"
#include "gcr_code.h"
#include "io.h"
#include "reports_support.h"
#include "sector.h"
#include "sector_repair.h"
#include "settings.h"
#include "shared_corpus.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;
using fixtures::SectorData;

// The data group made illegal GCR: record bytes 40..43, data bytes 39..42.
constexpr int BAD_GROUP = 10;
constexpr int BAD_FIRST_DATA_BYTE = 4 * BAD_GROUP - 1;

// What a run prints for the first `count` sectors of a track where it finds no sync.
std::string no_sync_lines(int track, int count) {
    std::string out;
    for (int s = 0; s < count; s++)
        out += report_helpers::format("T%dS%d Sync not found - Cannot repair\n", track, s);
    return out;
}

// The 325 GCR bytes of a data block holding `data` with the given stored checksum.
Bytes data_block_gcr(const SectorData& data, uint8_t checksum) {
    uint8_t record[SECTOR_RECORD_SIZE] = {DATA_BLOCK_ID};
    std::memcpy(record + 1, data.data(), SECTOR_DATA_SIZE);
    record[DATA_CHECKSUM_BYTE] = checksum;
    Bytes gcr(DATA_GCR_BYTES);
    for (int g = 0; g < SECTOR_RECORD_SIZE / PLAIN_GROUP_BYTES; g++) {
        convert_4bytes_to_GCR(record + PLAIN_GROUP_BYTES * g, &gcr[GCR_GROUP_BYTES * g]);
    }
    return gcr;
}

void put(Bytes& track, int at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), track.begin() + at);
}

Bytes slice(const Bytes& bytes, int at, int count) {
    return Bytes(bytes.begin() + at, bytes.begin() + at + count);
}

// The header and data GCR of a good sector, as the encoder writes them.
Bytes good_header(const SectorData& data, int track, int sector, const uint8_t* id) {
    return slice(fixtures::encode_sector(data.data(), track, sector, id, ERR_OK), HEADER_GCR_OFFSET,
                 HEADER_GCR_BYTES);
}
Bytes good_data(const SectorData& data, int track, int sector, const uint8_t* id) {
    return slice(fixtures::encode_sector(data.data(), track, sector, id, ERR_OK), DATA_GCR_OFFSET,
                 DATA_GCR_BYTES);
}

// The two values of the header checksum question for a header whose stored checksum
// is the complement of the right one: the XOR of bytes 1 to 4, and byte 5.
std::string header_prompt(int track, int sector, const uint8_t* id) {
    uint8_t stored = static_cast<uint8_t>(~(sector ^ track ^ id[1] ^ id[0]));
    uint8_t bytes_1_to_4 = static_cast<uint8_t>(stored ^ sector ^ track ^ id[1]);
    return report_helpers::format("T%dS%d Bad Header Checksum $%.2x != $%.2x - Repair (Y/n)? ",
                                  track, sector, bytes_1_to_4, id[0]);
}

std::string data_prompt(int track, int sector, uint8_t computed, uint8_t stored) {
    return report_helpers::format("T%dS%d Bad Data Checksum $%.2x != $%.2x - Repair (Y/n)? ", track,
                                  sector, computed, stored);
}

// A 40-track disk holding every kind of fault the repair meets, as one revolution per
// track, with the answers of a scripted run, the output that run must print and the
// tracks it must leave behind.
//   T1: S0 wrong data checksum (Enter), S1 wrong header checksum ("N"), S2 both ("n",
//       then "yes please"), S3 illegal GCR with a right checksum, S4 illegal GCR with a
//       wrong checksum (Enter), S5 another disk ID, S6 no data block, S8 wrong data
//       checksum ("n" with no line end, then the input ends), S9 wrong header checksum
//       (end of input).
//   T2: S5's data block runs over the end of the track.
//   T3: more than 5376 bytes without a sync mark.
//   T4: length 0.
//   T35: S16 wrong header checksum (end of input). T36: S0 wrong data checksum, never
//   visited.
struct Scenario {
    fixtures::TestDisk disk;
    std::vector<Bytes> tracks;    // by track number 1..40; the revolution given
    std::vector<Bytes> expected;  // the revolution after the scripted run
    SectorData bad_gcr_data;      // T1S4's data as it reads after the repair
    std::string answers;
    std::string output;  // what repair() prints
};

Scenario make_scenario() {
    Scenario sc;
    sc.disk = fixtures::make_random_disk(40, 11);
    fixtures::TestDisk& d = sc.disk;
    const uint8_t* id = d.id;
    d.error(1, 0) = ERR_DATA_CHECKSUM;
    d.error(1, 1) = ERR_HEADER_CHECKSUM;
    d.error(1, 2) = ERR_HEADER_CHECKSUM;
    d.error(1, 5) = ERR_ID_MISMATCH;
    d.error(1, 6) = ERR_NO_DATA;
    d.error(1, 8) = ERR_DATA_CHECKSUM;
    d.error(1, 9) = ERR_HEADER_CHECKSUM;
    d.error(35, 16) = ERR_HEADER_CHECKSUM;
    d.error(36, 0) = ERR_DATA_CHECKSUM;
    // The four bytes lost to illegal GCR in T1S4 must change its checksum.
    SectorData& s4 = d.sector(1, 4);
    s4[BAD_FIRST_DATA_BYTE] = 0x12;
    s4[BAD_FIRST_DATA_BYTE + 1] = s4[BAD_FIRST_DATA_BYTE + 2] = s4[BAD_FIRST_DATA_BYTE + 3] = 0;

    sc.tracks.assign(41, Bytes());
    for (int t = 1; t <= 40; t++) sc.tracks[t] = fixtures::track_gcr(d, t);
    Bytes& t1 = sc.tracks[1];

    // T1S2: the header checksum is already wrong; make the data checksum wrong too.
    const SectorData& s2 = d.sector(1, 2);
    uint8_t s2_xor = fixtures::xor_of(s2.data(), SECTOR_DATA_SIZE);
    put(t1, 2 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET,
        data_block_gcr(s2, static_cast<uint8_t>(~s2_xor)));

    // T1S3 and T1S4: one data group of all-zero GCR, which decodes as four 0xFF bytes.
    SectorData as_read = d.sector(1, 3);
    std::fill_n(as_read.begin() + BAD_FIRST_DATA_BYTE, 4, 0xFF);
    put(t1, 3 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET,
        data_block_gcr(as_read, fixtures::xor_of(as_read.data(), SECTOR_DATA_SIZE)));
    std::fill_n(
        t1.begin() + 3 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + GCR_GROUP_BYTES * BAD_GROUP,
        GCR_GROUP_BYTES, 0x00);
    sc.bad_gcr_data = s4;
    std::fill_n(sc.bad_gcr_data.begin() + BAD_FIRST_DATA_BYTE, 4, 0xFF);
    std::fill_n(
        t1.begin() + 4 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + GCR_GROUP_BYTES * BAD_GROUP,
        GCR_GROUP_BYTES, 0x00);

    // T2 starts 100 bytes into S5's data block.
    sc.tracks[2] =
        fixtures::make_capture(sc.tracks[2], 5 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + 100,
                               static_cast<int>(sc.tracks[2].size()));
    // T3: sectors 2 to 17 become gap, 16 x 361 = 5776 bytes without a sync mark.
    std::fill(sc.tracks[3].begin() + 2 * ENCODED_SECTOR_SIZE,
              sc.tracks[3].begin() + 18 * ENCODED_SECTOR_SIZE, 0x55);
    sc.tracks[4].clear();

    sc.expected = sc.tracks;
    Bytes& e1 = sc.expected[1];
    put(e1, 0 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET, good_data(d.sector(1, 0), 1, 0, id));
    put(e1, 1 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET, good_header(d.sector(1, 1), 1, 1, id));
    put(e1, 2 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET, good_data(s2, 1, 2, id));
    put(e1, 4 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET, good_data(sc.bad_gcr_data, 1, 4, id));
    put(e1, 9 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET, good_header(d.sector(1, 9), 1, 9, id));
    put(sc.expected[35], 16 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET,
        good_header(d.sector(35, 16), 35, 16, id));

    sc.answers = std::string("\n") + "N\n" + "n\n" + "yes please\n" + "\n" + "n";

    auto xor_data = [&](int t, int s) {
        return fixtures::xor_of(d.sector(t, s).data(), SECTOR_DATA_SIZE);
    };
    std::string& out = sc.output;
    out = "\nScanning for errors...\n";
    out += data_prompt(1, 0, xor_data(1, 0), static_cast<uint8_t>(~xor_data(1, 0))) + "Repaired\n";
    out += header_prompt(1, 1, id) + "Repaired\n";
    out += header_prompt(1, 2, id) + "Not repaired\n";
    out += data_prompt(1, 2, s2_xor, static_cast<uint8_t>(~s2_xor)) + "Repaired\n";
    out += "T1S3 Illegal GCR - Cannot repair\n";
    out += data_prompt(1, 4, fixtures::xor_of(sc.bad_gcr_data.data(), 256), xor_data(1, 4)) +
           "Repaired\n";
    out += "T1S5 Disk ID Mismatch - Cannot repair\n";
    out += "T1S6 Data block not found - Cannot repair\n";
    out +=
        data_prompt(1, 8, xor_data(1, 8), static_cast<uint8_t>(~xor_data(1, 8))) + "Not repaired\n";
    out += header_prompt(1, 9, id) + "Repaired\n";
    out += "T2S5 Data block not found - Cannot repair\n";
    out += no_sync_lines(3, 21);
    out += no_sync_lines(4, 21);
    out += header_prompt(35, 16, id) + "Repaired\n";
    return sc;
}

void load_tracks(DiskImage& image, const std::vector<Bytes>& tracks) {
    for (size_t t = 1; t < tracks.size(); t++) {
        int h = 2 * static_cast<int>(t);
        std::memset(image.slot(h), 0, RAW_TRACK_SIZE);
        std::copy(tracks[t].begin(), tracks[t].end(), image.slot(h));
        image.track_length[h] = static_cast<int>(tracks[t].size());
        image.track_density[h] = speed_map[t];
    }
}

Bytes track_of(const DiskImage& image, int h) {
    return Bytes(image.slot(h), image.slot(h) + image.track_length[h]);
}

// The whole repair run over `image` with `answers` on standard input; returns what it
// printed.
std::string repair_with_answers(DiskImage& image, const std::string& answers) {
    report_helpers::StdinFeed input(answers);
    return fixtures::capture_stdout([&] { repair(image); });
}

class SectorRepair : public fixtures::RepairStateTest {};

// --- repair(): a whole scripted run ---------------------------------------------------

TEST_F(SectorRepair, ScriptedRunAsksAndReportsInSectorOrder) {
    Scenario sc = make_scenario();
    DiskImage image;
    load_tracks(image, sc.tracks);
    report_helpers::StdinFeed input(sc.answers);
    std::string out = fixtures::capture_stdout([&] { EXPECT_EQ(repair(image), 0); });
    EXPECT_EQ(out, sc.output);
}

TEST_F(SectorRepair, ScriptedRunRewritesOnlyTheAcceptedBlocks) {
    Scenario sc = make_scenario();
    DiskImage image;
    load_tracks(image, sc.tracks);
    std::vector<uint8_t> untouched_halftracks(image.slot(3), image.slot(4));
    repair_with_answers(image, sc.answers);

    for (int t = 1; t <= 40; t++) {
        EXPECT_EQ(track_of(image, 2 * t), sc.expected[t]) << "track " << t;
        EXPECT_EQ(image.track_length[2 * t], static_cast<int>(sc.tracks[t].size()));
    }
    EXPECT_EQ(std::vector<uint8_t>(image.slot(3), image.slot(4)), untouched_halftracks);
}

// What the scanner's decoder finds after the run: repaired sectors are good with their
// data (the bytes of illegal GCR as 0xFF), declined and unrepairable ones as before.
TEST_F(SectorRepair, RepairedSectorsDecodeAsGood) {
    Scenario sc = make_scenario();
    DiskImage image;
    load_tracks(image, sc.tracks);
    repair_with_answers(image, sc.answers);

    struct Case {
        int track, sector;
        uint8_t code;
        const SectorData* data;
    };
    const fixtures::TestDisk& d = sc.disk;
    const Case cases[] = {
        {1, 0, ERR_OK, &d.sector(1, 0)},
        {1, 1, ERR_OK, &d.sector(1, 1)},
        {1, 2, ERR_HEADER_CHECKSUM, &d.sector(1, 2)},  // header declined, data repaired
        {1, 3, ERR_BAD_GCR, nullptr},
        {1, 4, ERR_OK, &sc.bad_gcr_data},
        {1, 5, ERR_ID_MISMATCH, &d.sector(1, 5)},
        {1, 6, ERR_NO_DATA, nullptr},
        {1, 7, ERR_OK, &d.sector(1, 7)},  // behind the missing data block
        {1, 8, ERR_DATA_CHECKSUM, &d.sector(1, 8)},
        {1, 9, ERR_OK, &d.sector(1, 9)},
        {2, 5, ERR_OK, &d.sector(2, 5)},  // the decoder's doubled data joins it
        {35, 16, ERR_OK, &d.sector(35, 16)},
        {36, 0, ERR_DATA_CHECKSUM, &d.sector(36, 0)},
    };
    for (const Case& c : cases) {
        const uint8_t* slot = image.slot(2 * c.track);
        uint8_t record[SECTOR_RECORD_SIZE];
        EXPECT_EQ(convert_GCR_sector(slot, slot + image.track_length[2 * c.track], record, c.track,
                                     c.sector, d.id),
                  c.code)
            << "T" << c.track << "S" << c.sector;
        if (c.data != nullptr) {
            EXPECT_EQ(0, std::memcmp(record + 1, c.data->data(), SECTOR_DATA_SIZE))
                << "T" << c.track << "S" << c.sector;
        }
    }
}

TEST_F(SectorRepair, SecondRunFindsNothingLeftButTheDeclined) {
    Scenario sc = make_scenario();
    DiskImage image;
    load_tracks(image, sc.tracks);
    repair_with_answers(image, sc.answers);
    std::string out = repair_with_answers(image, "n\nn\n");
    const uint8_t* id = sc.disk.id;
    uint8_t x8 = fixtures::xor_of(sc.disk.sector(1, 8).data(), SECTOR_DATA_SIZE);
    std::string expected = "\nScanning for errors...\n";
    expected += header_prompt(1, 2, id) + "Not repaired\n";
    expected += "T1S3 Illegal GCR - Cannot repair\n";
    expected += "T1S5 Disk ID Mismatch - Cannot repair\n";
    expected += "T1S6 Data block not found - Cannot repair\n";
    expected += data_prompt(1, 8, x8, static_cast<uint8_t>(~x8)) + "Not repaired\n";
    expected += "T2S5 Data block not found - Cannot repair\n";
    expected += no_sync_lines(3, 21);
    expected += no_sync_lines(4, 21);
    EXPECT_EQ(out, expected);
}

TEST_F(SectorRepair, UnreadableDirectoryTrackRepairsNothing) {
    Scenario sc = make_scenario();
    sc.tracks[18] = Bytes(7142, 0x55);
    DiskImage image;
    load_tracks(image, sc.tracks);
    auto before = image.track_buffer;
    report_helpers::StdinFeed input("\n\n\n");
    std::string out;
    const std::string err = fixtures::capture_stderr(
        [&] { out = fixtures::capture_stdout([&] { EXPECT_EQ(repair(image), 0); }); });
    EXPECT_EQ(err, "Cannot find directory sector.\n");
    EXPECT_EQ(out, "\nScanning for errors...\n");
    EXPECT_TRUE(image.track_buffer == before);
    EXPECT_EQ(input.remaining(), "\n\n\n");
}

// A length outside 0..8192 is taken as 0 or as the whole slot: a track of 7692 bytes
// given as 100000 is searched over its own slot only (whose last 500 bytes are zero) and
// not over the zero slots behind it, which would make every sector a sync error.
TEST_F(SectorRepair, LengthIsKeptInsideTheSlot) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 15);
    DiskImage image;
    fixtures::load_revolutions(image, d);
    image.track_length[2] = 100000;
    image.track_length[4] = -5;
    std::string out = repair_with_answers(image, "");
    std::string expected = "\nScanning for errors...\n";
    expected += no_sync_lines(2, 21);
    EXPECT_EQ(out, expected);
}

// --- which halftracks are visited ------------------------------------------------------

// A disk with a wrong data checksum in sector 0 of every track 1 to 40, and the same
// faulty track 1 in halftrack slot 3.
DiskImage disk_with_a_fault_on_every_track(fixtures::TestDisk& d) {
    d = fixtures::make_random_disk(40, 5);
    for (int t = 1; t <= 40; t++) d.error(t, 0) = ERR_DATA_CHECKSUM;
    DiskImage image;
    fixtures::load_revolutions(image, d);
    std::memcpy(image.slot(3), image.slot(2), RAW_TRACK_SIZE);
    image.track_length[3] = image.track_length[2];
    return image;
}

// Track numbers (h / 2) of the data checksum questions asked, in order.
std::vector<int> tracks_asked(const std::string& out) {
    std::vector<int> tracks;
    std::regex question("T(\\d+)S0 Bad Data Checksum");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), question);
         it != std::sregex_iterator(); ++it) {
        tracks.push_back(std::stoi((*it)[1]));
    }
    return tracks;
}

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int t = first; t <= last; t++) v.push_back(t);
    return v;
}

std::vector<int> concat(std::vector<int> front, const std::vector<int>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

struct RangeCase {
    const char* name;
    int start, end, inc;
    std::vector<int> asked;
};

class VisitedRange : public SectorRepair, public testing::WithParamInterface<RangeCase> {};

TEST_P(VisitedRange, AsksForTheTracksInRangeUpTo35) {
    const RangeCase& c = GetParam();
    fixtures::TestDisk d;
    DiskImage image = disk_with_a_fault_on_every_track(d);
    start_track = c.start;
    end_track = c.end;
    track_inc = c.inc;
    std::string decline_all;
    for (int i = 0; i < 100; i++) decline_all += "n\n";
    std::string out = repair_with_answers(image, decline_all);
    EXPECT_EQ(tracks_asked(out), c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, VisitedRange,
    // end_track never shortens the visit: tracks up to 35 are always looked at.
    testing::Values(RangeCase{"Defaults", 2, 84, 2, range(1, 35)},
                    RangeCase{"StartAndEnd", 20, 30, 2, range(10, 35)},
                    RangeCase{"EndPastTheArrays", 66, 400, 2, range(33, 35)},
                    RangeCase{"NegativeStart", -6, 6, 2, range(1, 35)},
                    // Index 3 (track 1.5) holds a copy of track 1 and is searched for it;
                    // the other halftrack slots are empty.
                    RangeCase{"Halftracks", 2, 5, 1, concat({1, 1}, range(2, 35))},
                    RangeCase{"ZeroStep", 66, 84, 0, range(33, 35)}),
    fixtures::CaseName());

// A 30-track image lowers end_track to 60; tracks 31 to 35 are visited all the same and
// every one of their 17 sectors is reported as having no sync.
TEST_F(SectorRepair, TracksPastTheImageAreReportedAsWithoutSync) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 21);
    DiskImage image;
    fixtures::load_revolutions(image, d);
    for (int t = 31; t <= 35; t++) {
        std::memset(image.slot(2 * t), 0, RAW_TRACK_SIZE);
        image.track_length[2 * t] = 0;
    }
    end_track = 60;
    std::string out = repair_with_answers(image, "");
    std::string expected = "\nScanning for errors...\n";
    for (int t = 31; t <= 35; t++) expected += no_sync_lines(t, 17);
    EXPECT_EQ(out, expected);
}

// --- answers ------------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    std::string input;
    bool repaired;
};

class Answer : public SectorRepair, public testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, OnlyLowerCaseNDeclines) {
    const AnswerCase& c = GetParam();
    fixtures::TestDisk d = fixtures::make_random_disk(35, 3);
    d.error(1, 0) = ERR_DATA_CHECKSUM;
    Bytes track = fixtures::track_gcr(d, 1);
    Bytes before = track;
    report_helpers::StdinFeed input(c.input);
    uint8_t result = ERR_OK;
    std::string out = fixtures::capture_stdout(
        [&] { result = repair_GCR_sector(track.data(), track.data() + track.size(), 1, 0, d.id); });
    EXPECT_EQ(result, ERR_DATA_CHECKSUM);
    uint8_t x = fixtures::xor_of(d.sector(1, 0).data(), SECTOR_DATA_SIZE);
    EXPECT_EQ(out, data_prompt(1, 0, x, static_cast<uint8_t>(~x)) +
                       (c.repaired ? "Repaired\n" : "Not repaired\n"));
    if (c.repaired) put(before, DATA_GCR_OFFSET, good_data(d.sector(1, 0), 1, 0, d.id));
    EXPECT_EQ(track, before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Answer,
    testing::Values(AnswerCase{"Enter", "\n", true}, AnswerCase{"LowerY", "y\n", true},
                    AnswerCase{"UpperY", "Y\n", true}, AnswerCase{"UpperN", "N\n", true},
                    AnswerCase{"Other", "x\n", true}, AnswerCase{"EndOfInput", "", true},
                    AnswerCase{"LowerN", "n\n", false}, AnswerCase{"No", "no\n", false},
                    AnswerCase{"NWithoutLineEnd", "n", false},
                    AnswerCase{"NWithCarriageReturn", "n\r\n", false},
                    AnswerCase{"BlankThenN", " n\n", true}),
    fixtures::CaseName());

// Each question reads one line: "n", "", "y" answer no, yes, yes, and the rest of the
// input stays for whoever reads next.
TEST_F(SectorRepair, EachQuestionReadsOneLine) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 4);
    for (int s : {0, 1, 2}) d.error(1, s) = ERR_DATA_CHECKSUM;
    Bytes track = fixtures::track_gcr(d, 1);
    report_helpers::StdinFeed input("n\n\ny\nrest\n");
    std::string out = fixtures::capture_stdout([&] {
        for (int s : {0, 1, 2})
            repair_GCR_sector(track.data(), track.data() + track.size(), 1, s, d.id);
    });
    std::regex outcome("\\? (Repaired|Not repaired)\n");
    std::vector<std::string> outcomes;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), outcome);
         it != std::sregex_iterator(); ++it) {
        outcomes.push_back((*it)[1]);
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"Not repaired", "Repaired", "Repaired"}));
    EXPECT_EQ(input.remaining(), "rest\n");
}

// An answer line longer than MAX_ANSWER_CHARACTERS is read only that far: its first
// character answers and what lies behind the limit is left for the next question.
TEST_F(SectorRepair, AnAnswerReadsAtMostTheLimit) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 4);
    d.error(1, 0) = ERR_DATA_CHECKSUM;
    Bytes track = fixtures::track_gcr(d, 1);
    std::string long_line = "n" + std::string(3 * MAX_ANSWER_CHARACTERS, 'x') + "\n";
    report_helpers::StdinFeed input(long_line);
    std::string out = fixtures::capture_stdout(
        [&] { repair_GCR_sector(track.data(), track.data() + track.size(), 1, 0, d.id); });
    EXPECT_NE(out.find("Not repaired\n"), std::string::npos) << out;
    EXPECT_EQ(input.remaining(), long_line.substr(MAX_ANSWER_CHARACTERS));
}

// Standard input that never ends a line: every question reads a bounded number of
// characters, answers yes (the first character is not "n") and the run ends.
TEST_F(SectorRepair, InputWithoutLineEndsEndsTheRun) {
    Scenario sc = make_scenario();
    DiskImage image;
    load_tracks(image, sc.tracks);
    ASSERT_NE(freopen("/dev/zero", "r", stdin), nullptr);
    std::string out = fixtures::capture_stdout([&] { repair(image); });
    freopen("/dev/null", "r", stdin);
    EXPECT_NE(out.find(header_prompt(35, 16, sc.disk.id) + "Repaired\n"), std::string::npos);
    EXPECT_EQ(out.find("Not repaired"), std::string::npos);
}

// --- one sector: result codes ------------------------------------------------------------

struct SectorCase {
    const char* name;
    std::function<Bytes(const fixtures::TestDisk&)> track;  // a revolution of track 1
    int sector;
    uint8_t code;
    int questions;
};

uint8_t run_sector(Bytes& track, int sector, const uint8_t* id, std::string& out) {
    uint8_t result = 0;
    out = fixtures::capture_stdout([&] {
        result = repair_GCR_sector(track.data(), track.data() + track.size(), 1, sector, id);
    });
    return result;
}

int count_questions(const std::string& out) {
    int n = 0;
    for (size_t at = out.find("(Y/n)? "); at != std::string::npos; at = out.find("(Y/n)? ", at + 1))
        n++;
    return n;
}

Bytes track_with(const fixtures::TestDisk& base, int sector, uint8_t error) {
    fixtures::TestDisk d = base;
    d.error(1, sector) = error;
    return fixtures::track_gcr(d, 1);
}

// A row whose track is the encoder's with `fault` written at `sector`, which must be
// the result.
SectorCase encoded_fault(const char* name, int sector, uint8_t fault, int questions) {
    return {name, [=](const fixtures::TestDisk& d) { return track_with(d, sector, fault); }, sector,
            fault, questions};
}

class SectorResult : public SectorRepair, public testing::WithParamInterface<SectorCase> {};

TEST_P(SectorResult, ReturnsWhatWasFound) {
    const SectorCase& c = GetParam();
    fixtures::TestDisk d = fixtures::make_random_disk(35, 9);
    Bytes track = c.track(d);
    report_helpers::StdinFeed input("");  // every question answered yes
    std::string out;
    EXPECT_EQ(run_sector(track, c.sector, d.id, out), c.code);
    EXPECT_EQ(count_questions(out), c.questions) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SectorResult,
    testing::Values(
        SectorCase{"Good", [](const fixtures::TestDisk& d) { return fixtures::track_gcr(d, 1); }, 3,
                   ERR_OK, 0},
        encoded_fault("DataChecksum", 3, ERR_DATA_CHECKSUM, 1),
        encoded_fault("HeaderChecksum", 3, ERR_HEADER_CHECKSUM, 1),
        encoded_fault("IdMismatch", 3, ERR_ID_MISMATCH, 0),
        encoded_fault("NoHeader", 3, ERR_NO_HEADER, 0),
        encoded_fault("NoDataInTheMiddle", 3, ERR_NO_DATA, 0),
        // The last sector's data block is missing and nothing follows before the end.
        encoded_fault("NoDataAtTheEnd", 20, ERR_NO_DATA, 0),
        // A header checksum question, then the missing data block overrides it.
        SectorCase{"HeaderChecksumAndNoData",
                   [](const fixtures::TestDisk& d) {
                       Bytes t = track_with(d, 3, ERR_NO_DATA);
                       Bytes bad = track_with(d, 3, ERR_HEADER_CHECKSUM);
                       put(t, 3 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET,
                           slice(bad, 3 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET,
                                 HEADER_GCR_BYTES));
                       return t;
                   },
                   3, ERR_NO_DATA, 1},
        // Block ID 0x09 where the header's 0x08 should be; track and sector still match.
        SectorCase{"WrongHeaderBlockId",
                   [](const fixtures::TestDisk& d) {
                       Bytes t = fixtures::track_gcr(d, 1);
                       uint8_t header[8] = {0x09, 0, 3, 1, d.id[1], d.id[0], 0x0F, 0x0F};
                       header[1] =
                           static_cast<uint8_t>(header[2] ^ header[3] ^ header[4] ^ header[5]);
                       convert_4bytes_to_GCR(header,
                                             &t[3 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET]);
                       return t;
                   },
                   3, ERR_NO_HEADER, 0},
        SectorCase{"AllGap", [](const fixtures::TestDisk&) { return Bytes(7692, 0x55); }, 0,
                   ERR_NO_SYNC, 0},
        SectorCase{"AllSync", [](const fixtures::TestDisk&) { return Bytes(7692, 0xFF); }, 0,
                   ERR_NO_SYNC, 0},
        SectorCase{"LongStretchWithoutSync",
                   [](const fixtures::TestDisk& d) {
                       Bytes t = fixtures::track_gcr(d, 1);
                       std::fill(t.begin() + 5 * ENCODED_SECTOR_SIZE,
                                 t.begin() + 20 * ENCODED_SECTOR_SIZE, 0x55);
                       return t;
                   },
                   3, ERR_NO_SYNC, 0},
        // The header sits in the last ten bytes: it would need the track's start.
        SectorCase{"HeaderAtTheVeryEnd",
                   [](const fixtures::TestDisk& d) {
                       Bytes t = fixtures::track_gcr(d, 1);
                       return fixtures::make_capture(
                           t, 3 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET + 8,
                           static_cast<int>(t.size()));
                   },
                   3, ERR_NO_HEADER, 0}),
    fixtures::CaseName());

// --- one sector, two faults: the first in precedence wins ------------------------------

// How sector 3 of track 1 is spoiled: its header GCR and its data block GCR each come
// from the encoder's sector with the given fault, then `extra` is applied to the track.
struct TwoFaultCase {
    const char* name;
    uint8_t header_fault;
    uint8_t data_fault;
    std::function<void(Bytes&, const uint8_t* id)> extra;
    uint8_t scan_result;    // the decoder's
    uint8_t repair_result;  // the repair's
};

constexpr int SPOILED = 3;
constexpr int SPOILED_HEADER = SPOILED * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET;
constexpr int SPOILED_DATA = SPOILED * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET;

// Header block ID 0x09 in place of 0x08, its checksum right or complemented.
void wrong_header_block_id(Bytes& t, const uint8_t* id, bool right_checksum) {
    uint8_t header[8] = {0x09, 0, SPOILED, 1, id[1], id[0], 0x0F, 0x0F};
    header[1] = static_cast<uint8_t>(header[2] ^ header[3] ^ header[4] ^ header[5]);
    if (!right_checksum) header[1] = static_cast<uint8_t>(~header[1]);
    convert_4bytes_to_GCR(header, &t[SPOILED_HEADER]);
}

// The last header GCR byte holds only the low code of header byte 7, the padding that
// no check reads: clearing it is bad GCR and nothing else.
void bad_header_gcr(Bytes& t, const uint8_t*) { t[SPOILED_HEADER + HEADER_GCR_BYTES - 1] = 0x00; }

// A group of the data block cleared: illegal GCR, whose bytes read as 0xFF.
void bad_data_gcr(Bytes& t, const uint8_t*) {
    std::fill_n(t.begin() + SPOILED_DATA + 5 * BAD_GROUP, 5, 0x00);
}

class TwoFaults : public SectorRepair, public testing::WithParamInterface<TwoFaultCase> {};

TEST_P(TwoFaults, TheFirstInPrecedenceWinsInTheScanAndTheRepair) {
    const TwoFaultCase& c = GetParam();
    fixtures::TestDisk d = fixtures::make_random_disk(35, 12);
    Bytes track = fixtures::track_gcr(d, 1);
    const Bytes header_from = track_with(d, SPOILED, c.header_fault);
    const Bytes data_from = track_with(d, SPOILED, c.data_fault);
    put(track, SPOILED_HEADER, slice(header_from, SPOILED_HEADER, HEADER_GCR_BYTES));
    // Sector 3 without a data block: gap where it was, so the next block behind the
    // header is sector 4's header.
    put(track, SPOILED_DATA - SECTOR_SYNC_BYTES,
        slice(data_from, SPOILED_DATA - SECTOR_SYNC_BYTES, SECTOR_SYNC_BYTES + DATA_GCR_BYTES));
    if (c.extra) c.extra(track, d.id);

    uint8_t record[SECTOR_RECORD_SIZE];
    EXPECT_EQ(
        convert_GCR_sector(track.data(), track.data() + track.size(), record, 1, SPOILED, d.id),
        c.scan_result);
    report_helpers::StdinFeed input("n\nn\n");  // every question declined: nothing is rewritten
    Bytes repaired = track;
    std::string out;
    EXPECT_EQ(run_sector(repaired, SPOILED, d.id, out), c.repair_result) << out;
    EXPECT_EQ(repaired, track);
}

INSTANTIATE_TEST_SUITE_P(
    Precedence, TwoFaults,
    testing::Values(
        TwoFaultCase{"HeaderBlockIdOverHeaderChecksum", ERR_OK, ERR_OK,
                     [](Bytes& t, const uint8_t* id) { wrong_header_block_id(t, id, false); },
                     ERR_NO_HEADER, ERR_NO_HEADER},
        TwoFaultCase{"HeaderBlockIdOverDataChecksum", ERR_OK, ERR_DATA_CHECKSUM,
                     [](Bytes& t, const uint8_t* id) { wrong_header_block_id(t, id, true); },
                     ERR_NO_HEADER, ERR_NO_HEADER},
        TwoFaultCase{"HeaderChecksumOverHeaderGcr", ERR_HEADER_CHECKSUM, ERR_OK, bad_header_gcr,
                     ERR_HEADER_CHECKSUM, ERR_HEADER_CHECKSUM},
        TwoFaultCase{"HeaderChecksumOverDataChecksum", ERR_HEADER_CHECKSUM, ERR_DATA_CHECKSUM,
                     nullptr, ERR_HEADER_CHECKSUM, ERR_HEADER_CHECKSUM},
        TwoFaultCase{"HeaderGcrOverIdMismatch", ERR_ID_MISMATCH, ERR_OK, bad_header_gcr,
                     ERR_BAD_GCR, ERR_BAD_GCR},
        TwoFaultCase{"HeaderGcrOverDataChecksum", ERR_OK, ERR_DATA_CHECKSUM, bad_header_gcr,
                     ERR_BAD_GCR, ERR_BAD_GCR},
        TwoFaultCase{"IdMismatchOverDataChecksum", ERR_ID_MISMATCH, ERR_DATA_CHECKSUM, nullptr,
                     ERR_ID_MISMATCH, ERR_ID_MISMATCH},
        TwoFaultCase{"IdMismatchOverDataGcr", ERR_ID_MISMATCH, ERR_BAD_GCR, nullptr,
                     ERR_ID_MISMATCH, ERR_ID_MISMATCH},
        TwoFaultCase{"DataChecksumOverDataGcr", ERR_OK, ERR_DATA_CHECKSUM, bad_data_gcr,
                     ERR_DATA_CHECKSUM, ERR_DATA_CHECKSUM},
        // The one difference: the repair never reads another block as this sector's
        // data, so a foreign block ends its walk over what it found before.
        TwoFaultCase{"IdMismatchThenForeignBlock", ERR_ID_MISMATCH, ERR_NO_DATA, nullptr,
                     ERR_ID_MISMATCH, ERR_NO_DATA},
        TwoFaultCase{"HeaderGcrThenForeignBlock", ERR_OK, ERR_NO_DATA, bad_header_gcr, ERR_BAD_GCR,
                     ERR_NO_DATA}),
    fixtures::CaseName());

// A header with a wrong checksum whose last GCR byte ends in bits 11 (its last code
// is illegal) and a lone 0xFF behind it: a sync mark that ends one byte after the
// header. Rewriting the header ends it in valid GCR, the mark is gone, and the data
// block is the one behind the real sync; left as it is, the next "block" starts in
// the gap and is no data block.
TEST_F(SectorRepair, ARewrittenHeaderIsFollowedByTheBytesAsTheyAreNow) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 5);
    const Bytes bad = track_with(d, SPOILED, ERR_HEADER_CHECKSUM);
    Bytes track = bad;
    track[SPOILED_HEADER + HEADER_GCR_BYTES - 1] = 0x5F;  // low code 11111
    track[SPOILED_HEADER + HEADER_GCR_BYTES] = 0xFF;
    uint8_t record[SECTOR_RECORD_SIZE];
    ASSERT_EQ(
        convert_GCR_sector(track.data(), track.data() + track.size(), record, 1, SPOILED, d.id),
        ERR_HEADER_CHECKSUM);

    struct Case {
        const char* answer;
        uint8_t result;
    };
    for (const Case& c : {Case{"y\n", ERR_HEADER_CHECKSUM}, Case{"n\n", ERR_NO_DATA}}) {
        SCOPED_TRACE(c.answer);
        Bytes repaired = track;
        report_helpers::StdinFeed input(c.answer);
        std::string out;
        EXPECT_EQ(run_sector(repaired, SPOILED, d.id, out), c.result) << out;
        EXPECT_EQ(count_questions(out), 1) << out;
    }
}

TEST_F(SectorRepair, TrackNumbersAbove40AndEmptyRangesHaveNoSync) {
    fixtures::TestDisk d = fixtures::make_random_disk(40, 2);
    Bytes track = fixtures::track_gcr(d, 1);
    report_helpers::StdinFeed input("");
    std::string out = fixtures::capture_stdout([&] {
        EXPECT_EQ(repair_GCR_sector(track.data(), track.data() + track.size(), 41, 0, d.id),
                  ERR_NO_SYNC);
        EXPECT_EQ(repair_GCR_sector(track.data(), track.data(), 1, 0, d.id), ERR_NO_SYNC);
        EXPECT_EQ(repair_GCR_sector(track.data() + 10, track.data(), 1, 0, d.id), ERR_NO_SYNC);
    });
    EXPECT_EQ(out, "");
}

// The sync spacing is measured once from the start to the end: a long stretch without
// sync that only the join of end and start makes is not seen, while the decoder, which
// reads the track twice in a row, sees it.
TEST_F(SectorRepair, SyncSpacingIsNotMeasuredOverTheJoin) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 6);
    Bytes track = fixtures::track_gcr(d, 1);                                  // 7692 bytes
    std::fill(track.begin(), track.begin() + 8 * ENCODED_SECTOR_SIZE, 0x55);  // 2888 bytes
    std::fill(track.begin() + 13 * ENCODED_SECTOR_SIZE, track.end(), 0x55);   // 2999 bytes
    uint8_t record[SECTOR_RECORD_SIZE];
    ASSERT_EQ(convert_GCR_sector(track.data(), track.data() + track.size(), record, 1, 10, d.id),
              ERR_NO_SYNC);
    report_helpers::StdinFeed input("");
    for (int s = 8; s <= 12; s++) {
        std::string out;
        EXPECT_EQ(run_sector(track, s, d.id, out), ERR_OK) << "sector " << s;
    }
    std::string out;
    EXPECT_EQ(run_sector(track, 3, d.id, out), ERR_NO_HEADER);
}

// A data block running over the track's end is not joined with the start.
TEST_F(SectorRepair, DataBlockOverTheEndIsNotFound) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 8);
    d.error(1, 5) = ERR_DATA_CHECKSUM;
    Bytes track = fixtures::track_gcr(d, 1);
    track = fixtures::make_capture(track, 5 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + 200,
                                   static_cast<int>(track.size()));
    Bytes before = track;
    uint8_t record[SECTOR_RECORD_SIZE];
    ASSERT_EQ(convert_GCR_sector(track.data(), track.data() + track.size(), record, 1, 5, d.id),
              ERR_DATA_CHECKSUM);
    report_helpers::StdinFeed input("");
    std::string out;
    EXPECT_EQ(run_sector(track, 5, d.id, out), ERR_NO_DATA);
    EXPECT_EQ(out, "");
    EXPECT_EQ(track, before);
}

// A block with a sync mark inside it was cut short: the next sector follows it. Nothing
// is asked, one line says why, and neither that block nor the next sector changes.
struct CutCase {
    const char* name;
    bool data_block;
    int keep;  // GCR bytes of the block left before the next sector's sync
    const char* line;
};

class CutShort : public SectorRepair, public testing::WithParamInterface<CutCase> {};

TEST_P(CutShort, IsNeverRewritten) {
    const CutCase& c = GetParam();
    fixtures::TestDisk d = fixtures::make_random_disk(35, 21);
    Bytes track = fixtures::cut_block_short(fixtures::track_gcr(d, 1), 7, c.data_block, c.keep);
    Bytes before = track;
    report_helpers::StdinFeed input("");  // every question would be answered yes
    std::string out;
    run_sector(track, 7, d.id, out);
    EXPECT_EQ(count_questions(out), 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.line);
    EXPECT_EQ(track, before);
    run_sector(track, 8, d.id, out);
    uint8_t record[SECTOR_RECORD_SIZE];
    EXPECT_EQ(convert_GCR_sector(track.data(), track.data() + track.size(), record, 1, 8, d.id),
              ERR_OK);
    EXPECT_EQ(0, std::memcmp(record + 1, d.sector(1, 8).data(), SECTOR_DATA_SIZE));
}

INSTANTIATE_TEST_SUITE_P(Blocks, CutShort,
                         testing::Values(CutCase{"DataAfter100Bytes", true, 100,
                                                 "T1S7 Data block cut short - Cannot repair\n"},
                                         CutCase{"DataOneGroupShort", true,
                                                 DATA_GCR_BYTES - GCR_GROUP_BYTES,
                                                 "T1S7 Data block cut short - Cannot repair\n"},
                                         CutCase{"HeaderAfter6Bytes", false, 6,
                                                 "T1S7 Header cut short - Cannot repair\n"}),
                         fixtures::CaseName());

// A header with a wrong checksum and a data block with illegal GCR: the header is
// repaired, the result stays the header checksum error and nothing else is asked.
TEST_F(SectorRepair, HeaderChecksumWinsOverIllegalGcr) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 12);
    d.error(1, 7) = ERR_HEADER_CHECKSUM;
    Bytes track = fixtures::track_gcr(d, 1);
    // Group 20 (data bytes 79..82) as all-zero GCR, with the checksum of what it reads as.
    SectorData as_read = d.sector(1, 7);
    std::fill_n(as_read.begin() + 79, 4, 0xFF);
    put(track, 7 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET,
        data_block_gcr(as_read, fixtures::xor_of(as_read.data(), SECTOR_DATA_SIZE)));
    std::fill_n(track.begin() + 7 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET + GCR_GROUP_BYTES * 20,
                GCR_GROUP_BYTES, 0x00);
    Bytes expected = track;
    put(expected, 7 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET,
        good_header(d.sector(1, 7), 1, 7, d.id));
    report_helpers::StdinFeed input("\n");
    std::string out;
    EXPECT_EQ(run_sector(track, 7, d.id, out), ERR_HEADER_CHECKSUM);
    EXPECT_EQ(out, header_prompt(1, 7, d.id) + "Repaired\n");
    EXPECT_EQ(track, expected);
}

// --- the program ----------------------------------------------------------------------

struct G64Track {
    bool present = false;
    uint32_t speed = 0;
    Bytes data;
};

// Entry i of a G64 file (track (i + 2) / 2), read by its own offset table.
std::vector<G64Track> parse_g64(const Bytes& file) {
    std::vector<G64Track> tracks;
    if (file.size() < 684 || std::memcmp(file.data(), "GCR-1541", 8) != 0) return tracks;
    int count = file[9];
    tracks.resize(count);
    for (int i = 0; i < count; i++) {
        uint32_t offset = read_le32(&file[12 + 4 * i]);
        tracks[i].speed = read_le32(&file[12 + 4 * count + 4 * i]);
        if (offset == 0 || offset + 2 > file.size()) continue;
        uint16_t length = read_le16(&file[offset]);
        if (offset + 2 + length > file.size()) continue;
        tracks[i].present = true;
        tracks[i].data.assign(file.begin() + offset + 2, file.begin() + offset + 2 + length);
    }
    return tracks;
}

const Bytes& g64_track(const std::vector<G64Track>& g64, int track) {
    return g64.at(2 * track - 2).data;
}

uint8_t decode(const Bytes& track, int t, int s, const uint8_t* id, uint8_t* record) {
    return convert_GCR_sector(track.data(), track.data() + track.size(), record, t, s, id);
}

fixtures::RunResult run_gcrmend(const std::vector<std::string>& args, const std::string& input,
                                const std::string& cwd) {
    return fixtures::run_program(GCRMEND_PATH, args, input, cwd);
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

Bytes g64_of(const std::vector<Bytes>& tracks) {
    std::vector<fixtures::G64Entry> entries(84);
    for (int t = 1; t < static_cast<int>(tracks.size()); t++) {
        entries[2 * t - 2] = {true, tracks[t], speed_map[t]};
    }
    return fixtures::g64_file(entries);
}

// The whole scenario through the program: the same questions and lines, and every track
// of the written image exactly as the repair left it.
TEST(Gcrmend, RepairsAG64AndWritesEveryTrack) {
    Scenario sc = make_scenario();
    fixtures::TempDir dir;
    Bytes input = g64_of(sc.tracks);
    fixtures::write_file(dir.file("disk.g64"), input);
    fixtures::RunResult r = run_gcrmend({"disk.g64"}, sc.answers, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("disk.g64 -> disk_repaired.g64\n"), std::string::npos);
    EXPECT_NE(r.out.find(sc.output), std::string::npos) << r.out;
    EXPECT_EQ(fixtures::read_file(dir.file("disk.g64")), input);

    std::vector<G64Track> g64 = parse_g64(fixtures::read_file(dir.file("disk_repaired.g64")));
    ASSERT_EQ(g64.size(), 84u);
    for (int t = 1; t <= 40; t++) {
        if (t == 4) continue;
        EXPECT_EQ(g64_track(g64, t), sc.expected[t]) << "track " << t;
    }
    // The empty track 4 is written as the zone's nominal length of zero bytes.
    EXPECT_EQ(g64_track(g64, 4), Bytes(7692, 0x00));
}

// Track 1 sector 7's data block stops after 100 bytes and sector 8 follows; sector 3
// has a wrong data checksum. With every answer yes, the written image holds exactly the
// fault that could not be repaired: sector 7 reads as before, every other sector of the
// track is good with its data.
TEST(Gcrmend, LeavesABlockCutShortAndTheNextSectorAlone) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 22);
    d.error(1, 3) = ERR_DATA_CHECKSUM;
    std::vector<Bytes> tracks(36);
    for (int t = 1; t <= 35; t++) tracks[t] = fixtures::track_gcr(d, t);
    tracks[1] = fixtures::cut_block_short(tracks[1], 7, true, 100);
    uint8_t record[SECTOR_RECORD_SIZE];
    const uint8_t cut_result = decode(tracks[1], 1, 7, d.id, record);
    ASSERT_NE(cut_result, ERR_OK);
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("disk.g64"), g64_of(tracks));
    fixtures::RunResult r = run_gcrmend({"disk.g64"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("T1S7 Data block cut short - Cannot repair\n"), std::string::npos)
        << r.out;

    std::vector<G64Track> g64 = parse_g64(fixtures::read_file(dir.file("disk_repaired.g64")));
    ASSERT_EQ(g64.size(), 84u);
    const Bytes& written = g64_track(g64, 1);
    for (int s = 0; s < 21; s++) {
        uint8_t code = decode(written, 1, s, d.id, record);
        EXPECT_EQ(code, s == 7 ? cut_result : ERR_OK) << "sector " << s;
        if (s != 7) {
            EXPECT_EQ(0, std::memcmp(record + 1, d.sector(1, s).data(), SECTOR_DATA_SIZE)) << s;
        }
    }
}

// With -3 a track that fits the nominal size of its own density is stored unchanged:
// track 36 of this real disk is written at density 2 (7106 bytes, a 26-byte sync).
TEST(Gcrmend, Real300RpmKeepsATrackThatFitsItsOwnDensity) {
    const std::string corpus = fixtures::shared_corpus("vice-testprogs_hlstest.g64");
    SKIP_UNLESS_PRESENT(corpus);
    fixtures::TempDir dir;
    const Bytes input = fixtures::read_file(corpus);
    fixtures::write_file(dir.file("disk.g64"), input);
    fixtures::RunResult r = run_gcrmend({"-3", "disk.g64"}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<G64Track> before = parse_g64(input);
    std::vector<G64Track> after = parse_g64(fixtures::read_file(dir.file("disk_repaired.g64")));
    ASSERT_GE(before.size(), 72u);
    ASSERT_GE(after.size(), 72u);
    ASSERT_EQ(before[70].speed, 2u);
    ASSERT_EQ(g64_track(before, 36).size(), 7106u);
    EXPECT_EQ(after[70].speed, 2u);
    EXPECT_EQ(g64_track(after, 36), g64_track(before, 36));
}

// The same faults in a captured disk: after alignment the repaired sectors read back
// as good from the written image, the declined ones as before.
TEST(Gcrmend, RepairsAZubCapture) {
    Scenario sc = make_scenario();
    fixtures::TempDir dir;
    std::vector<fixtures::TableEntry> table;
    std::vector<Bytes> blocks;
    // Blocks fill slots 2, 4, ... in order. Tracks 2 and 3 are captured undamaged (the
    // alignment would move the cut of track 2); track 4 is unformatted (all zero), so it
    // gets length 0.
    for (int t = 1; t <= 35; t++) {
        table.push_back({static_cast<uint8_t>(2 * t), speed_map[t]});
        if (t == 4) {
            blocks.push_back(Bytes(RAW_TRACK_SIZE, 0));
            continue;
        }
        const Bytes& revolution =
            (t == 2 || t == 3) ? fixtures::track_gcr(sc.disk, t) : sc.tracks[t];
        blocks.push_back(fixtures::make_capture(revolution, 1234 + 50 * t));
    }
    fixtures::write_file(dir.file("disk.old.zub"), fixtures::zub_file(table, blocks));
    Bytes input = fixtures::read_file(dir.file("disk.old.zub"));
    fixtures::RunResult r = run_gcrmend({"disk.old.zub"}, sc.answers, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("disk.old.zub -> disk.old_repaired.g64\n"), std::string::npos);
    EXPECT_EQ(fixtures::read_file(dir.file("disk.old.zub")), input);

    const uint8_t* id = sc.disk.id;
    std::string questions;
    for (size_t at = r.out.find("T1S"); at != std::string::npos; at = r.out.find("T1S", at + 1)) {
        size_t end = r.out.find('\n', at);
        questions += r.out.substr(at, end + 1 - at);
    }
    std::string expected = sc.output.substr(sc.output.find("T1S0"));
    expected = expected.substr(0, expected.find("T2S5"));
    EXPECT_EQ(questions, expected);
    for (int s = 0; s < 21; s++) {
        EXPECT_NE(r.out.find(report_helpers::format("T4S%d Sync not found - Cannot repair\n", s)),
                  std::string::npos);
    }

    std::vector<G64Track> g64 = parse_g64(fixtures::read_file(dir.file("disk.old_repaired.g64")));
    ASSERT_EQ(g64.size(), 84u);
    const Bytes& t1 = g64_track(g64, 1);
    struct Case {
        int sector;
        uint8_t code;
        const SectorData* data;
    };
    const Case cases[] = {
        {0, ERR_OK, &sc.disk.sector(1, 0)},
        {1, ERR_OK, &sc.disk.sector(1, 1)},
        {2, ERR_HEADER_CHECKSUM, &sc.disk.sector(1, 2)},
        {3, ERR_BAD_GCR, nullptr},
        {4, ERR_OK, &sc.bad_gcr_data},
        {6, ERR_NO_DATA, nullptr},
        {7, ERR_OK, &sc.disk.sector(1, 7)},
        {8, ERR_DATA_CHECKSUM, &sc.disk.sector(1, 8)},
        {9, ERR_OK, &sc.disk.sector(1, 9)},
    };
    for (const Case& c : cases) {
        uint8_t record[SECTOR_RECORD_SIZE];
        EXPECT_EQ(decode(t1, 1, c.sector, id, record), c.code) << "sector " << c.sector;
        if (c.data != nullptr) {
            EXPECT_EQ(0, std::memcmp(record + 1, c.data->data(), SECTOR_DATA_SIZE))
                << "sector " << c.sector;
        }
    }
    uint8_t record[SECTOR_RECORD_SIZE];
    EXPECT_EQ(decode(g64_track(g64, 35), 35, 16, id, record), ERR_OK);
}

// A D64 carries its faults in the error bytes; the reader builds the tracks from them.
TEST(Gcrmend, RepairsAD64WithErrorBytes) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 21);
    d.error(3, 0) = ERR_DATA_CHECKSUM;
    d.error(3, 1) = ERR_HEADER_CHECKSUM;
    d.error(3, 2) = ERR_ID_MISMATCH;
    d.error(3, 3) = ERR_NO_DATA;
    d.error(3, 4) = ERR_DATA_CHECKSUM;
    for (int s = 0; s < 19; s++) d.error(20, s) = ERR_NO_SYNC;
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("game.d64"), fixtures::to_d64(d, true));
    fixtures::RunResult r = run_gcrmend({"game.d64"}, "\n\nn\n", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;

    auto x = [&](int s) { return fixtures::xor_of(d.sector(3, s).data(), SECTOR_DATA_SIZE); };
    std::string expected = "\nScanning for errors...\n";
    expected += data_prompt(3, 0, x(0), static_cast<uint8_t>(~x(0))) + "Repaired\n";
    expected += header_prompt(3, 1, d.id) + "Repaired\n";
    expected += "T3S2 Disk ID Mismatch - Cannot repair\n";
    expected += "T3S3 Data block not found - Cannot repair\n";
    expected += data_prompt(3, 4, x(4), static_cast<uint8_t>(~x(4))) + "Not repaired\n";
    expected += no_sync_lines(20, 19);
    EXPECT_NE(r.out.find(expected + "\nWriting G64 file..."), std::string::npos) << r.out;

    // Each track as the reader built it, with the accepted blocks re-encoded.
    fixtures::TrackLayout d64_layout;
    d64_layout.length = 0;
    std::vector<G64Track> g64 = parse_g64(fixtures::read_file(dir.file("game_repaired.g64")));
    ASSERT_EQ(g64.size(), 84u);
    Bytes t3 = fixtures::track_gcr(d, 3, d64_layout);
    put(t3, 0 * ENCODED_SECTOR_SIZE + DATA_GCR_OFFSET, good_data(d.sector(3, 0), 3, 0, d.id));
    put(t3, 1 * ENCODED_SECTOR_SIZE + HEADER_GCR_OFFSET, good_header(d.sector(3, 1), 3, 1, d.id));
    EXPECT_EQ(g64_track(g64, 3), t3);
    EXPECT_EQ(g64_track(g64, 1), fixtures::track_gcr(d, 1, d64_layout));
    EXPECT_EQ(g64_track(g64, 20), fixtures::track_gcr(d, 20, d64_layout));
}

TEST(Gcrmend, UnreadableDirectoryTrackStillWritesTheImage) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 14);
    d.error(18, 0) = ERR_NO_HEADER;
    d.error(1, 0) = ERR_DATA_CHECKSUM;
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("disk.d64"), fixtures::to_d64(d, true));
    fixtures::RunResult r = run_gcrmend({"disk.d64"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Cannot find directory sector.\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Repair (Y/n)?"), std::string::npos);
    std::vector<G64Track> g64 = parse_g64(fixtures::read_file(dir.file("disk_repaired.g64")));
    ASSERT_EQ(g64.size(), 84u);
    fixtures::TrackLayout d64_layout;
    d64_layout.length = 0;
    EXPECT_EQ(g64_track(g64, 1), fixtures::track_gcr(d, 1, d64_layout));
}

struct NameCase {
    const char* name;
    std::string input;
    std::string output;
    enum Form { G64, ZUB, ZU2, D64 } form;
};

class OutputName : public testing::TestWithParam<NameCase> {};

TEST_P(OutputName, LoadsByExtensionAndNamesTheOutput) {
    const NameCase& c = GetParam();
    fixtures::TestDisk d = fixtures::make_random_disk(35, 31);
    fixtures::TempDir dir;
    auto start = [](int t) { return 333 * t; };
    Bytes file;
    switch (c.form) {
    case NameCase::G64:
        file = fixtures::disk_to_g64(d);
        break;
    case NameCase::ZUB:
        file = fixtures::disk_to_zub(d, start);
        break;
    case NameCase::ZU2:
        file = fixtures::disk_to_zu2(d, start);
        break;
    case NameCase::D64:
        file = fixtures::to_d64(d);
        break;
    }
    std::filesystem::create_directories(std::filesystem::path(dir.file(c.input)).parent_path());
    fixtures::write_file(dir.file(c.input), file);
    fixtures::RunResult r = run_gcrmend({c.input}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(c.input + " -> " + c.output + "\n"), std::string::npos) << r.out;
    ASSERT_TRUE(exists(dir.file(c.output)));
    EXPECT_EQ(fixtures::read_file(dir.file(c.input)), file);

    // A good disk: every sector of the written image decodes with its data.
    std::vector<G64Track> g64 = parse_g64(fixtures::read_file(dir.file(c.output)));
    ASSERT_EQ(g64.size(), 84u);
    for (int t : {1, 18, 35}) {
        for (int s = 0; s < sector_map[t]; s++) {
            uint8_t record[SECTOR_RECORD_SIZE];
            ASSERT_EQ(decode(g64_track(g64, t), t, s, d.id, record), ERR_OK)
                << "T" << t << "S" << s;
            EXPECT_EQ(0, std::memcmp(record + 1, d.sector(t, s).data(), SECTOR_DATA_SIZE));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OutputName,
    testing::Values(
        NameCase{"Zub", "disk.zub", "disk_repaired.g64", NameCase::ZUB},
        NameCase{"TwoDots", "disk.old.zub", "disk.old_repaired.g64", NameCase::ZUB},
        NameCase{"UpperZub", "DISK.ZUB", "DISK_repaired.g64", NameCase::ZUB},
        NameCase{"UpperG64", "DISK.G64", "DISK_repaired.g64", NameCase::G64},
        NameCase{"LowerZu2", "disk.zu2", "disk_repaired.g64", NameCase::ZU2},
        NameCase{"D64", "disk.d64", "disk_repaired.g64", NameCase::D64},
        NameCase{"MixedD64", "Disk.D64", "Disk_repaired.g64", NameCase::D64},
        NameCase{"DottedDirectory", "v1.2/disk.g64", "v1.2/disk_repaired.g64", NameCase::G64},
        NameCase{"LongPath", std::string(200, 'a') + "/" + std::string(200, 'b') + "/disk.g64",
                 std::string(200, 'a') + "/" + std::string(200, 'b') + "/disk_repaired.g64",
                 NameCase::G64}),
    fixtures::CaseName());

// The usage text, kept in a file of its own beside the command-line tests' expected texts.
std::string usage_text() {
    return fixtures::read_text(std::string(EXPECTED_DIR) + "/gcrmend_usage.txt");
}

TEST(Gcrmend, PrintsTheBanner) {
    fixtures::TempDir dir;
    fixtures::RunResult r = run_gcrmend({}, "", dir.path());
    std::regex banner(
        "\ngcrmend - converts a damaged ZUB/ZU2/G64 to a new 'repaired' G64 file\\.\n"
        "Version 0\\.6\\.4 \\(Built (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123]\\d "
        "\\d{4} "
        "\\d\\d:\\d\\d:\\d\\d\\)\n\n");
    EXPECT_TRUE(std::regex_search(r.out, banner, std::regex_constants::match_continuous)) << r.out;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string confirmation;  // option text expected on standard output, if any
};

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, PrintsTheUsageTextAndWritesNothing) {
    const UsageCase& c = GetParam();
    fixtures::TempDir dir;
    fixtures::RunResult r = run_gcrmend(c.args, "", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, usage_text());
    EXPECT_NE(r.out.find(c.confirmation), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Usage,
                         testing::Values(UsageCase{"NoArguments", {}, ""},
                                         UsageCase{"OnlyOptions", {"-v"}, "* Verbose mode on\n"},
                                         UsageCase{"UnknownOption", {"-x", "disk.g64"}, ""},
                                         UsageCase{
                                             "MissingOptionArgument", {"-S", "disk.g64"}, ""}),
                         fixtures::CaseName());

struct FailureCase {
    const char* name;
    std::string input;
    bool create_input;
    std::string message;  // on standard output or standard error
};

class Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Failure, EndsWithStatus2AndWritesNothing) {
    const FailureCase& c = GetParam();
    fixtures::TempDir dir;
    if (c.create_input)
        fixtures::write_file(dir.file(c.input),
                             fixtures::disk_to_g64(fixtures::make_random_disk()));
    fixtures::RunResult r = run_gcrmend({c.input}, "", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Scanning for errors"), std::string::npos);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        files++;
    }
    EXPECT_EQ(files, c.create_input ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, Failure,
    testing::Values(FailureCase{"UnknownType", "disk.xyz", true, "Unknown input file type\n"},
                    FailureCase{"NoExtension", "disk", true, "Unknown input file type\n"},
                    FailureCase{"Missing", "disk.g64", false,
                                "Couldn't open input file disk.g64!\n"}),
    fixtures::CaseName());

// The output cannot take the place of what stands there: the run fails, and what was
// there is left as it was.
TEST(Gcrmend, FailedWriteEndsWithStatus2) {
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("disk.g64"), fixtures::disk_to_g64(fixtures::make_random_disk()));
    std::filesystem::create_directory(dir.file("disk_repaired.g64"));
    fixtures::write_file(dir.file("disk_repaired.g64/keep"), Bytes{1, 2, 3});
    fixtures::RunResult r = run_gcrmend({"disk.g64"}, "", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("disk_repaired.g64")));
    EXPECT_EQ(fixtures::read_file(dir.file("disk_repaired.g64/keep")), (Bytes{1, 2, 3}));
}

// An existing output file is replaced by the new image.
TEST(Gcrmend, OverwritesAnExistingOutput) {
    fixtures::TestDisk d = fixtures::make_random_disk(35, 40);
    fixtures::TempDir dir;
    fixtures::write_file(dir.file("disk.g64"), fixtures::disk_to_g64(d));
    fixtures::write_file(dir.file("disk_repaired.g64"), Bytes(100, 0xAA));
    fixtures::RunResult r = run_gcrmend({"disk.g64"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    std::vector<G64Track> g64 = parse_g64(fixtures::read_file(dir.file("disk_repaired.g64")));
    ASSERT_EQ(g64.size(), 84u);
    EXPECT_EQ(g64_track(g64, 1), fixtures::track_gcr(d, 1));
}

}  // namespace
