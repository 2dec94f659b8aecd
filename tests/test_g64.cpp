// G64 images: the writer's layout, fitting and fill, round trips in both layouts,
// the reader's use of the file's own tables, and refusals of broken files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "formats_support.h"
#include "g64.h"
#include "io.h"
#include "settings.h"
#include "state_reset.h"

namespace {

using fixtures::Bytes;

// A block is the 2-byte length followed by 7928 data bytes; 7928 is the maximum track size these
// files declare.
constexpr int BLOCK = 7930;
// The header takes 12 bytes, then 84 four-byte offsets and 84 four-byte speeds: 12 + 336 + 336 =
// 684, where the first block starts.
constexpr size_t FIRST_BLOCK = 684;
// Empty-track sizes for zones 0 to 3, as read back for tracks that held no data.
constexpr uint32_t STOCK[4] = {6250, 6666, 7142, 7692};

// Bytes with no run of three 0 bits and no sync, so only truncation can shorten them.
Bytes plain_track(int length) {
    static const uint8_t pattern[3] = {0x5A, 0x6B, 0x4D};
    Bytes out(length);
    for (int k = 0; k < length; k++) out[k] = pattern[k % 3];
    return out;
}

// Loads one slot the way a reader would leave it: bytes, then length, then the raw density value,
// flags included.
void put_track(DiskImage& disk, int t, const Bytes& data, uint8_t density) {
    // Clearing the whole slot first makes every byte past the length zero, which the round-trip
    // checks count on.
    std::memset(disk.slot(t), 0, RAW_TRACK_SIZE);
    if (!data.empty()) std::memcpy(disk.slot(t), data.data(), data.size());
    disk.track_length[t] = static_cast<int>(data.size());
    disk.track_density[t] = density;
}

// The block of entry `entry` in a file this system wrote.
struct Block {
    int length;
    Bytes data;  // all 7928 bytes after the length
};

// Reads the little-endian length at the block start, then the 7928 bytes from offset + 2 up to
// offset + BLOCK, fill included.
Block block_at(const Bytes& file, size_t offset) {
    return {read_le16(&file[offset]),
            Bytes(file.begin() + offset + 2, file.begin() + offset + BLOCK)};
}

class G64Test : public fixtures::RepairStateTest {
protected:
    // Runs write_g64 on the shared path with stdout captured, returns its result, and passes the
    // printed text back only when asked.
    int write(const DiskImage& disk, std::string* out = nullptr) {
        int result = 0;
        std::string printed = fixtures::capture_stdout([&] { result = write_g64(path, disk); });
        if (out != nullptr) *out = printed;
        return result;
    }
    int read(DiskImage& disk, std::string* out = nullptr) {
        int result = 0;
        std::string printed = fixtures::capture_stdout([&] { result = read_g64(path, disk); });
        if (out != nullptr) *out = printed;
        return result;
    }
    // Puts the given bytes at the shared path first, so the reader sees exactly them.
    int read_file(const Bytes& file, DiskImage& disk, std::string* out = nullptr) {
        fixtures::write_file(path, file);
        return read(disk, out);
    }

    fixtures::TempDir dir;
    std::string path = dir.file("disk.g64");
};

TEST_F(G64Test, WholeTrackLayoutAndRoundTrip) {
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 7);
    DiskImage disk;
    fixtures::load_revolutions(disk, sample);
    // Slot 72 is track 36 (slot = 2 × track); the flags sit above density 1, and only the low two
    // bits reach the speed table.
    put_track(disk, 72, plain_track(5000), FLAG_KILLER | FLAG_NO_SYNC | 1);  // track 36
    // 0x43 on track 1 must be stored as speed 3.
    disk.track_density[2] = 0x43;
    ASSERT_EQ(write(disk), 1);

