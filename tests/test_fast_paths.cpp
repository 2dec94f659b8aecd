// The fast paths of the track hot loops: the sync search that jumps from 0xFF byte to
// 0xFF byte, the sector decoder that keeps the last tracks it analysed, and the bad-GCR
// rule written out in the decoder and the track checks. Each must give exactly what
// the plain definition gives, whatever happened to the bytes between two calls.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "extract.h"
#include "fixtures.h"
#include "gcr_code.h"
#include "sector.h"
#include "sector_blocks.h"
#include "settings.h"
#include "state_reset.h"
#include "track_check.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// find_sync as defined: the end of the first mark (a byte ending in bits 11, then
// 0xFF) that starts at or after `from`, when that end lies before `end`; otherwise
// none, with the cursor at `end`.
int reference_find_sync(const Bytes& bytes, int from, int end, int& cursor) {
    for (int i = from; i + 1 < end; i++) {
        if ((bytes[i] & 0x03) != 0x03 || bytes[i + 1] != 0xFF) continue;
        int j = i + 1;
        while (j < end && bytes[j] == 0xFF) j++;
        cursor = end;
        if (j == end) return 0;
        cursor = j;
        return 1;
    }
    cursor = end;
    return 0;
}

TEST(FastSyncSearch, AgreesWithTheDefinitionOnRandomStreams) {
    // Mostly 0xFF and bytes ending in 11 or not, so that marks, lone 0xFF bytes and
    // runs reaching the end all occur often.
    const uint8_t alphabet[] = {0xFF, 0xFF, 0xFF, 0x57, 0x03, 0xD7, 0x55, 0x56, 0x52, 0xFE};
    std::mt19937 random(20240613);
    for (int round = 0; round < 20000; round++) {
        Bytes bytes(1 + random() % 40);
        for (uint8_t& b : bytes) b = alphabet[random() % sizeof alphabet];
        const int size = static_cast<int>(bytes.size());
        const int from = static_cast<int>(random() % (size + 1));
        const int end = from + static_cast<int>(random() % (size - from + 1));

        int expected_cursor = 0;
        const int expected = reference_find_sync(bytes, from, end, expected_cursor);
        const uint8_t* cursor = bytes.data() + from;
        ASSERT_EQ(find_sync(cursor, bytes.data() + end), expected) << "round " << round;
        ASSERT_EQ(cursor - bytes.data(), expected_cursor) << "round " << round;
    }
}

// A run of three 0 bits anywhere in the bits of the bytes taken as a ring: the bad-GCR
// rule over a ring of bytes, from the bit string itself.
bool ring_has_three_zeros(const uint8_t* bytes, int count) {
    std::string bits;
    for (int i = 0; i < count; i++) {
        for (int b = 7; b >= 0; b--) bits += ((bytes[i] >> b) & 1) ? '1' : '0';
    }
    bits += bits.substr(0, 2);
    return bits.find("000") != std::string::npos;
}

// Second bytes of the header pairs tested: sixteen values with every pair of low bits
// and spread high bits (the first byte takes every value).
constexpr int SECOND_BYTE_STEP = 0x11;

fixtures::TestDisk test_disk() { return fixtures::make_random_disk(35, 3); }

