// The sector codec: the encoder's exact output, encode-then-decode of every error on a
// whole track, which error wins when a sector has several, sectors that wrap around
// the end of the track, tracks without usable syncs, and the two disk IDs.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "fixtures.h"
#include "gcr_code.h"
#include "sector.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

constexpr int TRACK = 18;
constexpr int SECTOR = 3;
constexpr int SECTORS_18 = 19;
constexpr int CAPACITY_18 = 7142;
const uint8_t ID[2] = {'A', 'B'};

// Independent 4-to-5 encoder from the 1541 code table, for expected values.
constexpr uint8_t NYBBLE_CODES[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                      0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};

Bytes gcr_of(const Bytes& plain) {
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t byte : plain) {
        for (int nybble : {byte >> 4, byte & 0x0F}) {
            bits = (bits << 5) | NYBBLE_CODES[nybble];
            count += 5;
            while (count >= 8) {
                out.push_back(static_cast<uint8_t>(bits >> (count - 8)));
                count -= 8;
            }
        }
    }
    return out;
}

Bytes repeat(uint8_t value, int count) { return Bytes(count, value); }

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The decoded header: block ID, checksum, sector, track, second ID, first ID, 0F 0F.
Bytes header_bytes(int track, int sector, const uint8_t* id, uint8_t block_id = 0x08,
                   uint8_t checksum_flip = 0) {
    uint8_t checksum = static_cast<uint8_t>(sector ^ track ^ id[1] ^ id[0] ^ checksum_flip);
    return {
        block_id, checksum, static_cast<uint8_t>(sector), static_cast<uint8_t>(track), id[1], id[0],
        0x0F,     0x0F};
}

// The decoded data block: block ID, 256 data bytes, checksum, 00 00.
Bytes data_block(const Bytes& data, uint8_t block_id = 0x07, uint8_t checksum_flip = 0) {
    Bytes block;
    block.reserve(data.size() + 3);
    block.push_back(block_id);
    block.insert(block.end(), data.begin(), data.end());
    block.push_back(static_cast<uint8_t>(fixtures::xor_of(data.data(), 256) ^ checksum_flip));
    block.push_back(0x00);
    block.push_back(0x00);
    return block;
}

// One sector in the encoder's layout from GCR blocks given as they are.
Bytes sector_from_gcr(const Bytes& header_gcr, const Bytes& data_gcr) {
    return concat(
        {repeat(0xFF, 5), header_gcr, repeat(0x55, 9), repeat(0xFF, 5), data_gcr, repeat(0x55, 7)});
}

Bytes sector_data(uint32_t seed) {
    Bytes data(SECTOR_DATA_SIZE);
    for (int i = 0; i < SECTOR_DATA_SIZE; i++)
        data[i] = static_cast<uint8_t>((i * 37 + seed * 11) ^ (i >> 3));
    return data;
}

// Track 18 with the good sectors of `sector_data` around `custom` in place of SECTOR,
// padded with gap bytes to the zone's capacity.
Bytes track_with(const Bytes& custom) {
    Bytes track;
    for (int s = 0; s < SECTORS_18; s++) {
        Bytes sector = s == SECTOR
                           ? custom
                           : fixtures::encode_sector(sector_data(s).data(), TRACK, s, ID, ERR_OK);
        track.insert(track.end(), sector.begin(), sector.end());
    }
    track.resize(CAPACITY_18, 0x55);
    return track;
}

struct Decoded {
    uint8_t result;
    uint8_t record[SECTOR_RECORD_SIZE];
    std::string printed;
};

Decoded decode(const Bytes& track, int track_number, int sector, const uint8_t* id) {
    Decoded d{};
    d.printed = fixtures::capture_stdout([&] {
        d.result = convert_GCR_sector(track.data(), track.data() + track.size(), d.record,
                                      track_number, sector, id);
    });
    return d;
}

bool is_default_record(const uint8_t* record) {
    if (record[0] != 0x07 || record[1] != 0x4B) return false;
    for (int i = 2; i <= 256; i++) {
        if (record[i] != 0x01) return false;
    }
    return true;
}