    Bytes file = fixtures::read_file(path);
    // The whole-track layout writes 42 blocks: 684 + 42 × 7930 = 333744.
    ASSERT_EQ(file.size(), 333744u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "GCR-1541");
    EXPECT_EQ(file[8], 0);
    // Byte 9 is the entry count (84), and bytes 10–11 hold the maximum track size.
    EXPECT_EQ(file[9], 84);
    EXPECT_EQ(read_le16(&file[10]), 7928);
    // Entry e stands for slot e + 2, so odd entries are halftracks; here they carry neither an
    // offset nor a speed.
    for (int entry = 0; entry < 84; entry++) {
        uint32_t offset = read_le32(&file[12 + 4 * entry]);
        uint32_t speed = read_le32(&file[348 + 4 * entry]);
        if (entry % 2 == 1) {
            EXPECT_EQ(offset, 0u) << entry;
            EXPECT_EQ(speed, 0u) << entry;
            continue;
        }
        // Even entry e points at block e / 2; for example, entry 2 (track 2) lies at 684 + 7930.
        EXPECT_EQ(offset, FIRST_BLOCK + BLOCK * (entry / 2)) << entry;
        EXPECT_EQ(speed, disk.track_density[entry + 2] & 3u) << entry;
    }
    Block track1 = block_at(file, FIRST_BLOCK);
    EXPECT_EQ(track1.length, 7692);
    EXPECT_EQ(Bytes(track1.data.begin(), track1.data.begin() + 7692),
              fixtures::slot_bytes(disk, 2, 7692));
    // The 7928 − 7692 = 236 bytes past the data are filled with 0x55.
    EXPECT_EQ(Bytes(track1.data.begin() + 7692, track1.data.end()), Bytes(7928 - 7692, 0x55));

    DiskImage back;
    set_defaults(Program::scanner);
    std::string out;
    ASSERT_EQ(read(back, &out), 1);
    EXPECT_EQ(out,
              "\nReading G64 file...\nG64: 333744 total bytes = 42 tracks of 7928 bytes each\n"
              "\nSuccessfully loaded G64 file\n");
    EXPECT_EQ(end_track, 84);
    for (int track = 1; track <= 36; track++) {
        int t = 2 * track;
        int length = disk.track_length[t];
        EXPECT_EQ(back.track_length[t], length) << track;
        EXPECT_EQ(fixtures::slot_bytes(back, t, length), fixtures::slot_bytes(disk, t, length))
            << track;
        // Bytes from the length to the end of the slot must all be zero; otherwise the count falls
        // short of the difference.
        EXPECT_EQ(fixtures::slot_bytes(back, t).size() - length,
                  static_cast<size_t>(
                      std::count(back.slot(t) + length, back.slot(t) + RAW_TRACK_SIZE, 0)))
            << "slot not cleared past the length, track " << track;
        EXPECT_EQ(back.track_density[t], disk.track_density[t] & 3) << track;
    }
    // Empty tracks come back as zeros of their zone's size, and nothing else.
    for (int t = 74; t <= 84; t += 2) {
        EXPECT_EQ(back.track_length[t], 6250) << t;
        EXPECT_EQ(fixtures::slot_bytes(back, t), Bytes(RAW_TRACK_SIZE, 0)) << t;
    }
    // In this layout no halftrack slot gets a length.
    for (int t = 3; t <= 83; t += 2) EXPECT_EQ(back.track_length[t], 0) << t;
}

