#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bit_framing.h"
#include "bit_support.h"
#include "case_name.h"
#include "fixtures.h"
#include "sector.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

struct StreamCase {
    const char* name;
    std::string pattern;
    Bytes expected;
};

class LinearFraming : public testing::TestWithParam<StreamCase> {};

TEST_P(LinearFraming, GivesTheBytesTheDriveSees) {
    const StreamCase& c = GetParam();
    fixtures::BitString in = fixtures::bits(c.pattern);
    EXPECT_EQ(frame_bit_stream(in.bytes.data(), in.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, LinearFraming,
    testing::Values(
        StreamCase{"NoSyncWholeBytes", "01010101 11001100", {0x55, 0xCC}},
        StreamCase{"IncompleteLastByteDropped", "01010101 1100", {0x55}},
        // Nine 1 bits are no sync: the bytes stay where they are.
        StreamCase{"NineOnesAreData", "010 111111111 0101001001 001001", {0x5F, 0xF5, 0x24}},
        // Ten 1 bits from bit 3: the byte holding the last five is completed with
        // three 1 bits, and the 0 bit after the run starts the block byte 0x52.
        StreamCase{"TenOnesAreASync", "010 1111111111 0101001001 010101", {0x5F, 0xFF, 0x52, 0x55}},
        StreamCase{"SyncAtBitZero", "1111111111 01010101", {0xFF, 0xFF, 0x55}},
        StreamCase{"SyncEndingOnABoundaryGainsNothing",
                   "01010101 11111111 11111111 01010010",
                   {0x55, 0xFF, 0xFF, 0x52}},
        StreamCase{
            "LongSyncInsideAByte", "0 11111111111111111111 01010101", {0x7F, 0xFF, 0xFF, 0x55}},
        StreamCase{"TwoSyncsEachRealigns",
                   "01 1111111111 0 1111111111 0 1010101",
                   {0x7F, 0xFF, 0x7F, 0xFF, 0x55}},
        StreamCase{"StreamEndsInsideASync", "01010101 111111111111", {0x55, 0xFF}},
        StreamCase{"Empty", "", {}}),
    fixtures::CaseName());

class CircularFraming : public testing::TestWithParam<StreamCase> {};

TEST_P(CircularFraming, StartsAtASyncAndGoesOnceRound) {
    const StreamCase& c = GetParam();
    fixtures::BitString in = fixtures::bits(c.pattern);
    EXPECT_EQ(frame_bit_circle(in.bytes.data(), in.count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, CircularFraming,
    testing::Values(
        // Reading starts at bit 4; the four bits before it end the circle after the
        // block's last six, completed with the mark's 1 bits: 010100 11.
        StreamCase{"SyncInside", "0100 1111111111 0101001001", {0xFF, 0xFF, 0x52, 0x53}},
        // The mark's first four 1 bits are the last four of the circle.
        StreamCase{"SyncAcrossTheEnd", "111111 01010010 0100 1111", {0xFF, 0xFF, 0x52, 0x4F}},
        // The first mark leads to gap bits (code 01010 10101), the second to a header
        // block: reading starts at the second. The first comes out completed to a
        // byte boundary inside the result: 0100 1111, then 111111 11.
        StreamCase{"HeaderSyncPreferred",
                   "0 1111111111 0101010101 0 1111111111 0101001001 0",
                   {0xFF, 0xFF, 0x52, 0x4F, 0xFF, 0x55, 0x5F}},
        StreamCase{"NoSync", "01010101 01010101 01010101", {}},
        StreamCase{"NineOnesOnly", "0 111111111 01010", {}},
        StreamCase{"AllOnes", "11111111 11111111 11111111", {}}, StreamCase{"Empty", "", {}}),
    fixtures::CaseName());

constexpr int TRACKS_OF_EACH_ZONE[] = {1, 18, 24, 31};

TEST(BitFraming, TrackFramedOnItsSyncsPassesUnchanged) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    for (int track : TRACKS_OF_EACH_ZONE) {
        Bytes gcr = fixtures::track_gcr(disk, track);
        EXPECT_EQ(frame_bit_stream(gcr.data(), 8 * gcr.size()), gcr) << "track " << track;
        EXPECT_FALSE(has_unframed_block(gcr.data(), gcr.size())) << "track " << track;
    }
}

// The built tracks put every sync run of 0xFF bytes behind a gap byte 0x55, whose last
// bit is a 1: the run begins at that bit, 41 bits long. A header block's GCR begins
// with the byte 0x52 (codes 01010 01001 of ID 0x08), a data block's with 0x55. Framing
// the circle turned by `offset` bits therefore starts at the header's run that begins
// first from the new bit 0, gives its 41 bits as six 0xFF bytes (one more than
// stored) and everything after it as stored, and ends with the gap byte, its last bit
// read from the mark.
Bytes expected_framing(const Bytes& gcr, size_t offset) {
    size_t bit_count = 8 * gcr.size();
    size_t best_start = bit_count;
    size_t best_byte = 0;
    for (size_t p = 0; p < gcr.size(); p++) {
        size_t before = (p + gcr.size() - 1) % gcr.size();
        size_t next = (p + 1) % gcr.size();
        // A lone 0xFF byte can occur inside GCR data (eight 1 bits); sync runs are longer.
        if (gcr[p] != 0xFF || gcr[next] != 0xFF || gcr[before] == 0xFF) continue;
        EXPECT_EQ(gcr[before], 0x55);
        size_t block = p;
        while (gcr[block % gcr.size()] == 0xFF) block++;
        if (gcr[block % gcr.size()] != 0x52) continue;
        size_t start = (8 * p + bit_count - 1 - offset % bit_count) % bit_count;
        if (start < best_start) {
            best_start = start;
            best_byte = p;
        }
    }
    Bytes out;
    out.reserve(gcr.size() + 1);
    out.push_back(0xFF);
    out.insert(out.end(), gcr.begin() + static_cast<long>(best_byte), gcr.end());
    out.insert(out.end(), gcr.begin(), gcr.begin() + static_cast<long>(best_byte));
    return out;
}

void expect_sectors_read(const Bytes& framed, const fixtures::TestDisk& disk, int track,
                         const std::string& where) {
    for (int s = 0; s < sector_map[track]; s++) {
        uint8_t record[SECTOR_RECORD_SIZE] = {};
        EXPECT_EQ(convert_GCR_sector(framed.data(), framed.data() + framed.size(), record, track, s,
                                     disk.id),
                  ERR_OK)
            << where << " sector " << s;
        EXPECT_TRUE(
            std::equal(disk.sector(track, s).begin(), disk.sector(track, s).end(), record + 1))
            << where << " sector " << s;
    }
}

// Byte positions at which the turned track begins: inside the header sync, the header
// block, the data sync and the data block of sector 0, and inside the padding at the
// end, so that a sync, a header and a data block each lie across the end of the circle.
constexpr size_t START_BYTES[] = {2, 8, 26, 200, 0};

TEST(BitFraming, TrackTurnedByAnyBitOffsetReadsAsFramed) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 11);
    for (int track : TRACKS_OF_EACH_ZONE) {
        Bytes gcr = fixtures::track_gcr(disk, track);
        for (size_t start : START_BYTES) {
            for (size_t shift = 1; shift <= 7; shift++) {
                size_t offset = start == 0 ? 8 * (gcr.size() - 3) + shift : 8 * start + shift;
                std::string where =
                    "track " + std::to_string(track) + " offset " + std::to_string(offset);
                Bytes turned = fixtures::rotate_bits(gcr, offset);
                EXPECT_TRUE(has_unframed_block(turned.data(), turned.size())) << where;
                Bytes framed = frame_bit_circle(turned.data(), 8 * turned.size());
                EXPECT_EQ(framed, expected_framing(gcr, offset)) << where;
                expect_sectors_read(framed, disk, track, where);
            }
        }
    }
}

TEST(BitFraming, TrackTurnedByWholeBytesNeedsNoFraming) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 3);
    Bytes gcr = fixtures::track_gcr(disk, 18);
    for (size_t start : START_BYTES) {
        Bytes turned = fixtures::rotate_bits(gcr, 8 * start);
        EXPECT_FALSE(has_unframed_block(turned.data(), turned.size())) << "start " << start;
    }
}