TEST(DecoderBadGcr, HeaderRingFollowsTheThreeZeroRule) {
    set_defaults(Program::scanner);
    const fixtures::TestDisk disk = test_disk();
    const Bytes good = fixtures::encode_sector(disk.sector(1, 0).data(), 1, 0, disk.id, ERR_OK);
    // The last two header GCR bytes carry only header bytes 6 and 7, which are not
    // checked: changing them leaves the bad-GCR test as the only one that can fail.
    constexpr int LAST_HEADER_PAIR = HEADER_GCR_OFFSET + HEADER_GCR_BYTES - 2;

    int expected_bad = 0;
    const std::string printed = fixtures::capture_stdout([&] {
        Bytes track = good;
        uint8_t record[SECTOR_RECORD_SIZE];
        // 0xFF bytes would make new sync marks inside the header.
        for (int first = 0; first < 0xFF; first++) {
            for (int second = 0; second < 0xFF; second += SECOND_BYTE_STEP) {
                track[LAST_HEADER_PAIR] = static_cast<uint8_t>(first);
                track[LAST_HEADER_PAIR + 1] = static_cast<uint8_t>(second);
                const bool bad = ring_has_three_zeros(&track[HEADER_GCR_OFFSET], HEADER_GCR_BYTES);
                expected_bad += bad ? 1 : 0;
                const uint8_t result = convert_GCR_sector(track.data(), track.data() + track.size(),
                                                          record, 1, 0, disk.id);
                ASSERT_EQ(result, bad ? ERR_BAD_GCR : ERR_OK)
                    << std::hex << "bytes " << first << " " << second;
            }
        }
    });
    EXPECT_GT(expected_bad, 0);
    std::string line = "Bad GCR in data!\n";
    int lines = 0;
    for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1))
        lines++;
    EXPECT_EQ(lines, expected_bad);
}

TEST(TrackCheckBadGcr, FormattedTestFollowsTheThreeZeroRule) {
    // Every 15 bytes: a byte ending in the two bits under test, the byte under test and
    // 0xFF, among 0x55 bytes. All but the byte under test are good whatever it is (0x55
    // and 0x54..0x57 after 0x55, 0xFF after anything, 0x55 after 0xFF), so the slot is
    // formatted exactly when that byte is good: a bad one every 15 positions leaves no
    // 16 good positions in a row.
    constexpr int PERIOD = 15;
    constexpr uint8_t FILL = 0x55;
    constexpr uint8_t BEFORE = 0x54;  // | the two low bits under test
    Bytes slot(RAW_TRACK_SIZE);
    for (int low_bits = 0; low_bits < 4; low_bits++) {
        const uint8_t predecessor = static_cast<uint8_t>(BEFORE | low_bits);
        for (int byte = 0; byte <= 0xFF; byte++) {
            for (int i = 0; i < RAW_TRACK_SIZE; i++) {
                const int phase = i % PERIOD;
                slot[i] = phase == PERIOD - 3   ? predecessor
                          : phase == PERIOD - 2 ? static_cast<uint8_t>(byte)
                          : phase == PERIOD - 1 ? 0xFF
                                                : FILL;
            }
            const uint8_t pair[] = {predecessor, static_cast<uint8_t>(byte)};
            std::string bits;
            for (uint8_t b : pair) {
                for (int k = 7; k >= 0; k--) bits += ((b >> k) & 1) ? '1' : '0';
            }
            const int expected = bits.find("000") == std::string::npos ? 1 : 0;
            ASSERT_EQ(check_formatted(slot.data()), expected)
                << std::hex << "byte " << byte << " after " << int(predecessor);
        }
    }
}

// Decoding the same bytes again reuses their analysis; a change of the bytes, of the
// length or of the track must never see a stale one.
class DecoderReuse : public fixtures::ScannerStateTest {
protected:
    uint8_t decode(const Bytes& track, int track_number, int sector, size_t length = 0) {
        if (length == 0) length = track.size();
        std::memset(record_, 0, sizeof record_);
        return convert_GCR_sector(track.data(), track.data() + length, record_, track_number,
                                  sector, disk_.id);
    }
    bool record_holds(int track, int sector) const {
        return std::memcmp(record_ + 1, disk_.sector(track, sector).data(), SECTOR_DATA_SIZE) == 0;
    }

    fixtures::TestDisk disk_ = test_disk();
    uint8_t record_[SECTOR_RECORD_SIZE] = {};
};