TEST_F(G64Test, HalftrackLayoutAndRoundTrip) {
    DiskImage disk;
    for (int t = 2; t <= 84; t++) {
        // Slots 7, 14 and so on up to 84 stay empty; the others get 3000 + 50t bytes, at most 7150
        // (slot 83), all under 7928.
        int length = t % 7 == 0 ? 0 : 3000 + 50 * t;
        put_track(disk, t, plain_track(length), static_cast<uint8_t>(t % 4));
        // Each slot's first byte is its own number, so a block read into the wrong slot shows.
        disk.slot(t)[0] = static_cast<uint8_t>(t);
    }
    // With track_inc at 1 the writer stores every entry, halftracks included.
    track_inc = 1;
    ASSERT_EQ(write(disk), 1);
    Bytes file = fixtures::read_file(path);
    // 684 + 84 × 7930 = 666804.
    ASSERT_EQ(file.size(), 666804u);
    for (int entry = 0; entry < 84; entry++) {
        EXPECT_EQ(read_le32(&file[12 + 4 * entry]), FIRST_BLOCK + BLOCK * entry) << entry;
    }
    // Entry 83 (halftrack 42.5) lies past the last slot: empty, zone 0.
    EXPECT_EQ(read_le32(&file[348 + 4 * 83]), 0u);
    Block last = block_at(file, FIRST_BLOCK + BLOCK * 83);
    EXPECT_EQ(last.length, 6250);
    EXPECT_EQ(Bytes(last.data.begin(), last.data.begin() + 6250), Bytes(6250, 0));

    DiskImage back;
    set_defaults(Program::scanner);
    std::string out;
    ASSERT_EQ(read(back, &out), 1);
    EXPECT_NE(out.find("\nImage contains halftracks!\n"), std::string::npos);
    EXPECT_NE(out.find("G64: 666804 total bytes = 84 tracks of 7928 bytes each\n"),
              std::string::npos);
    EXPECT_EQ(end_track, 84);
    for (int t = 2; t <= 84; t++) {
        int length = disk.track_length[t];
        if (length == 0) {
            // An empty slot comes back at its zone's size; for example, slot 7 is track 3, zone 3,
            // so it reads 7692 zero bytes.
            EXPECT_EQ(back.track_length[t], static_cast<int>(STOCK[speed_map[t / 2]])) << t;
            EXPECT_EQ(fixtures::slot_bytes(back, t), Bytes(RAW_TRACK_SIZE, 0)) << t;
            continue;
        }
        EXPECT_EQ(back.track_length[t], length) << t;
        EXPECT_EQ(fixtures::slot_bytes(back, t, length), fixtures::slot_bytes(disk, t, length))
            << t;
        EXPECT_EQ(back.track_density[t], t % 4) << t;
    }
}

TEST_F(G64Test, EmptyTracksAreZerosOfTheirZoneSizeThenFill) {
    struct Case {
        int track;
        int size;
    };
    // One case on each side of every zone border: tracks 1–17 use 7692 bytes, 18–24 use 7142,
    // 25–30 use 6666, and 31 onward use 6250.
    const Case cases[] = {{1, 7692},  {17, 7692}, {18, 7142}, {24, 7142},
                          {25, 6666}, {31, 6250}, {42, 6250}};
    DiskImage disk;
    // Only track 1 gets a density; the flag bit must be dropped from its speed entry.
    disk.track_density[2] = FLAG_NO_SYNC | 3;
    ASSERT_EQ(write(disk), 1);
    Bytes file = fixtures::read_file(path);
    for (const Case& c : cases) {
        // Track n is entry 2n − 2, and in this layout that is block n − 1.
        int entry = 2 * c.track - 2;
        Block block = block_at(file, FIRST_BLOCK + BLOCK * (entry / 2));
        EXPECT_EQ(block.length, c.size) << c.track;
        EXPECT_EQ(Bytes(block.data.begin(), block.data.begin() + c.size), Bytes(c.size, 0))
            << c.track;
        EXPECT_EQ(Bytes(block.data.begin() + c.size, block.data.end()), Bytes(7928 - c.size, 0x55))
            << c.track;
    }
    EXPECT_EQ(read_le32(&file[348]), 3u);  // speed of track 1: its density AND 3
}

TEST_F(G64Test, TheFillByteFillsEveryBlockTail) {
    DiskImage disk;
    put_track(disk, 2, plain_track(7000), 3);
    // The fill byte applies to every block tail, empty tracks included, while the data of empty
    // tracks stays zero.
    fillbyte = 0xFF;
    ASSERT_EQ(write(disk), 1);
    Bytes file = fixtures::read_file(path);
    for (int entry = 0; entry < 84; entry += 2) {
        Block block = block_at(file, FIRST_BLOCK + BLOCK * (entry / 2));
        int data = entry == 0 ? 7000 : 0;
        EXPECT_EQ(Bytes(block.data.begin() + block.length, block.data.end()),
                  Bytes(7928 - block.length, 0xFF))
            << entry;
        if (data == 0) {
            EXPECT_EQ(Bytes(block.data.begin(), block.data.begin() + block.length),
                      Bytes(block.length, 0))
                << entry;
        }
    }
}