// One sector whose header alone, or whose data block alone, stands behind a sync.
TEST(BitFraming, EitherBlockOutOfStepMakesTheTrackUnframed) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 5);
    fixtures::TrackLayout header_only;
    header_only.data_sync = 0;
    fixtures::TrackLayout data_only;
    data_only.header_sync = 0;
    for (const fixtures::TrackLayout& layout : {header_only, data_only}) {
        fixtures::TrackLayout padded = layout;
        padded.length = 400;
        Bytes gcr =
            fixtures::encode_sector(disk.sector(5, 0).data(), 5, 0, disk.id, ERR_OK, padded);
        gcr.resize(400, 0x55);
        EXPECT_FALSE(has_unframed_block(gcr.data(), gcr.size()));
        for (size_t shift = 1; shift <= 7; shift++) {
            Bytes turned = fixtures::rotate_bits(gcr, shift);
            EXPECT_TRUE(has_unframed_block(turned.data(), turned.size())) << "shift " << shift;
        }
    }
}

// Syncs out of step with the bytes but followed by gap bits only, a killer track and
// an empty one hold no block.
TEST(BitFraming, TracksWithoutBlocksNeedNoFraming) {
    Bytes gaps;
    for (int i = 0; i < 10; i++) {
        gaps.insert(gaps.end(), 5, 0xFF);
        gaps.insert(gaps.end(), 20, 0x55);
    }
    const Bytes tracks[] = {fixtures::rotate_bits(gaps, 3), Bytes(6250, 0xFF), Bytes(6250, 0x00)};
    for (const Bytes& track : tracks) {
        EXPECT_FALSE(has_unframed_block(track.data(), track.size()));
    }
    EXPECT_FALSE(has_unframed_block(nullptr, 0));
}