class VerboseOff : public fixtures::ScannerStateTest {};

// --- Encoder ---------------------------------------------------------------

TEST(SectorEncoding, Track18Sector0WithIdAB) {
    const uint8_t id[2] = {0x41, 0x42};
    const Bytes zeros(256, 0x00);
    uint8_t out[ENCODED_SECTOR_SIZE];
    convert_sector_to_GCR(zeros.data(), out, 18, 0, id, ERR_OK);

    // Header checksum 0x11 = 0x00 ^ 0x12 ^ 0x42 ^ 0x41; the data block is 07, then
    // 256 zeros, checksum 00 and 00 00: one group 07 00 00 00, then 64 zero groups.
    const Bytes zero_group = {0x52, 0x94, 0xA5, 0x29, 0x4A};
    Bytes data_gcr = gcr_of({0x07, 0x00, 0x00, 0x00});
    for (int g = 0; g < 64; g++)
        data_gcr.insert(data_gcr.end(), zero_group.begin(), zero_group.end());
    const Bytes expected =
        concat({repeat(0xFF, 5), gcr_of({0x08, 0x11, 0x00, 0x12}), gcr_of({0x42, 0x41, 0x0F, 0x0F}),
                repeat(0x55, 9), repeat(0xFF, 5), data_gcr, repeat(0x55, 7)});
    ASSERT_EQ(expected.size(), static_cast<size_t>(ENCODED_SECTOR_SIZE));
    EXPECT_EQ(Bytes(out, out + ENCODED_SECTOR_SIZE), expected);
}

// What each error value makes of the 361 bytes: which parts are there, and what
// header and data block they hold.
struct EncodingCase {
    const char* label;
    uint8_t error;
    bool header;
    bool data;
    uint8_t header_id_flip;   // XORed into both ID bytes of the header
    uint8_t header_sum_flip;  // XORed into the header checksum after it is computed
    uint8_t data_sum_flip;
};

class SectorEncodingErrors : public testing::TestWithParam<EncodingCase> {};