// A track longer than its limit is shortened to it (only truncation applies to these
// bytes); the capacity entry that steered the shortening stays raised.
TEST_F(G64Test, LongTracksAreFittedToTheirLimit) {
    struct Case {
        int rpm_real;
        int track;
        uint8_t density;
        int length;
        int stored;
        std::array<uint32_t, 4> capacity_after;
    };
    const Case cases[] = {
        {0, 1, 3, 7928, 7928, {6250, 6666, 7142, 7692}},
        {0, 1, 3, 7929, 7928, {6250, 6666, 7142, 7944}},
        {0, 1, 3, 8192, 7928, {6250, 6666, 7142, 7944}},
        {0, 18, 2, 7900, 7900, {6250, 6666, 7142, 7692}},  // longer than nominal, but fits
        {1, 18, 2, 7150, 7142, {6250, 6666, 7158, 7692}},
        {1, 18, 2, 7142, 7142, {6250, 6666, 7142, 7692}},
        {1, 31, 0, 6300, 6250, {6266, 6666, 7142, 7692}},
        {1, 1, 3, 7700, 7692, {6250, 6666, 7142, 7708}},
        // Without -3 a track at another density than its zone's has the same limit.
        {0, 1, 2, 7929, 7928, {6250, 6666, 7944, 7692}},
        // With -3 the limit is the nominal size of the track's own density: a track that
        // fits it is kept whole, even when longer than its zone's size...
        {1, 36, 2, 7106, 7106, {6250, 6666, 7142, 7692}},
        {1, 31, 3, 7692, 7692, {6250, 6666, 7142, 7692}},
        {1, 20, 3, 7600, 7600, {6250, 6666, 7142, 7692}},
        // ...a longer one is cut to that size, also when it is faster or slower than its
        // zone, and that density's capacity entry is the one raised.
        {1, 36, 2, 7200, 7142, {6250, 6666, 7158, 7692}},
        {1, 1, 2, 7700, 7142, {6250, 6666, 7158, 7692}},
        {1, 1, 2, 7600, 7142, {6250, 6666, 7158, 7692}},
        {1, 1, 0, 7000, 6250, {6266, 6666, 7142, 7692}},
    };
    for (const Case& c : cases) {
        // Each case starts again from the repair defaults, so a capacity raised by one case cannot
        // carry into the next.
        set_defaults(Program::repair);
        // rpm_real 1 is the -3 setting named in the cases' comments.
        rpm_real = c.rpm_real;
        DiskImage disk;
        int t = 2 * c.track;
        Bytes data = plain_track(c.length);
        put_track(disk, t, data, c.density);
        ASSERT_EQ(write(disk), 1);
        Bytes file = fixtures::read_file(path);
        Block block = block_at(file, FIRST_BLOCK + BLOCK * (c.track - 1));
        EXPECT_EQ(block.length, c.stored) << c.track << " " << c.length;
        // The stored bytes must be a prefix of the slot's bytes: only truncation changes them.
        EXPECT_EQ(Bytes(block.data.begin(), block.data.begin() + c.stored),
                  Bytes(data.begin(), data.begin() + c.stored))
            << c.track << " " << c.length;
        std::array<uint32_t, 4> now = {capacity[0], capacity[1], capacity[2], capacity[3]};
        EXPECT_EQ(now, c.capacity_after) << c.track << " " << c.length;
    }
}