TEST_F(DecoderReuse, SeesATrackRewrittenInPlaceBetweenCalls) {
    Bytes track = fixtures::track_gcr(disk_, 1);
    constexpr int SECTOR = 5;
    const int offset = SECTOR * ENCODED_SECTOR_SIZE;
    const Bytes original(track.begin() + offset, track.begin() + offset + ENCODED_SECTOR_SIZE);

    struct Step {
        uint8_t written;   // error the sector is encoded with before the call
        uint8_t expected;  // result of decoding it
    };
    const Step steps[] = {
        {ERR_OK, ERR_OK},
        {ERR_DATA_CHECKSUM, ERR_DATA_CHECKSUM},
        {ERR_HEADER_CHECKSUM, ERR_HEADER_CHECKSUM},
        {ERR_NO_HEADER, ERR_NO_HEADER},
        {ERR_ID_MISMATCH, ERR_ID_MISMATCH},
        {ERR_OK, ERR_OK},
    };
    for (const Step& step : steps) {
        const Bytes sector = fixtures::encode_sector(disk_.sector(1, SECTOR).data(), 1, SECTOR,
                                                     disk_.id, step.written);
        std::copy(sector.begin(), sector.end(), track.begin() + offset);
        // A neighbour first, so that the track has been analysed before the change shows.
        EXPECT_EQ(decode(track, 1, SECTOR + 1), ERR_OK);
        EXPECT_EQ(decode(track, 1, SECTOR), step.expected) << "encoded with " << int(step.written);
    }
    EXPECT_TRUE(record_holds(1, SECTOR));
    EXPECT_TRUE(std::equal(original.begin(), original.end(), track.begin() + offset));
}

TEST_F(DecoderReuse, TakesEachTrackForItselfWhenSeveralAlternate) {
    // Three tracks of one length: more than are kept, so every order of calls both
    // reuses and replaces.
    const Bytes tracks[] = {fixtures::track_gcr(disk_, 1), fixtures::track_gcr(disk_, 2),
                            fixtures::track_gcr(disk_, 3)};
    ASSERT_EQ(tracks[0].size(), tracks[2].size());
    struct Call {
        int buffer;  // index into tracks
        int track;   // track number asked for
        int sector;
        uint8_t expected;
    };
    const Call calls[] = {
        {0, 1, 0, ERR_OK},
        {1, 2, 0, ERR_OK},
        {0, 1, 1, ERR_OK},
        {1, 2, 1, ERR_OK},
        {2, 3, 0, ERR_OK},
        {0, 1, 2, ERR_OK},
        {2, 3, 20, ERR_OK},
        {1, 2, 20, ERR_OK},
        // Asking one track's buffer for another track finds no header.
        {1, 1, 3, ERR_NO_HEADER},
        {0, 2, 3, ERR_NO_HEADER},
        {2, 1, 3, ERR_NO_HEADER},
        {0, 1, 3, ERR_OK},
        {2, 3, 3, ERR_OK},
    };
    for (const Call& call : calls) {
        const uint8_t result = decode(tracks[call.buffer], call.track, call.sector);
        EXPECT_EQ(result, call.expected)
            << "buffer " << call.buffer << " T" << call.track << "S" << call.sector;
        if (call.expected == ERR_OK) {
            EXPECT_TRUE(record_holds(call.track, call.sector));
        }
    }
}

TEST_F(DecoderReuse, SeesTheLengthOfEachCall) {
    const Bytes track = fixtures::track_gcr(disk_, 1);
    // The first ten sectors only: sector 15 is not in that range.
    const size_t ten_sectors = 10 * ENCODED_SECTOR_SIZE;
    EXPECT_EQ(decode(track, 1, 15), ERR_OK);
    EXPECT_EQ(decode(track, 1, 15, ten_sectors), ERR_NO_HEADER);
    EXPECT_EQ(decode(track, 1, 9, ten_sectors), ERR_OK);
    EXPECT_TRUE(record_holds(1, 9));
    EXPECT_EQ(decode(track, 1, 15), ERR_OK);
    EXPECT_TRUE(record_holds(1, 15));
}