TEST_P(SectorEncodingErrors, ShapesTheSector) {
    const EncodingCase& c = GetParam();
    const Bytes data = sector_data(9);
    uint8_t out[ENCODED_SECTOR_SIZE];
    convert_sector_to_GCR(data.data(), out, TRACK, SECTOR, ID, c.error);
    const Bytes encoded(out, out + ENCODED_SECTOR_SIZE);

    const uint8_t header_id[2] = {static_cast<uint8_t>(ID[0] ^ c.header_id_flip),
                                  static_cast<uint8_t>(ID[1] ^ c.header_id_flip)};
    Bytes header_part = repeat(0x55, 15);
    if (c.header) {
        header_part =
            concat({repeat(0xFF, 5),
                    gcr_of(header_bytes(TRACK, SECTOR, header_id, 0x08, c.header_sum_flip))});
    }
    Bytes data_part = repeat(0x55, 5 + 325);
    if (c.data)
        data_part = concat({repeat(0xFF, 5), gcr_of(data_block(data, 0x07, c.data_sum_flip))});
    const Bytes expected = concat({header_part, repeat(0x55, 9), data_part, repeat(0x55, 7)});
    EXPECT_EQ(encoded, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SectorEncodingErrors,
    testing::Values(EncodingCase{"Ok", ERR_OK, true, true, 0, 0, 0},
                    EncodingCase{"NoSync", ERR_NO_SYNC, false, false, 0, 0, 0},
                    EncodingCase{"NoHeader", ERR_NO_HEADER, false, true, 0, 0, 0},
                    EncodingCase{"NoData", ERR_NO_DATA, true, false, 0, 0, 0},
                    EncodingCase{"DataChecksum", ERR_DATA_CHECKSUM, true, true, 0, 0, 0xFF},
                    EncodingCase{"HeaderChecksum", ERR_HEADER_CHECKSUM, true, true, 0, 0xFF, 0},
                    // The complemented ID goes into the checksum, which stays right.
                    EncodingCase{"IdMismatch", ERR_ID_MISMATCH, true, true, 0xFF, 0, 0},
                    EncodingCase{"UnknownValueGivesGoodSector", 7, true, true, 0, 0, 0}));

// Illegal GCR: one data byte's high code is written as 00000 and the byte reads as
// 0xFF; the stored checksum covers it as it reads. The byte is the first data byte that
// is 0xFF already, else data byte 254 (the last in the groups tested for bad GCR).
TEST(SectorEncodingBadGcr, OneDataByteGetsAnIllegalHighCode) {
    struct Case {
        const char* what;
        int ff_at;     // where a 0xFF is put, -1 = nowhere
        int expected;  // the data byte that gets the illegal code
    };
    const Case cases[] = {{"0xFF at 100", 100, 100},
                          {"0xFF at 0", 0, 0},
                          {"no 0xFF", -1, 254},
                          {"only byte 255 is 0xFF", 255, 254}};
    for (const Case& c : cases) {
        Bytes data = sector_data(12);
        for (uint8_t& b : data) b = b == 0xFF ? 0xFE : b;
        if (c.ff_at >= 0) data[c.ff_at] = 0xFF;
        uint8_t out[ENCODED_SECTOR_SIZE];
        convert_sector_to_GCR(data.data(), out, TRACK, SECTOR, ID, ERR_BAD_GCR);

        // The data block of the data as given, with the checksum of the data as read.
        Bytes as_read = data;
        as_read[c.expected] = 0xFF;
        Bytes data_gcr =
            gcr_of(data_block(data, 0x07, static_cast<uint8_t>(data[c.expected] ^ 0xFF)));
        const int first_bit = 10 * (c.expected + 1);  // after the block ID
        for (int bit = first_bit; bit < first_bit + 5; bit++) {
            data_gcr[bit / 8] = static_cast<uint8_t>(data_gcr[bit / 8] & ~(0x80 >> (bit % 8)));
        }
        const Bytes expected = sector_from_gcr(gcr_of(header_bytes(TRACK, SECTOR, ID)), data_gcr);
        EXPECT_EQ(Bytes(out, out + ENCODED_SECTOR_SIZE), expected) << c.what;

        Decoded d = decode(track_with(expected), TRACK, SECTOR, ID);
        EXPECT_EQ(d.result, ERR_BAD_GCR) << c.what;
        EXPECT_EQ(Bytes(d.record + 1, d.record + 257), as_read) << c.what;
    }
}

// --- Encode, then decode on a whole track ----------------------------------

struct RoundTripCase {
    const char* label;
    uint8_t encoded_error;
    uint8_t decoded;
    enum { DATA, DEFAULT, ANY } record;
};

class SectorRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(SectorRoundTrip, DecodesTheEncodedError) {
    const RoundTripCase& c = GetParam();
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 3);
    disk.error(TRACK, SECTOR) = c.encoded_error;
    const Bytes track = fixtures::track_gcr(disk, TRACK);

    Decoded d = decode(track, TRACK, SECTOR, disk.id);
    EXPECT_EQ(d.result, c.decoded);
    const fixtures::SectorData& data = disk.sector(TRACK, SECTOR);
    if (c.record == RoundTripCase::DATA) {
        EXPECT_EQ(0, std::memcmp(d.record + 1, data.data(), SECTOR_DATA_SIZE));
    } else if (c.record == RoundTripCase::DEFAULT) {
        EXPECT_TRUE(is_default_record(d.record));
    }
    // The sectors around it are not disturbed.
    for (int s : {SECTOR - 1, SECTOR + 1}) {
        Decoded n = decode(track, TRACK, s, disk.id);
        EXPECT_EQ(n.result, ERR_OK) << "sector " << s;
        EXPECT_EQ(0, std::memcmp(n.record + 1, disk.sector(TRACK, s).data(), SECTOR_DATA_SIZE));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SectorRoundTrip,
    testing::Values(
        RoundTripCase{"Ok", ERR_OK, ERR_OK, RoundTripCase::DATA},
        RoundTripCase{"NoHeader", ERR_NO_HEADER, ERR_NO_HEADER, RoundTripCase::DEFAULT},
        // The next sector's header is met where the data block should be.
        RoundTripCase{"NoData", ERR_NO_DATA, ERR_NO_DATA, RoundTripCase::ANY},
        RoundTripCase{"DataChecksum", ERR_DATA_CHECKSUM, ERR_DATA_CHECKSUM, RoundTripCase::DATA},
        RoundTripCase{"HeaderChecksum", ERR_HEADER_CHECKSUM, ERR_HEADER_CHECKSUM,
                      RoundTripCase::DATA},
        RoundTripCase{"IdMismatch", ERR_ID_MISMATCH, ERR_ID_MISMATCH, RoundTripCase::DATA},
        RoundTripCase{"BadGcr", ERR_BAD_GCR, ERR_BAD_GCR, RoundTripCase::ANY},
        RoundTripCase{"UnknownEncodesGood", 10, ERR_OK, RoundTripCase::DATA}));

TEST(SectorRoundTrip, StoredChecksumOfADataChecksumErrorIsComplemented) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 4);
    disk.error(TRACK, SECTOR) = ERR_DATA_CHECKSUM;
    Decoded d = decode(fixtures::track_gcr(disk, TRACK), TRACK, SECTOR, disk.id);
    const fixtures::SectorData& data = disk.sector(TRACK, SECTOR);
    EXPECT_EQ(d.record[0], 0x07);
    EXPECT_EQ(d.record[257], static_cast<uint8_t>(~fixtures::xor_of(data.data(), 256)));
    EXPECT_EQ(d.record[258], 0x00);
    EXPECT_EQ(d.record[259], 0x00);
}