// Bit i of a circle of bytes, most significant bit first.
unsigned circle_bit(const Bytes& circle, size_t i) {
    return (circle[i / 8 % circle.size()] >> (7 - i % 8)) & 1u;
}

// The rule stated bit by bit: some 0 bit that is not the first of its byte has ten 1
// bits before it round the circle, and the ten bits from it are the GCR code of 08
// (01010 01001) or of 07 (01010 10111).
bool unframed_by_definition(const Bytes& circle) {
    const size_t n = 8 * circle.size();
    for (size_t i = 0; i < n; i++) {
        if (i % 8 == 0 || circle_bit(circle, i) != 0) continue;
        bool run = true;
        for (size_t k = 1; k <= 10 && run; k++) run = circle_bit(circle, i + 10 * n - k) == 1;
        if (!run) continue;
        unsigned word = 0;
        for (size_t k = 0; k < 10; k++) word = word << 1 | circle_bit(circle, i + k);
        if (word == 0b0101001001 || word == 0b0101010111) return true;
    }
    return false;
}

// Circles of 1 to 40 bytes: random bytes, 0xFF runs, and sync runs of 9 to 12 bits
// at any bit followed by a block ID's code or by random bits.
Bytes random_circle(uint32_t& state) {
    const size_t bytes = 1 + fixtures::next_random(state) % 40;
    std::vector<unsigned> bits;
    while (bits.size() < 8 * bytes) {
        const uint32_t pick = fixtures::next_random(state);
        switch (pick % 6) {
        case 0:
        case 1:
        case 2:
            for (int k = 0; k < 8; k++) bits.push_back((pick >> (8 + k)) & 1u);
            break;
        case 3:
            bits.insert(bits.end(), 8, 1u);
            break;
        default: {
            bits.insert(bits.end(), 9 + (pick >> 4) % 4, 1u);
            const unsigned code = pick % 3 == 0   ? 0b0101001001u
                                  : pick % 3 == 1 ? 0b0101010111u
                                                  : (pick >> 8) & 0x3FF;
            for (int k = 9; k >= 0; k--) bits.push_back((code >> k) & 1u);
        }
        }
    }
    Bytes circle(bytes, 0);
    for (size_t i = 0; i < 8 * bytes; i++)
        circle[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
    return circle;
}

TEST(BitFraming, UnframedBlockFoundExactlyAsTheRuleSays) {
    uint32_t state = 2024;
    int unframed = 0;
    for (int round = 0; round < 3000; round++) {
        const Bytes circle = random_circle(state);
        const bool expected = unframed_by_definition(circle);
        unframed += expected ? 1 : 0;
        ASSERT_EQ(has_unframed_block(circle.data(), circle.size()), expected)
            << "round " << round << ", " << circle.size() << " bytes";
    }
    // Both answers must be common for the comparison to mean anything.
    EXPECT_GT(unframed, 300);
    EXPECT_LT(unframed, 2700);
}

}  // namespace
