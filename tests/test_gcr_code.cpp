/*
 * Tests the 1541 GCR code: four plain bytes become five GCR bytes (eight 5-bit codes) and back,
 * with per-code decode tables that flag invalid codes with 0xFF. It also tests the rest of
 * gcr_code.h. find_sync moves a cursor past sync marks in a bounded range, and is_bad_gcr and
 * any_bad_gcr apply the three-zero rule, checked against an independent bit-string model. It
 * finishes with PETSCII case conversion and replace_bytes. Parameterised suites give known inputs
 * with expected outputs, and loops sweep every byte value or random streams from a fixed seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "fixtures.h"
#include "gcr_code.h"

namespace {

using fixtures::PrintTo;

using Bytes = std::vector<uint8_t>;

// One group: four plain bytes and the five GCR bytes they must encode to, in both directions.
struct GroupCase {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> gcr;
};

class GroupEncoding : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupEncoding, EncodesAndDecodesTheGroup) {
    const GroupCase& c = GetParam();
    uint8_t gcr[5];
    convert_4bytes_to_GCR(c.plain.data(), gcr);
    EXPECT_EQ(std::vector<uint8_t>(gcr, gcr + 5), c.gcr);
    uint8_t plain[4];
    // The decoder returns the index of its first bad byte, so 4 means all four bytes decoded.
    EXPECT_EQ(convert_4bytes_from_GCR(c.gcr.data(), plain), 4);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 4), c.plain);
}

// Worked example for all zeros: each nybble 0 codes as 01010, and eight of these give 01010010
// 10010100 10100101 00101001 01001010, which is 0x52 0x94 0xA5 0x29 0x4A.
INSTANTIATE_TEST_SUITE_P(
    KnownGroups, GroupEncoding,
    testing::Values(GroupCase{{0x08, 0x00, 0x01, 0x12}, {0x52, 0x54, 0xA5, 0x2D, 0x72}},
                    GroupCase{{0x00, 0x00, 0x00, 0x00}, {0x52, 0x94, 0xA5, 0x29, 0x4A}},
                    GroupCase{{0xFF, 0xFF, 0xFF, 0xFF}, {0xAD, 0x6B, 0x5A, 0xD6, 0xB5}}));

// The 1541 code of each nybble, and the sixteen 5-bit values that are no code.
constexpr uint8_t NYBBLE_CODES[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                      0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};
// These sixteen values plus the sixteen codes above make up all 32 five-bit values.
constexpr uint8_t INVALID_CODES[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                       0x08, 0x0C, 0x10, 0x11, 0x14, 0x18, 0x1C, 0x1F};

// The high table yields the nybble already shifted into the upper half and the low table the bare
// nybble; 0xFF in both marks a code that stands for no nybble.
TEST(CodeTables, MapEveryNybbleAndMarkInvalidCodes) {
    for (int nybble = 0; nybble < 16; nybble++) {
        uint8_t code = NYBBLE_CODES[nybble];
        EXPECT_EQ(GCR_conv_data[nybble], code);
        EXPECT_EQ(GCR_decode_high[code], nybble << 4) << "code " << int(code);
        EXPECT_EQ(GCR_decode_low[code], nybble) << "code " << int(code);
    }
    for (uint8_t code : INVALID_CODES) {
        EXPECT_EQ(GCR_decode_high[code], 0xFF) << "code " << int(code);
        EXPECT_EQ(GCR_decode_low[code], 0xFF) << "code " << int(code);
    }
}

// Every byte value survives encoding and decoding in every position of a group.
TEST(GroupDecoding, RoundTripsEveryByteValueInEveryPosition) {
    // 256 values times 4 positions, with the other three bytes held at a fixed mix of values.
    for (int value = 0; value < 256; value++) {
        for (int position = 0; position < 4; position++) {
            uint8_t plain[4] = {0x5A, 0xC3, 0x00, 0xFF};
            plain[position] = static_cast<uint8_t>(value);
            uint8_t gcr[5];
            uint8_t back[4];
            convert_4bytes_to_GCR(plain, gcr);
            ASSERT_EQ(convert_4bytes_from_GCR(gcr, back), 4) << value << " at " << position;
            ASSERT_EQ(0, std::memcmp(plain, back, 4)) << value << " at " << position;
        }
    }
}

// 00000 is no valid code, so all four bytes come out 0xFF and the return is 0; the 1,2,3,4 preset
// shows every output byte is overwritten.
TEST(GroupDecoding, AllZeroGroupDecodesAsFFWithFirstByteBad) {
    const uint8_t zeros[5] = {0, 0, 0, 0, 0};
    uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_EQ(convert_4bytes_from_GCR(zeros, out), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(GroupDecoding, ReportsTheFirstBadByteAndKeepsTheOthers) {
    struct Case {
        std::vector<int> broken;
        int first_bad;
    };
    // The {3, 1} case breaks byte 3 first, yet 1 is reported: the lowest bad index wins, not the
    // order of breaking.
    const Case cases[] = {{{2}, 2}, {{3, 1}, 1}, {{0}, 0}, {{3}, 3}};
    const uint8_t plain[4] = {0x01, 0x02, 0x03, 0x04};
    for (const Case& c : cases) {
        uint8_t gcr[5];
        convert_4bytes_to_GCR(plain, gcr);
        for (int position : c.broken) fixtures::clear_codes_of_byte(gcr, position);
        uint8_t out[4];
        EXPECT_EQ(convert_4bytes_from_GCR(gcr, out), c.first_bad);
        for (int k = 0; k < 4; k++) {
            bool broken = std::find(c.broken.begin(), c.broken.end(), k) != c.broken.end();
            // Bytes whose codes stay intact keep their plain values; broken ones read 0xFF.
            EXPECT_EQ(out[k], broken ? 0xFF : plain[k]) << "byte " << k;
        }
    }
}

// Sync search: the cursor starts at `start`; `end` may lie before the end of the
// bytes, which must then never be looked at.
struct SyncCase {
    const char* label;
    Bytes bytes;
    int start;
    int end;
    // Expected return of find_sync: 1 when a mark was found, 0 when not.
    int found;
    // Expected cursor offset afterwards: the first byte after the mark's run of 0xFF, or `end`
    // when none is found.
    int cursor;
};

class SyncSearch : public testing::TestWithParam<SyncCase> {};

// find_sync moves the cursor by reference. A mark needs a byte ending in bits 11 before a 0xFF,
// giving ten or more 1 bits; after 0x55 (ending 01) or 0x56 (ending 10) a single 0xFF is no mark.
TEST_P(SyncSearch, FindsTheFirstByteAfterTheMark) {
    const SyncCase& c = GetParam();
    const uint8_t* cursor = c.bytes.data() + c.start;
    const uint8_t* end = c.bytes.data() + c.end;
    EXPECT_EQ(find_sync(cursor, end), c.found);
    EXPECT_EQ(cursor - c.bytes.data(), c.cursor);

    // The writable overload behaves the same.
    Bytes copy = c.bytes;
    uint8_t* writable = copy.data() + c.start;
    EXPECT_EQ(find_sync(writable, copy.data() + c.end), c.found);
    EXPECT_EQ(writable - copy.data(), c.cursor);
}

// In LongRunSkipped, 0x57 ends in 11 and four 0xFF follow, so the cursor skips the whole run to
// offset 6 and lands on 0x52.
INSTANTIATE_TEST_SUITE_P(
    Streams, SyncSearch,
    testing::Values(
        SyncCase{"MarkAtSecondByte", {0x55, 0x57, 0xFF, 0x52}, 0, 4, 1, 3},
        SyncCase{"SingleFFAfterBits01", {0x55, 0xFF, 0x52}, 0, 3, 0, 3},
        SyncCase{"LowBits10AreNoMark", {0x56, 0xFF, 0x52}, 0, 3, 0, 3},
        SyncCase{"LongRunSkipped", {0x55, 0x57, 0xFF, 0xFF, 0xFF, 0xFF, 0x52, 0x55}, 0, 8, 1, 6},
        SyncCase{"RunReachingTheEnd", {0x55, 0x57, 0xFF, 0xFF}, 0, 4, 0, 4},
        SyncCase{"CursorOnLastByte", {0x55, 0x57, 0xFF, 0x52}, 3, 4, 0, 4},
        // 0x57 is the last byte that may be read; the 0xFF behind `end` is not.
        SyncCase{"NothingReadAtEnd", {0x55, 0x57, 0xFF, 0x52}, 1, 2, 0, 2},
        SyncCase{"EmptyRange", {0x57, 0xFF, 0x52}, 1, 1, 0, 1},
        SyncCase{"StartInsideARun", {0x55, 0x57, 0xFF, 0xFF, 0xFF, 0x52}, 2, 6, 1, 5},
        SyncCase{
            "SecondMarkAfterFirst", {0x57, 0xFF, 0x52, 0x55, 0x5F, 0xFF, 0xFF, 0x4A}, 2, 8, 1, 7}));

// 0xD7 and 0x7B end in 11 before their runs, and 0x57 before a single 0xFF, so marks end at 4, 8
// and 13. A failed fourth search leaves the cursor at end, which stops the loop.
TEST(SyncSearch, SuccessiveSearchesVisitEveryMark) {
    const Bytes stream = {0x55, 0xD7, 0xFF, 0xFF, 0x52, 0x55, 0x57, 0xFF,
                          0x49, 0x7B, 0xFF, 0xFF, 0xFF, 0x4A, 0x55, 0x55};
    const uint8_t* cursor = stream.data();
    const uint8_t* end = stream.data() + stream.size();
    std::vector<long> found;
    while (find_sync(cursor, end)) found.push_back(cursor - stream.data());
    EXPECT_EQ(found, (std::vector<long>{4, 8, 13}));
    EXPECT_EQ(cursor, end);
}

// Independent check of the bad-GCR rule: a byte is bad when "000" occurs in the
// ten bits made of the predecessor's two low bits and the byte.
bool has_three_zeros(uint8_t predecessor, uint8_t byte) {
    std::string bits;
    for (int b = 1; b >= 0; b--) bits += ((predecessor >> b) & 1) ? '1' : '0';
    for (int b = 7; b >= 0; b--) bits += ((byte >> b) & 1) ? '1' : '0';
    return bits.find("000") != std::string::npos;
}

TEST(BadGcr, MatchesTheThreeZeroRuleForEveryByteAndPredecessor) {
    for (int low_bits = 0; low_bits < 4; low_bits++) {
        for (int value = 0; value < 256; value++) {
            // The predecessor's upper six bits must not matter.
            const uint8_t predecessor = static_cast<uint8_t>(0xA8 | low_bits);
            const uint8_t stream[2] = {predecessor, static_cast<uint8_t>(value)};
            // A two-byte ring read at position 1 takes stream[0] as the predecessor.
            ASSERT_EQ(is_bad_gcr(stream, 2, 1),
                      has_three_zeros(predecessor, static_cast<uint8_t>(value)) ? 1 : 0)
                << "predecessor " << int(predecessor) << " byte " << value;
        }
    }
}

// The word-wise test against has_three_zeros byte by byte: mostly good GCR with one
// bad byte planted at every position of runs of every length around the step of six
// bytes, and the predecessor's bits alone making the first byte bad.
TEST(AnyBadGcr, FindsEveryPlantedBadByteAndNoOther) {
    // A fixed seed keeps every trial the same from run to run.
    std::mt19937 random(77);
    // Bytes that are good GCR after any predecessor: no "000" even after bits 00.
    const uint8_t good[] = {0x55, 0x52, 0xA5, 0x4A, 0x92, 0x29, 0x94, 0x25, 0x49};
    // Counts 0 to 20 cover empty input and lengths on both sides of several six-byte steps.
    for (size_t count = 0; count <= 20; count++) {
        for (int trial = 0; trial < 60; trial++) {
            Bytes bytes(count);
            for (auto& b : bytes) b = good[random() % std::size(good)];
            uint8_t predecessor = static_cast<uint8_t>(random());
            // Every third trial plants a random byte, which may be good or bad; the expected
            // result is worked out independently below.
            if (count > 0 && trial % 3 == 0)
                bytes[random() % count] = static_cast<uint8_t>(random());
            if (count > 0 && trial % 5 == 0) {
                bytes[0] = 0x3F;  // starts 00: bad after a predecessor ending in 0
                predecessor = static_cast<uint8_t>(predecessor & 0xFE);
            }
            // The first byte is judged against the given predecessor, each later byte against the
            // byte before it.
            bool expected = false;
            uint8_t before = predecessor;
            for (uint8_t b : bytes) {
                expected = expected || has_three_zeros(before, b);
                before = b;
            }
            ASSERT_EQ(any_bad_gcr(bytes.data(), count, predecessor), expected)
                << "count " << count << " trial " << trial;
        }
    }
}

struct BadGcrCase {
    const char* label;
    Bytes ring;
    size_t position;
    int bad;
};

class BadGcrRing : public testing::TestWithParam<BadGcrCase> {};

// Returns 1 for a bad byte, 0 for a good one; position 0 takes the ring's last byte as its
// predecessor.
TEST_P(BadGcrRing, TakesThePredecessorFromTheRing) {
    const BadGcrCase& c = GetParam();
    EXPECT_EQ(is_bad_gcr(c.ring.data(), c.ring.size(), c.position), c.bad);
}

// In WrapsToLastByte, 0x54 ends in 00 and 0x52 begins with 0, so 000 appears; in
// SingleByteRingIsItsOwnPredecessor, 0x4C (01001100) ends in 00 before its own leading 0.
INSTANTIATE_TEST_SUITE_P(Cases, BadGcrRing,
                         testing::Values(
                             // Position 0 takes the last byte (ending in 00) as its predecessor.
                             BadGcrCase{"WrapsToLastByte", {0x52, 0x55, 0x55, 0x54}, 0, 1},
                             BadGcrCase{"WrapsToGoodLastByte", {0x52, 0x55, 0x55, 0x57}, 0, 0},
                             // The middle of the ring uses the byte before, not the last byte.
                             BadGcrCase{"MiddleUsesByteBefore", {0x55, 0x57, 0x52, 0x54}, 2, 0},
                             BadGcrCase{"Byte92AfterBits01", {0x55, 0x92}, 1, 0},
                             BadGcrCase{"Byte88AfterOnes", {0xFF, 0x88}, 1, 1},
                             BadGcrCase{"Byte88AfterZeros", {0x00, 0x88}, 1, 1},
                             BadGcrCase{"RunStartingInPredecessor", {0x56, 0x3F}, 1, 1},
                             BadGcrCase{"RunBrokenByPredecessorBit", {0x55, 0x3F}, 1, 0},
                             BadGcrCase{"SingleByteRingIsItsOwnPredecessor", {0x4C}, 0, 1}));

// Values just outside A–Z and a–z (0x40, 0x5B, 0x60, 0x7B) and bytes from 0x80 up stay as they
// are, and frompetscii undoes topetscii for all 256 values.
TEST(CharacterConversion, SwapsTheCaseOfAsciiLettersOnly) {
    EXPECT_EQ(topetscii('A'), 'a');
    EXPECT_EQ(topetscii('Z'), 'z');
    EXPECT_EQ(topetscii('a'), 'A');
    EXPECT_EQ(topetscii('z'), 'Z');
    for (int c : {0x40, 0x5B, 0x60, 0x7B, 0x30, 0x20, 0x80, 0xC1, 0xFF}) {
        EXPECT_EQ(topetscii(c), c) << c;
    }
    for (int c = 0; c < 256; c++) EXPECT_EQ(frompetscii(topetscii(c)), c) << c;
}

TEST(ReplaceBytes, ReplacesOnlyWithinTheLengthAndCounts) {
    Bytes buffer = {0x00, 0x55, 0x00, 0x00, 0x12, 0x00};
    // Only the first five bytes are scanned, so the final 0x00 stays, and the return counts the
    // three bytes replaced.
    EXPECT_EQ(replace_bytes(buffer.data(), 5, 0x00, 0xAA), 3);
    EXPECT_EQ(buffer, (Bytes{0xAA, 0x55, 0xAA, 0xAA, 0x12, 0x00}));
    // A value that never occurs gives 0 and leaves the buffer unchanged.
    EXPECT_EQ(replace_bytes(buffer.data(), buffer.size(), 0x77, 0x00), 0);
}

}  // namespace