TEST(SectorRoundTrip, WholeTrackWithoutSyncDecodesAsNoSync) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 5);
    for (int s = 0; s < SECTORS_18; s++) disk.error(TRACK, s) = ERR_NO_SYNC;
    const Bytes track = fixtures::track_gcr(disk, TRACK);
    for (int s : {0, SECTOR, SECTORS_18 - 1}) {
        Decoded d = decode(track, TRACK, s, disk.id);
        EXPECT_EQ(d.result, ERR_NO_SYNC);
        EXPECT_TRUE(is_default_record(d.record));
    }
}

// --- Several faults in one sector: the first error found wins ---------------

// Data with 0xFF at data bytes 3 and 255 (record bytes 4 and 256): clearing their codes
// puts bad GCR there without changing what they decode to.
Bytes fault_data() {
    Bytes data(SECTOR_DATA_SIZE, 0x00);
    data[0] = 0x12;
    data[3] = 0xFF;
    data[255] = 0xFF;
    return data;  // XOR of the data: 0x12
}

struct Faults {
    uint8_t header_id = 0x08;
    uint8_t header_sum_flip = 0;
    bool header_bad_gcr = false;
    bool other_id = false;
    uint8_t data_id = 0x07;
    uint8_t data_sum_flip = 0;
    bool data_bad_gcr = false;        // in the tested part of the block
    bool last_group_bad_gcr = false;  // in the last group, which is not tested
};

Bytes faulty_sector(const Faults& f) {
    const uint8_t other[2] = {'X', 'Y'};
    Bytes header_gcr = gcr_of(
        header_bytes(TRACK, SECTOR, f.other_id ? other : ID, f.header_id, f.header_sum_flip));
    // The last header GCR byte only carries the codes of header byte 7 (0x0F).
    if (f.header_bad_gcr) header_gcr[9] = 0x00;
    Bytes data_gcr = gcr_of(data_block(fault_data(), f.data_id, f.data_sum_flip));
    if (f.data_bad_gcr) fixtures::clear_codes_of_byte(&data_gcr[5], 0);          // record byte 4
    if (f.last_group_bad_gcr) fixtures::clear_codes_of_byte(&data_gcr[320], 0);  // record byte 256
    return sector_from_gcr(header_gcr, data_gcr);
}