TEST_F(DecoderReuse, PrintsItsLinesOnEveryCall) {
    disk_.error(1, 4) = ERR_DATA_CHECKSUM;
    const Bytes track = fixtures::track_gcr(disk_, 1);
    verbose = 1;
    const std::string printed = fixtures::capture_stdout([&] {
        for (int i = 0; i < 3; i++) EXPECT_EQ(decode(track, 1, 4), ERR_DATA_CHECKSUM);
    });
    verbose = 0;
    // The stored checksum is the complement of the XOR of the data bytes.
    uint8_t sum = 0;
    for (uint8_t b : disk_.sector(1, 4)) sum ^= b;
    char line[64];
    std::snprintf(line, sizeof line, "(S4 DATA_CHKSUM $%.2x != $%.2x)\n", sum,
                  static_cast<uint8_t>(~sum));
    EXPECT_EQ(printed, std::string(line) + line + line);
}

// A sector decoded a second time from the same bytes comes from what the first decode
// left: the same result, the same record bytes (no more, no fewer) and the same lines.
struct ReplayCase {
    const char* label;
    uint8_t error;  // the sector is encoded with this error
    bool bad_gcr;   // and an illegal GCR byte is put into its header's last byte
    size_t cut;     // the track is cut this many bytes behind the sector's data sync (0: not)
};

class DecoderReplay : public fixtures::ScannerStateTest,
                      public testing::WithParamInterface<ReplayCase> {
protected:
    void SetUp() override {
        fixtures::ScannerStateTest::SetUp();
        verbose = 1;
    }
};

struct Outcome {
    uint8_t result;
    Bytes record;
    std::string printed;
    bool operator==(const Outcome&) const = default;
};

Outcome decode_printing(const Bytes& track, size_t length, int track_number, int sector,
                        const uint8_t* id) {
    Outcome outcome{0, Bytes(SECTOR_RECORD_SIZE, 0xEE), ""};
    outcome.printed = fixtures::capture_stdout([&] {
        outcome.result = convert_GCR_sector(track.data(), track.data() + length,
                                            outcome.record.data(), track_number, sector, id);
    });
    return outcome;
}