TEST_F(G64Test, TheWriterCleansBadGcrAsTheLevelAsks) {
    Bytes data = plain_track(6000);
    // 0x11 is 00010001, so the run holds three zero bits in a row again and again.
    for (int k = 1000; k < 1010; k++) data[k] = 0x11;  // a run of bad GCR
    for (int level : {0, 1}) {
        set_defaults(Program::repair);
        // Level 0 must leave the bytes as they are; level 1 must change them in the file, though
        // only in the file.
        fix_gcr = level;
        DiskImage disk;
        put_track(disk, 2, data, 3);
        ASSERT_EQ(write(disk), 1);
        Block block = block_at(fixtures::read_file(path), FIRST_BLOCK);
        // Cleaning must not change the length of the block.
        ASSERT_EQ(block.length, 6000);
        // The slot itself is never changed.
        EXPECT_EQ(fixtures::slot_bytes(disk, 2, 6000), data);
        if (level == 0) {
            EXPECT_EQ(Bytes(block.data.begin(), block.data.begin() + 6000), data);
        } else {
            EXPECT_NE(Bytes(block.data.begin(), block.data.begin() + 6000), data);
        }
    }
}

TEST_F(G64Test, WriteDwordStoresLeastSignificantBytesFirst) {
    std::string name = dir.file("words");
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const uint32_t values[2] = {0x12345678u, 0x000002ACu};
    // The size is in bytes, so 8 writes two values; a return of 0 means success.
    EXPECT_EQ(write_dword(file, values, 8), 0);
    // Integer division writes only the first value, and the 2 leftover bytes are dropped.
    EXPECT_EQ(write_dword(file, values, 6), 0);  // 6 / 4 = one value
    std::fclose(file);
    EXPECT_EQ(fixtures::read_file(name),
              (Bytes{0x78, 0x56, 0x34, 0x12, 0xAC, 0x02, 0, 0, 0x78, 0x56, 0x34, 0x12}));

    std::FILE* read_only = std::fopen(name.c_str(), "rb");
    ASSERT_NE(read_only, nullptr);
    // Writing to a stream opened for reading returns -1.
    EXPECT_EQ(write_dword(read_only, values, 8), -1);
    std::fclose(read_only);
}

TEST_F(G64Test, AFileLaidOutWithSeventyEntriesIsReadByItsTables) {
    // 70 entries, a maximum track size of 7692, and the first block right after the
    // tables at 12 + 70 * 8 = 572.
    fixtures::TestDisk sample = fixtures::make_random_disk(35, 3);
    std::vector<fixtures::G64Entry> entries(70);
    for (int track = 1; track <= 35; track++) {
        fixtures::G64Entry& entry = entries[2 * track - 2];
        entry.present = true;
        entry.data = fixtures::track_gcr(sample, track);
        entry.speed = speed_map[track];
    }
    Bytes file = fixtures::g64_file(entries, 7692, 0x00);
    ASSERT_EQ(file[9], 70);
    ASSERT_EQ(read_le32(&file[12]), 572u);
    // Entry 1 has no data and takes no block, so entry 2's block follows at 572 + 2 + 7692 = 8266.
    ASSERT_EQ(read_le32(&file[12 + 4 * 2]), 572u + 7694);

    DiskImage disk;
    // Slots 72–84 are primed with 0xAA and a length of 999 to show whether the reader writes past
    // the table.
    for (int t = 72; t <= 84; t++) {
        std::memset(disk.slot(t), 0xAA, RAW_TRACK_SIZE);
        disk.track_length[t] = 999;
    }
    std::string out;
    ASSERT_EQ(read_file(file, disk, &out), 1);
    EXPECT_EQ(out,
              "\nReading G64 file...\nG64: " + std::to_string(file.size()) +
                  " total bytes = 35 tracks of 7692 bytes each\n\nSuccessfully loaded G64 file\n");
    // 70 entries cover slots 2 to 71, so the last one sets end_track to 71.
    EXPECT_EQ(end_track, 71);
    for (int track = 1; track <= 35; track++) {
        int t = 2 * track;
        const Bytes& expected = entries[t - 2].data;
        EXPECT_EQ(disk.track_length[t], static_cast<int>(expected.size())) << track;
        EXPECT_EQ(fixtures::slot_bytes(disk, t, static_cast<int>(expected.size())), expected)
            << track;
        EXPECT_EQ(disk.track_density[t], speed_map[track]) << track;
        // An entry with no data leaves its halftrack slot at length 0.
        EXPECT_EQ(disk.track_length[t + 1], 0) << track;
    }
    // Past the table's last index nothing is touched.
    EXPECT_EQ(disk.track_length[72], 999);
    EXPECT_EQ(fixtures::slot_bytes(disk, 84), Bytes(RAW_TRACK_SIZE, 0xAA));
}