struct PrecedenceCase {
    const char* label;
    Faults faults;
    uint8_t result;
    std::string printed;  // with verbose on
    bool data_decoded;
};

class SectorPrecedence : public VerboseOff, public testing::WithParamInterface<PrecedenceCase> {};

TEST_P(SectorPrecedence, FirstErrorWins) {
    const PrecedenceCase& c = GetParam();
    verbose = 1;
    Decoded d = decode(track_with(faulty_sector(c.faults)), TRACK, SECTOR, ID);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.printed, c.printed);
    if (c.data_decoded) {
        EXPECT_EQ(0, std::memcmp(d.record + 1, fault_data().data(), SECTOR_DATA_SIZE));
    }
}

// Header lines show the XOR of header bytes 1..4 and byte 5 (the first ID, 'A' = 0x41);
// a flipped checksum makes the XOR 0x41 ^ 0xFF = 0xbe. Data lines show the XOR of the
// data (0x12) and the stored checksum (0x12 ^ 0xFF = 0xed).
const std::string HEAD_LINE = "(S3 HEAD_CHKSUM $be != $41)\n";
const std::string DATA_LINE = "(S3 DATA_CHKSUM $12 != $ed)\n";
const std::string BAD_GCR_LINE = "Bad GCR in data!\n";

Faults with(const std::function<void(Faults&)>& change) {
    Faults f;
    change(f);
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SectorPrecedence,
    testing::Values(PrecedenceCase{"Clean", {}, ERR_OK, "", true},
                    PrecedenceCase{"WrongHeaderIdBeatsHeaderChecksum", with([](Faults& f) {
                                       f.header_id = 0x09;
                                       f.header_sum_flip = 0xFF;
                                   }),
                                   ERR_NO_HEADER, "(S3 HEAD_CHKSUM $be != $41)\n", true},
                    PrecedenceCase{"HeaderChecksumBeatsDataChecksum", with([](Faults& f) {
                                       f.header_sum_flip = 0xFF;
                                       f.data_sum_flip = 0xFF;
                                   }),
                                   ERR_HEADER_CHECKSUM, HEAD_LINE + DATA_LINE, true},
                    PrecedenceCase{"HeaderChecksumBeatsHeaderGcr", with([](Faults& f) {
                                       f.header_sum_flip = 0xFF;
                                       f.header_bad_gcr = true;
                                   }),
                                   ERR_HEADER_CHECKSUM, HEAD_LINE, true},
                    PrecedenceCase{"HeaderGcrAlone",
                                   with([](Faults& f) { f.header_bad_gcr = true; }), ERR_BAD_GCR,
                                   BAD_GCR_LINE, true},
                    PrecedenceCase{"HeaderGcrBeatsOtherId", with([](Faults& f) {
                                       f.header_bad_gcr = true;
                                       f.other_id = true;
                                   }),
                                   ERR_BAD_GCR, BAD_GCR_LINE, true},
                    PrecedenceCase{"OtherIdAlone", with([](Faults& f) { f.other_id = true; }),
                                   ERR_ID_MISMATCH, "", true},
                    PrecedenceCase{"OtherIdBeatsDataBlockId", with([](Faults& f) {
                                       f.other_id = true;
                                       f.data_id = 0x09;
                                   }),
                                   ERR_ID_MISMATCH, "", true},
                    PrecedenceCase{"DataBlockIdBeatsDataChecksum", with([](Faults& f) {
                                       f.data_id = 0x09;
                                       f.data_sum_flip = 0xFF;
                                   }),
                                   ERR_NO_DATA, DATA_LINE, true},
                    PrecedenceCase{"DataChecksumBeatsDataGcr", with([](Faults& f) {
                                       f.data_sum_flip = 0xFF;
                                       f.data_bad_gcr = true;
                                   }),
                                   ERR_DATA_CHECKSUM, DATA_LINE, true},
                    PrecedenceCase{"DataGcrAlone", with([](Faults& f) { f.data_bad_gcr = true; }),
                                   ERR_BAD_GCR, BAD_GCR_LINE, true},
                    PrecedenceCase{"LastDataGroupIsNotTested",
                                   with([](Faults& f) { f.last_group_bad_gcr = true; }), ERR_OK, "",
                                   true}));