TEST_P(DecoderReplay, SecondDecodeEqualsTheFirst) {
    const ReplayCase& c = GetParam();
    const fixtures::TestDisk disk = test_disk();
    constexpr int SECTOR = 4;
    Bytes track = fixtures::track_gcr(disk, 2);
    // Make the bytes unlike any decoded before, so that the first call decodes afresh.
    track[track.size() - 1] ^= 0x11;
    const size_t offset = SECTOR * ENCODED_SECTOR_SIZE;
    const Bytes sector =
        fixtures::encode_sector(disk.sector(2, SECTOR).data(), 2, SECTOR, disk.id, c.error);
    std::copy(sector.begin(), sector.end(), track.begin() + static_cast<long>(offset));
    // Header sync 5, header 10, gap 9, data sync 5: the data block starts 29 bytes in.
    // The header's last GCR byte codes only its unchecked filler byte.
    const size_t data_start = offset + 29;
    if (c.bad_gcr) track[offset + 5 + 9] = 0x00;
    const size_t length = c.cut == 0 ? track.size() : data_start + c.cut;
    if (c.cut != 0) std::fill(track.begin(), track.begin() + static_cast<long>(offset), 0x55);

    const Outcome first = decode_printing(track, length, 2, SECTOR, disk.id);
    const Outcome second = decode_printing(track, length, 2, SECTOR, disk.id);
    EXPECT_EQ(second, first) << "first printed \"" << first.printed << "\", then \""
                             << second.printed << "\"";
    EXPECT_EQ(first.result, c.error == ERR_OK && c.bad_gcr ? ERR_BAD_GCR : c.error);
    if (c.cut != 0) {
        // Bytes 257..259 come only from the data block's last group, never reached.
        for (int i = 257; i < SECTOR_RECORD_SIZE; i++) EXPECT_EQ(second.record[i], 0xEE) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderReplay,
    testing::Values(ReplayCase{"good", ERR_OK, false, 0},
                    ReplayCase{"data_checksum_line", ERR_DATA_CHECKSUM, false, 0},
                    ReplayCase{"header_checksum_line", ERR_HEADER_CHECKSUM, false, 0},
                    ReplayCase{"bad_gcr_line", ERR_OK, true, 0},
                    ReplayCase{"no_header", ERR_NO_HEADER, false, 0},
                    ReplayCase{"id_mismatch", ERR_ID_MISMATCH, false, 0},
                    // The data block cut after 3 of its 65 groups: the record is only
                    // partly written, and a replay must not write more of it.
                    ReplayCase{"data_cut_off", ERR_NO_DATA, false, 20}),
    fixtures::CaseName());

// Decoding a whole track at once gives, sector for sector, what single calls give,
// whether the track is new to the decoder or was decoded before.
TEST(DecoderWholeTrack, EqualsOneCallPerSector) {
    set_defaults(Program::scanner);
    verbose = 1;
    fixtures::TestDisk disk = test_disk();
    disk.error(3, 2) = ERR_DATA_CHECKSUM;
    disk.error(3, 7) = ERR_HEADER_CHECKSUM;
    disk.error(3, 11) = ERR_NO_HEADER;
    for (int round = 0; round < 2; round++) {
        Bytes track = fixtures::track_gcr(disk, 3);
        track[track.size() - 1] ^= static_cast<uint8_t>(0x21 + round);  // new bytes each round
        const int sectors = sectors_of_track(3);
        uint8_t records[MAX_TRACK_SECTORS][SECTOR_RECORD_SIZE];
        std::memset(records, 0xEE, sizeof records);  // as decode_printing's records
        uint8_t results[MAX_TRACK_SECTORS];
        std::string whole_printed;
        auto whole = [&] {
            whole_printed = fixtures::capture_stdout([&] {
                convert_GCR_track(track.data(), track.data() + track.size(), 3, disk.id, sectors,
                                  records, results);
            });
        };
        std::string single_printed;
        std::vector<Outcome> singles;
        auto single = [&] {
            singles.clear();
            single_printed.clear();
            for (int s = 0; s < sectors; s++) {
                singles.push_back(decode_printing(track, track.size(), 3, s, disk.id));
                single_printed += singles.back().printed;
            }
        };
        // Round 0: the whole track first; round 1: single calls first.
        if (round == 0) {
            whole();
            single();
        } else {
            single();
            whole();
        }
        EXPECT_EQ(whole_printed, single_printed);
        for (int s = 0; s < sectors; s++) {
            EXPECT_EQ(results[s], singles[s].result) << "sector " << s;
            EXPECT_TRUE(
                std::equal(records[s], records[s] + SECTOR_RECORD_SIZE, singles[s].record.begin()))
                << "sector " << s;
        }
        EXPECT_EQ(results[2], ERR_DATA_CHECKSUM);
        EXPECT_EQ(results[7], ERR_HEADER_CHECKSUM);
        EXPECT_EQ(results[11], ERR_NO_HEADER);
    }
    set_defaults(Program::scanner);
}

// The run searches that jump between 0xFF bytes, against the definitions walked byte
// by byte: the longest 0xFF run closed by another byte (the first of equal ones), and
// whether a run of two or more is closed by another byte.
TEST(FastRunSearches, AgreeWithTheDefinitionsOnRandomBuffers) {
    std::mt19937 random(4242);
    const uint8_t alphabet[] = {0xFF, 0xFF, 0x55, 0x53};
    for (int trial = 0; trial < 3000; trial++) {
        Bytes buffer(random() % 40);
        for (auto& byte : buffer) byte = alphabet[random() % std::size(alphabet)];
        const int length = static_cast<int>(buffer.size());
        int best_start = -1;
        int best_length = 0;
        bool closed_pair = false;
        for (int i = 0; i < length;) {
            if (buffer[i] != 0xFF) {
                i++;
                continue;
            }
            int end = i;
            while (end < length && buffer[end] == 0xFF) end++;
            if (end < length) {
                if (end - i > best_length) {
                    best_length = end - i;
                    best_start = i;
                }
                if (end - i >= 2) closed_pair = true;
            }
            i = end;
        }
        ASSERT_EQ(find_long_sync(buffer.data(), length), best_start == -1 ? NOT_FOUND : best_start)
            << trial;
        ASSERT_EQ(has_sync_run(buffer.data(), buffer.data() + length), closed_pair) << trial;
    }
}

}  // namespace