TEST_F(G64Test, BlocksAreFoundByTheirOffsetsInAnyOrder) {
    // Entries 0 (track 1), 1 (track 1.5) and 2 (track 2), stored in reverse order.
    const Bytes a = plain_track(100), b = plain_track(200), c(50, 0x77);
    const uint16_t max_size = 300;
    // Header and tables only (684 zero bytes); each appended block then adds 2 + 300 bytes.
    Bytes file(12 + 8 * 84, 0);
    std::memcpy(file.data(), "GCR-1541", 8);
    file[9] = 84;
    write_le16(&file[10], max_size);
    // The current file size becomes the entry's offset before the block is appended, so each
    // offset points at that block's length field.
    auto append_block = [&](int entry, const Bytes& data, uint32_t speed) {
        write_le32(&file[12 + 4 * entry], static_cast<uint32_t>(file.size()));
        write_le32(&file[12 + 4 * 84 + 4 * entry], speed);
        uint8_t length[2];
        write_le16(length, static_cast<uint16_t>(data.size()));
        file.insert(file.end(), length, length + 2);
        file.insert(file.end(), data.begin(), data.end());
        file.insert(file.end(), max_size - data.size(), 0x55);
    };
    // Blocks are written as entries 2, 1, 0, so offsets fall as entries rise; only the table says
    // which is which.
    append_block(2, b, 3);
    append_block(1, c, 2);
    append_block(0, a, 3);

    DiskImage disk;
    std::memset(disk.slot(2), 0xAA, RAW_TRACK_SIZE);
    std::string out;
    ASSERT_EQ(read_file(file, disk, &out), 1);
    EXPECT_NE(out.find("\nImage contains halftracks!\n"), std::string::npos);
    // The count covers entries that hold data: three here, one of them a halftrack.
    EXPECT_NE(out.find(" = 3 tracks of 300 bytes each\n"), std::string::npos);
    EXPECT_EQ(disk.track_length[2], 100);
    EXPECT_EQ(disk.track_length[3], 50);
    EXPECT_EQ(disk.track_length[4], 200);
    EXPECT_EQ(fixtures::slot_bytes(disk, 2, 100), a);
    EXPECT_EQ(fixtures::slot_bytes(disk, 3, 50), c);
    EXPECT_EQ(fixtures::slot_bytes(disk, 4, 200), b);
    // Entry 1 is slot 3 and keeps its speed of 2.
    EXPECT_EQ(disk.track_density[3], 2);
    // Past its length a slot holds zeros, not the block's fill or older bytes.
    EXPECT_EQ(
        fixtures::slot_bytes(disk, 2).size() - 100,
        static_cast<size_t>(std::count(disk.slot(2) + 100, disk.slot(2) + RAW_TRACK_SIZE, 0)));
}

TEST_F(G64Test, SpeedEntriesNamingSpeedDataGiveTheStandardZone) {
    struct Case {
        int track;
        uint32_t speed;
        uint8_t density;
    };
    // Speeds above 3 fall back to the track's zone: track 18 is zone 2, track 25 is zone 1, track
    // 35 is zone 0, and 0x103 on track 1 gives 3.
    const Case cases[] = {{1, 3, 3},  {1, 2, 2},       {1, 0, 0},      {1, 0x103, 3},
                          {18, 4, 2}, {25, 0x1000, 1}, {35, 0xFFFF, 0}};
    for (const Case& c : cases) {
        std::vector<fixtures::G64Entry> entries(84);
        entries[2 * c.track - 2] = {true, plain_track(100), c.speed};
        DiskImage disk;
        ASSERT_EQ(read_file(fixtures::g64_file(entries), disk), 1);
        EXPECT_EQ(disk.track_density[2 * c.track], c.density) << c.track << " " << c.speed;
    }
}

