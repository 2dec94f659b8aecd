// File helpers: little-endian fields, file size, reads that stay inside the file,
// the block layout rule of the raw images, and the writer that replaces its target
// only when everything was written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "formats_support.h"
#include "io.h"
#include "settings.h"

namespace {

using fx::Bytes;

class IoTest : public ::testing::Test {
protected:
    void SetUp() override { set_defaults(Program::scanner); }
    fx::TempDir dir;
};

TEST(LittleEndian, FieldsAreLeastSignificantByteFirst) {
    const uint8_t bytes[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(read_le16(bytes), 0x5678);
    EXPECT_EQ(read_le32(bytes), 0x12345678u);
    uint8_t out[4] = {};
    write_le32(out, 0xF8E1D2C3u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xC3, 0xD2, 0xE1, 0xF8}));
    write_le16(out, 7928);
    EXPECT_EQ(out[0], 0xF8);
    EXPECT_EQ(out[1], 0x1E);
}

TEST_F(IoTest, FileSizeReportsTheSizeAndKeepsThePosition) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{8197}}) {
        std::string path = dir.file("f" + std::to_string(size));
        fx::write_file(path, Bytes(size, 0xAB));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        if (size > 0) std::fseek(file, 1, SEEK_SET);
        long before = std::ftell(file);
        EXPECT_EQ(file_size(file), static_cast<long>(size));
        EXPECT_EQ(std::ftell(file), before);
        std::fclose(file);
    }
}

TEST_F(IoTest, ReadAtZeroFillsWhatTheFileDoesNotHold) {
    Bytes content = {1, 2, 3, 4, 5};
    fx::write_file(dir.file("f"), content);
    std::FILE* file = std::fopen(dir.file("f").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    struct Case {
        long offset;
        size_t count;
        size_t expected_read;
        Bytes expected;
    };
    const Case cases[] = {
        {0, 5, 5, {1, 2, 3, 4, 5}},
        {3, 4, 2, {4, 5, 0, 0}},
        {5, 3, 0, {0, 0, 0}},
        {100, 2, 0, {0, 0}},
        {-1, 2, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        Bytes buffer(c.count, 0xEE);
        EXPECT_EQ(read_at(file, c.offset, buffer.data(), c.count), c.expected_read) << c.offset;
        EXPECT_EQ(buffer, c.expected) << c.offset;
    }
    std::fclose(file);
}

// Blocks of a raw image -> slot step and the end_track it leaves.
TEST_F(IoTest, RawImageLayoutFollowsTheBlockCount) {
    struct Case {
        long blocks;
        int end_before;
        int step;
        int end_after;
        bool halftracks;
    };
    const Case cases[] = {
        {0, 84, 2, 0, false},     {1, 84, 2, 2, false},    {35, 84, 2, 70, false},
        {42, 84, 2, 84, false},   {35, 40, 2, 40, false},  {42, 144, 2, 84, false},
        {43, 84, 1, 44, true},    {82, 84, 1, 83, true},   {83, 84, 1, 84, true},
        {84, 84, 1, 84, true},    {120, 144, 1, 84, true}, {82, 83, 1, 83, true},
        {60, 40, 1, 40, true},
    };
    for (const Case& c : cases) {
        end_track = c.end_before;
        int step = 0;
        std::string out = fx::capture_stdout([&] { step = raw_image_layout(c.blocks); });
        EXPECT_EQ(step, c.step) << c.blocks;
        EXPECT_EQ(end_track, c.end_after) << c.blocks;
        EXPECT_EQ(out, c.halftracks ? "\nImage contains halftracks!\n" : "") << c.blocks;
    }
}

TEST_F(IoTest, CommitReplacesTheTargetWithTheWrittenBytes) {
    std::string target = dir.file("disk.g64");
    fx::write_file(target, Bytes(100, 0x11));
    {
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        // The temporary file sits beside the target, and the target is untouched
        // until the commit.
        EXPECT_EQ(out.temporary().rfind(dir.path() + "/", 0), 0u);
        std::fputs("new", out.file());
        EXPECT_EQ(fx::read_file(target), Bytes(100, 0x11));
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(fx::read_file(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(fx::list_directory(dir.path()), std::vector<std::string>{"disk.g64"});
}

TEST_F(IoTest, AnUncommittedWriterLeavesTheTargetAndNoTemporaryFile) {
    std::string target = dir.file("disk.zub");
    fx::write_file(target, Bytes{1, 2, 3});
    {
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        std::fputs("half", out.file());
    }
    EXPECT_EQ(fx::read_file(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(fx::list_directory(dir.path()), std::vector<std::string>{"disk.zub"});
}

TEST_F(IoTest, ABareNameIsWrittenInTheCurrentDirectory) {
    std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    bool committed = false;
    {
        AtomicFile out("plain.d64");
        if (out.file() != nullptr) {
            std::fputs("x", out.file());
            committed = out.commit();
        }
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(committed);
    EXPECT_EQ(fx::read_file(dir.file("plain.d64")), Bytes{'x'});
}

TEST_F(IoTest, AMissingDirectoryGivesNoFile) {
    AtomicFile out(dir.file("missing/disk.g64"));
    EXPECT_EQ(out.file(), nullptr);
    EXPECT_FALSE(out.commit());
}

TEST_F(IoTest, AFailedRenameRemovesTheTemporaryFileAndKeepsTheTarget) {
    // A directory cannot be replaced by a file.
    std::string target = dir.file("busy");
    std::filesystem::create_directory(target);
    fx::write_file(target + "/inside", Bytes{7});
    {
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        std::fputs("data", out.file());
        EXPECT_FALSE(out.commit());
    }
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(fx::read_file(target + "/inside"), Bytes{7});
    EXPECT_EQ(fx::list_directory(dir.path()), std::vector<std::string>{"busy"});
}

TEST_F(IoTest, AFailedWriteIsReportedByTheCommit) {
    std::string target = dir.file("big.zub");
    fx::write_file(target, Bytes(10, 0x22));
    bool committed = true;
    {
        fx::FileSizeLimit limit(4096);
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        Bytes data(20000, 0x33);
        std::fwrite(data.data(), 1, data.size(), out.file());
        committed = out.commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(fx::read_file(target), Bytes(10, 0x22));
    EXPECT_EQ(fx::list_directory(dir.path()), std::vector<std::string>{"big.zub"});
}

TEST_F(IoTest, TheWrittenFileKeepsTheModeOfTheFileItReplaces) {
    std::string target = dir.file("kept.g64");
    fx::write_file(target, Bytes{1});
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        EXPECT_TRUE(out.commit());
    }
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    std::string fresh = dir.file("fresh.g64");
    mode_t mask = umask(022);
    {
        AtomicFile out(fresh);
        ASSERT_NE(out.file(), nullptr);
        EXPECT_TRUE(out.commit());
    }
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