TEST_F(VerboseOff, ChecksumLinesNeedVerbose) {
    Faults f;
    f.header_sum_flip = 0xFF;
    f.data_sum_flip = 0xFF;
    Decoded d = decode(track_with(faulty_sector(f)), TRACK, SECTOR, ID);
    EXPECT_EQ(d.result, ERR_HEADER_CHECKSUM);
    EXPECT_EQ(d.printed, "");
    f = Faults{};
    f.data_bad_gcr = true;
    d = decode(track_with(faulty_sector(f)), TRACK, SECTOR, ID);
    EXPECT_EQ(d.result, ERR_BAD_GCR);
    EXPECT_EQ(d.printed, BAD_GCR_LINE);
}

// A header whose only sync is the run wrapping from the track's end to its start: no
// sync follows it before the end of the doubled data, and a missing data block
// overrides the header checksum error found before.
TEST_F(VerboseOff, MissingDataSyncOverridesEarlierErrors) {
    verbose = 1;
    const Bytes header = gcr_of(header_bytes(TRACK, SECTOR, ID, 0x08, 0xFF));
    Bytes track = concat({header, repeat(0x55, 385), repeat(0xFF, 5)});
    ASSERT_EQ(track.size(), 400u);
    Decoded d = decode(track, TRACK, SECTOR, ID);
    EXPECT_EQ(d.result, ERR_NO_DATA);
    EXPECT_EQ(d.printed, HEAD_LINE);
}

// A data block cut off by the end of the doubled data keeps the groups decoded so far.
TEST(SectorDecoding, DataBlockCutOffByTheEndIsNoData) {
    Bytes track =
        concat({repeat(0x55, 20), repeat(0xFF, 5), gcr_of(header_bytes(TRACK, SECTOR, ID)),
                repeat(0x55, 9), repeat(0xFF, 5)});
    // The data sync at the end of the first copy is followed by only 49 bytes.
    Decoded d = decode(track, TRACK, SECTOR, ID);
    EXPECT_EQ(d.result, ERR_NO_DATA);
}

// The second search takes any block naming the track and sector except data blocks:
// a data block whose bytes 2 and 3 read as this sector and track is passed over.
TEST(SectorDecoding, SecondSearchPassesOverDataBlocks) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 6);
    disk.error(TRACK, SECTOR) = ERR_NO_HEADER;
    fixtures::SectorData& before = disk.sector(TRACK, SECTOR - 1);
    before[1] = SECTOR;  // record byte 2
    before[2] = TRACK;   // record byte 3
    Decoded d = decode(fixtures::track_gcr(disk, TRACK), TRACK, SECTOR, disk.id);
    EXPECT_EQ(d.result, ERR_NO_HEADER);
    EXPECT_TRUE(is_default_record(d.record));
}

// The first search runs over the whole track before the second: a header of this
// sector with the disk's ID wins over an earlier block naming the sector with another
// ID, and the sector decodes from the later copy.
TEST(SectorDecoding, HeaderWithTheDisksIdWinsOverAnEarlierForeignHeader) {
    const uint8_t other_id[2] = {'X', 'Y'};
    const Bytes foreign = sector_from_gcr(gcr_of(header_bytes(TRACK, SECTOR, other_id)),
                                          gcr_of(data_block(sector_data(99))));
    const Bytes custom = concat(
        {foreign, fixtures::encode_sector(sector_data(SECTOR).data(), TRACK, SECTOR, ID, ERR_OK)});
    Decoded d = decode(track_with(custom), TRACK, SECTOR, ID);
    EXPECT_EQ(d.result, ERR_OK);
    const Bytes expected = sector_data(SECTOR);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), d.record + 1));
}