TEST_F(G64Test, VerboseReadingPrintsOneLinePerTrackWithData) {
    std::vector<fixtures::G64Entry> entries(84);
    entries[0] = {true, plain_track(7692), 3};
    entries[34] = {true, plain_track(100), 0x2000};  // track 18, speed data
    // Verbose output adds one line per track that holds data.
    verbose = 1;
    std::string out;
    DiskImage disk;
    ASSERT_EQ(read_file(fixtures::g64_file(entries), disk, &out), 1);
    // The percentage is the length against the zone's size: 7692 / 7692 is 100.0%, and 100 / 7142
    // is 1.4% for track 18 in zone 2.
    EXPECT_NE(out.find("\n 1.0: (3:7692) 100.0%\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n18.0: (2:100) 1.4% (per-byte speed data not read, standard zone used)\n"),
              std::string::npos)
        << out;
    // Entries without data print nothing.
    EXPECT_EQ(out.find(" 1.5:"), std::string::npos);
}

TEST_F(G64Test, ATruncatedBlockLoadsWhatTheFileHolds) {
    std::vector<fixtures::G64Entry> entries(84);
    entries[0] = {true, plain_track(7692), 3};
    entries[2] = {true, plain_track(5000), 3};
    Bytes file = fixtures::g64_file(entries);
    // Entry 2's offset sits in the second table slot, at 12 + 8.
    size_t second = read_le32(&file[12 + 8]);
    // The file now ends 1000 bytes into track 2's data, while its length field still says 5000.
    file.resize(second + 2 + 1000);
    DiskImage disk;
    std::memset(disk.slot(4), 0xAA, RAW_TRACK_SIZE);
    ASSERT_EQ(read_file(file, disk), 1);
    EXPECT_EQ(disk.track_length[2], 7692);
    // The declared length is kept; the slot holds the 1000 bytes read, then zeros in place of the
    // 0xAA.
    EXPECT_EQ(disk.track_length[4], 5000);
    Bytes expected = plain_track(1000);
    expected.resize(RAW_TRACK_SIZE, 0);
    EXPECT_EQ(fixtures::slot_bytes(disk, 4), expected);

    // A block that starts past the end of the file holds nothing.
    file.resize(second);
    ASSERT_EQ(read_file(file, disk), 1);
    EXPECT_EQ(disk.track_length[4], 0);
    EXPECT_EQ(fixtures::slot_bytes(disk, 4), Bytes(RAW_TRACK_SIZE, 0));
}

TEST_F(G64Test, AFileWithoutTracksLoadsNothing) {
    DiskImage disk;
    // Every length is preset to 5 to show which slots the reader resets.
    for (int t = 0; t <= 84; t++) disk.track_length[t] = 5;
    std::string out;
    ASSERT_EQ(read_file(fixtures::g64_file(std::vector<fixtures::G64Entry>(84)), disk, &out), 1);
    // 684 bytes are header and tables only.
    EXPECT_EQ(out,
              "\nReading G64 file...\nG64: 684 total bytes = 0 tracks of 7928 bytes each\n"
              "\nSuccessfully loaded G64 file\n");
    for (int t = 2; t <= 84; t++) EXPECT_EQ(disk.track_length[t], 0) << t;
    // Slot 1 lies below entry 0's slot and is never touched.
    EXPECT_EQ(disk.track_length[1], 5);
}