// --- Sectors that run over the end of the track -----------------------------

TEST(SectorDecoding, SectorsWrappingAroundTheTrackEndDecode) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 8);
    const Bytes revolution = fixtures::track_gcr(disk, TRACK);
    const int base = ENCODED_SECTOR_SIZE * 7;  // sector 7 of the encoder's layout
    // Cut inside the header sync, the header, the header gap, the data sync, the data
    // block, its last group and the tail gap.
    for (int offset : {2, 8, 20, 26, 129, 352, 357}) {
        const Bytes rotated =
            fixtures::make_capture(revolution, base + offset, static_cast<int>(revolution.size()));
        for (int s = 0; s < SECTORS_18; s++) {
            Decoded d = decode(rotated, TRACK, s, disk.id);
            ASSERT_EQ(d.result, ERR_OK) << "cut at " << offset << ", sector " << s;
            ASSERT_EQ(0, std::memcmp(d.record + 1, disk.sector(TRACK, s).data(), SECTOR_DATA_SIZE))
                << "cut at " << offset << ", sector " << s;
        }
    }
}

// --- Tracks that cannot be decoded ------------------------------------------

// One sector of track 1 at `position` on a 7692-byte track of gap bytes.
Bytes lonely_sector_track(const std::vector<int>& positions) {
    Bytes track(7692, 0x55);
    const Bytes data = sector_data(2);
    for (size_t i = 0; i < positions.size(); i++) {
        Bytes sector = fixtures::encode_sector(data.data(), 1, static_cast<int>(i), ID, ERR_OK);
        std::copy(sector.begin(), sector.end(), track.begin() + positions[i]);
    }
    return track;
}

struct NoSyncCase {
    const char* label;
    std::function<Bytes()> track;
    int track_number;
};

class SectorNoSync : public testing::TestWithParam<NoSyncCase> {};

TEST_P(SectorNoSync, DecodesAsNoSyncWithTheDefaultRecord) {
    const NoSyncCase& c = GetParam();
    Decoded d = decode(c.track(), c.track_number, 0, ID);
    EXPECT_EQ(d.result, ERR_NO_SYNC);
    EXPECT_TRUE(is_default_record(d.record));
}

INSTANTIATE_TEST_SUITE_P(Tracks, SectorNoSync,
                         testing::Values(NoSyncCase{"AllGap", [] { return Bytes(7692, 0x55); }, 1},
                                         NoSyncCase{"AllSync", [] { return Bytes(7692, 0xFF); }, 1},
                                         NoSyncCase{"SyncsTooFarApart",
                                                    [] { return lonely_sector_track({0}); }, 1},
                                         NoSyncCase{"SyncsTooFarApartAcrossTheWrap",
                                                    [] {
                                                        return lonely_sector_track({2000, 4000});
                                                    },
                                                    1}));

// The wrap gap of this track (from the last mark to the first in the next copy) is
// just under 5376 bytes, so its sectors decode.
TEST(SectorNoSync, SyncsCloseEnoughAcrossTheWrapDecode) {
    Decoded d = decode(lonely_sector_track({2000, 4500}), 1, 0, ID);
    EXPECT_EQ(d.result, ERR_OK);
    EXPECT_EQ(0, std::memcmp(d.record + 1, sector_data(2).data(), SECTOR_DATA_SIZE));
}

TEST(SectorNoSync, TrackAbove40AndEmptyRangeLeaveTheRecord) {
    fixtures::TestDisk disk = fixtures::make_random_disk(40, 9);
    const Bytes track41 = fixtures::track_gcr(disk, 40);  // a good track, asked for as 41 / 42
    for (int track_number : {41, 42}) {
        uint8_t record[SECTOR_RECORD_SIZE];
        std::memset(record, 0xAA, sizeof record);
        EXPECT_EQ(convert_GCR_sector(track41.data(), track41.data() + track41.size(), record,
                                     track_number, 0, disk.id),
                  ERR_NO_SYNC);
        EXPECT_EQ(Bytes(record, record + SECTOR_RECORD_SIZE), repeat(0xAA, SECTOR_RECORD_SIZE));
    }
    uint8_t record[SECTOR_RECORD_SIZE];
    std::memset(record, 0xAA, sizeof record);
    EXPECT_EQ(convert_GCR_sector(track41.data(), track41.data(), record, 40, 0, disk.id),
              ERR_NO_SYNC);
    EXPECT_EQ(Bytes(record, record + SECTOR_RECORD_SIZE), repeat(0xAA, SECTOR_RECORD_SIZE));
}

// --- Disk IDs -----------------------------------------------------------------

// A slot holding track 18 of a disk with format ID XY whose BAM says PQ.
Bytes directory_slot(uint8_t sector0_error = ERR_OK) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 10, 'X', 'Y');
    disk.sector(18, 0)[0xA2] = 'P';
    disk.sector(18, 0)[0xA3] = 'Q';
    disk.error(18, 0) = sector0_error;
    Bytes slot = fixtures::make_capture(fixtures::track_gcr(disk, 18), 1500, CAPACITY_18);
    slot.resize(RAW_TRACK_SIZE, 0x00);
    return slot;
}

TEST(DiskId, FormatIdComesFromTheSectorHeader) {
    uint8_t id[2] = {0, 0};
    EXPECT_EQ(extract_id(directory_slot().data(), id), 1);
    EXPECT_EQ(id[0], 'X');
    EXPECT_EQ(id[1], 'Y');
    // The header checksum is not looked at.
    uint8_t id2[2] = {0, 0};
    EXPECT_EQ(extract_id(directory_slot(ERR_HEADER_CHECKSUM).data(), id2), 1);
    EXPECT_EQ(id2[0], 'X');
    EXPECT_EQ(id2[1], 'Y');
}

TEST(DiskId, NoHeaderOfSector0GivesNothing) {
    uint8_t id[2] = {'k', 'k'};
    EXPECT_EQ(extract_id(directory_slot(ERR_NO_HEADER).data(), id), 0);
    Bytes blank(RAW_TRACK_SIZE, 0x55);
    EXPECT_EQ(extract_id(blank.data(), id), 0);
    // The only mark sits at the very end of the slot: nothing behind it is read.
    blank[RAW_TRACK_SIZE - 4] = 0x57;
    blank[RAW_TRACK_SIZE - 3] = 0xFF;
    blank[RAW_TRACK_SIZE - 2] = 0xFF;
    blank[RAW_TRACK_SIZE - 1] = 0x52;
    EXPECT_EQ(extract_id(blank.data(), id), 0);
    EXPECT_EQ(id[0], 'k');
    EXPECT_EQ(id[1], 'k');
}

TEST(DiskId, CosmeticIdComesFromTheDirectoryHeaderData) {
    uint8_t id[2] = {0, 0};  // compared with the headers' XY: an ID mismatch, accepted
    EXPECT_EQ(extract_cosmetic_id(directory_slot().data(), id), 1);
    EXPECT_EQ(id[0], 'P');
    EXPECT_EQ(id[1], 'Q');
}

TEST(DiskId, CosmeticIdNeedsADecodableDirectoryHeader) {
    // With the zero ID every found header is an ID mismatch, which comes before any
    // data error: only header errors make the directory header undecodable.
    for (uint8_t error : {ERR_HEADER_CHECKSUM, ERR_NO_HEADER}) {
        uint8_t id[2] = {0, 0};
        fixtures::capture_stdout(
            [&] { EXPECT_EQ(extract_cosmetic_id(directory_slot(error).data(), id), 0); });
        EXPECT_EQ(id[0], 0) << int(error);
        EXPECT_EQ(id[1], 0) << int(error);
    }
}

}  // namespace