TEST_F(G64Test, TablesLongerThanTheModelStopAtSlot84) {
    std::vector<fixtures::G64Entry> entries(100);
    // Entry e is slot e + 2, so entry 82 is slot 84 and entry 90 would be slot 92.
    entries[82] = {true, plain_track(300), 0};  // index 84, track 42
    entries[90] = {true, plain_track(400), 0};  // index 92: no such slot
    // Preset above 84 to show the reader caps end_track at the last slot.
    end_track = 144;
    DiskImage disk;
    ASSERT_EQ(read_file(fixtures::g64_file(entries), disk), 1);
    EXPECT_EQ(end_track, 84);
    EXPECT_EQ(disk.track_length[84], 300);
    EXPECT_EQ(fixtures::slot_bytes(disk, 84, 300), plain_track(300));
}

TEST_F(G64Test, BrokenFilesAreRefused) {
    std::vector<fixtures::G64Entry> one(84);
    one[0] = {true, plain_track(7000), 3};
    Bytes bad_signature = fixtures::g64_file(one);
    // A single changed letter of "GCR-1541" is enough to fail the signature check.
    bad_signature[3] = 'X';
    // Ten bytes hold the signature but not the full 12-byte header.
    Bytes short_header(10, 0);
    std::memcpy(short_header.data(), "GCR-1541", 8);
    Bytes short_tables = fixtures::g64_file(one);
    // The tables end at byte 684, so 300 bytes cut them short.
    short_tables.resize(300);
    // The file declares 6000 as its maximum while track 1 holds 7000 bytes.
    Bytes too_long = fixtures::g64_file(one, 6000);
    const std::string name = dir.file("disk.g64");
    const std::string head = "\nReading G64 file...";
    struct Case {
        const char* what;
        Bytes file;
        std::string out;
        std::string err;
    };
    // Size errors go to stderr, while signature and header errors appear on stdout after the
    // heading.
    const Case cases[] = {
        {"maximum above 8192", fixtures::g64_file(one, 8193), head,
         "input file " + name + " has a maximum track size of 8193 bytes, more than 8192!\n"},
        {"track above the maximum", too_long,
         head + "\nG64: " + std::to_string(too_long.size()) +
             " total bytes = 1 tracks of 6000 bytes each\n",
         "input file " + name + " has track 1.0 of 7000 bytes, more than its 6000-byte maximum!\n"},
        {"signature", bad_signature, head + "input file " + name + " isn't an G64 data file!\n",
         ""},
        {"short header", short_header, head + "unable to read G64 header\n", ""},
        {"short tables", short_tables, head + "unable to read G64 header\n", ""},
    };
    for (const Case& c : cases) {
        set_defaults(Program::scanner);
        DiskImage disk;
        std::string out;
        int result = 1;
        std::string err = fixtures::capture_stderr([&] { result = read_file(c.file, disk, &out); });
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
    }
    // A track of 8193 bytes is refused even when the file allows 8192.
    std::vector<fixtures::G64Entry> huge(84);
    // 8193 bytes are checked against a file that declares 8192 as its maximum.
    huge[0] = {true, Bytes(8193, 0x55), 3};
    DiskImage disk;
    int result = 1;
    std::string err =
        fixtures::capture_stderr([&] { result = read_file(fixtures::g64_file(huge, 8192), disk); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "input file " + name +
                       " has track 1.0 of 8193 bytes, more than its 8192-byte maximum!\n");
}

TEST_F(G64Test, AFailedWriteLeavesTheExistingFileUntouched) {
    Bytes old(1000, 0x42);
    fixtures::write_file(path, old);
    DiskImage disk;
    int result = 1;
    std::string err;
    {
        // The limit lies well below the 333744 bytes of a whole-track file, so the write stops
        // partway.
        fixtures::FileSizeLimit limit(100000);
        fixtures::capture_stdout(
            [&] { err = fixtures::capture_stderr([&] { result = write_g64(path, disk); }); });
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "Cannot write track data.\n");
    // The old bytes survive the failed write.
    EXPECT_EQ(fixtures::read_file(path), old);
    // No temporary file is left in the directory.
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"disk.g64"});
}

}  // namespace
