// File helpers: little-endian fields, file size, reads that stay inside the file,
// the block layout rule of the raw images, the writer that replaces its target only
// when everything was written, and how the readers and writers report a file they
// cannot open.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "d64.h"
#include "formats_support.h"
#include "g64.h"
#include "io.h"
#include "raw_image.h"
#include "settings.h"
#include "state_reset.h"
#include "zub.h"

namespace {

using fixtures::Bytes;
using fixtures::PrintTo;

// Every test of this fixture works inside dir, a fixtures::TempDir of its own, so
// fixtures::list_directory(dir.path()) shows exactly what the test and the writer under test left
// there; the AtomicFile tests rely on this to prove that no temporary file survives.
class IoTest : public fixtures::ScannerStateTest {
protected:
    fixtures::TempDir dir;
};

// Traced: read_le16 takes the first two bytes 0x78, 0x56 as 0x5678, and read_le32 takes all four
// as 0x12345678. write_le32(0xF8E1D2C3) lays down C3 D2 E1 F8, and write_le16(7928), which is
// 0x1EF8, then overwrites only the first two bytes with F8 and 1E.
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
    // The three sizes cover an empty file, a single byte and a file of several kilobytes.
    for (size_t size : {size_t{0}, size_t{1}, size_t{8197}}) {
        std::string path = dir.file(std::to_string(size) + ".bin");
        fixtures::write_file(path, Bytes(size, 0xAB));
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // Moving to offset 1 first means file_size must put the position back where it was, not
        // merely rewind to the start; an empty file has no byte 1, so it stays at 0.
        if (size > 0) std::fseek(file, 1, SEEK_SET);
        long before = std::ftell(file);
        EXPECT_EQ(file_size(file), static_cast<long>(size));
        EXPECT_EQ(std::ftell(file), before);
        std::fclose(file);
    }
}

TEST_F(IoTest, ReadAtZeroFillsWhatTheFileDoesNotHold) {
    Bytes content = {1, 2, 3, 4, 5};
    fixtures::write_file(dir.file("f"), content);
    std::FILE* file = std::fopen(dir.file("f").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    struct Case {
        long offset;
        size_t count;
        size_t expected_read;
        Bytes expected;
    };
    // Each case gives the offset, the count, what read_at reports and the whole buffer afterwards.
    // Offset 3 with count 4 on the five-byte file finds only 4 and 5, reports 2 and zeroes the
    // last two bytes. Offsets at or past the end, and the negative offset -1, report 0 and leave a
    // buffer of zeros.
    const Case cases[] = {
        {0, 5, 5, {1, 2, 3, 4, 5}}, {3, 4, 2, {4, 5, 0, 0}}, {5, 3, 0, {0, 0, 0}},
        {100, 2, 0, {0, 0}},        {-1, 2, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        // The buffer starts as 0xEE, so a byte that read_at neither read nor zeroed shows up as
        // 0xEE instead of passing for a zero fill.
        Bytes buffer(c.count, 0xEE);
        EXPECT_EQ(read_at(file, c.offset, buffer.data(), c.count), c.expected_read) << c.offset;
        EXPECT_EQ(buffer, c.expected) << c.offset;
    }
    std::fclose(file);
}

// Blocks of a raw image -> slot step and the end_track it leaves.
TEST_F(IoTest, RawImageLayoutFollowsTheBlockCount) {
    // From the table: up to 42 blocks the step is 2, and end_track becomes the smaller of 2 ×
    // blocks and its old value, so 35 blocks give 70 when it was 84 but leave it at 40 when it was
    // 40. Above 42 blocks the step is 1, end_track becomes the smallest of blocks + 1, 84 and its
    // old value (43 gives 44, 84 gives 84, and 60 with 40 before gives 40), and the halftrack
    // notice is printed.
    struct Case {
        long blocks;
        int end_before;
        int step;
        int end_after;
        bool halftracks;
    };
    const Case cases[] = {
        {0, 84, 2, 0, false},   {1, 84, 2, 2, false},    {35, 84, 2, 70, false},
        {42, 84, 2, 84, false}, {35, 40, 2, 40, false},  {42, 144, 2, 84, false},
        {43, 84, 1, 44, true},  {82, 84, 1, 83, true},   {83, 84, 1, 84, true},
        {84, 84, 1, 84, true},  {120, 144, 1, 84, true}, {82, 83, 1, 83, true},
        {60, 40, 1, 40, true},
    };
    for (const Case& c : cases) {
        // end_track is the global that the layout reads as a limit and rewrites, so each case sets
        // it first instead of inheriting the result of the previous case.
        end_track = c.end_before;
        int step = 0;
        // The halftrack notice goes to standard output, so capturing it checks that it appears for
        // step 1 and that nothing at all is printed for step 2.
        std::string out = fixtures::capture_stdout([&] { step = raw_image_layout(c.blocks); });
        EXPECT_EQ(step, c.step) << c.blocks;
        EXPECT_EQ(end_track, c.end_after) << c.blocks;
        EXPECT_EQ(out, c.halftracks ? "\nImage contains halftracks!\n" : "") << c.blocks;
    }
}

TEST_F(IoTest, CommitReplacesTheTargetWithTheWrittenBytes) {
    std::string target = dir.file("disk.g64");
    fixtures::write_file(target, Bytes(100, 0x11));
    {
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        // The temporary file sits beside the target, and the target is untouched
        // until the commit.
        EXPECT_EQ(out.temporary().rfind(dir.path() + "/", 0), 0u);
        std::fputs("new", out.file());
        EXPECT_EQ(fixtures::read_file(target), Bytes(100, 0x11));
        EXPECT_TRUE(out.commit());
    }
    // After commit and the end of the writer's scope, the target holds exactly the three new
    // bytes. The listing holds only disk.g64, so the temporary was renamed into place and not left
    // beside it.
    EXPECT_EQ(fixtures::read_file(target), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"disk.g64"});
}

TEST_F(IoTest, AnUncommittedWriterLeavesTheTargetAndNoTemporaryFile) {
    std::string target = dir.file("disk.zub");
    fixtures::write_file(target, Bytes{1, 2, 3});
    {
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        std::fputs("half", out.file());
    }
    // Without commit, leaving the scope discards the half-written temporary: the target keeps its
    // three old bytes and nothing else remains in the directory.
    EXPECT_EQ(fixtures::read_file(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"disk.zub"});
}

TEST_F(IoTest, ABareNameIsWrittenInTheCurrentDirectory) {
    std::string previous = std::filesystem::current_path();
    // Changing the working directory gives "plain.d64" no directory part, so the temporary has to
    // be created in the current directory.
    std::filesystem::current_path(dir.path());
    bool committed = false;
    {
        AtomicFile out("plain.d64");
        // An if is used here instead of ASSERT_NE so the test always reaches the restore of the
        // working directory below; an early return would leave every later test running in this
        // temporary directory.
        if (out.file() != nullptr) {
            std::fputs("x", out.file());
            committed = out.commit();
        }
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(committed);
    EXPECT_EQ(fixtures::read_file(dir.file("plain.d64")), Bytes{'x'});
}

TEST_F(IoTest, AMissingDirectoryGivesNoFile) {
    // The parent directory "missing" does not exist, so no temporary can be created beside the
    // target. file() is null, and commit on such a writer returns false without creating anything.
    AtomicFile out(dir.file("missing/disk.g64"));
    EXPECT_EQ(out.file(), nullptr);
    EXPECT_FALSE(out.commit());
}

TEST_F(IoTest, AFailedRenameRemovesTheTemporaryFileAndKeepsTheTarget) {
    // A directory cannot be replaced by a file; this one appears only after the writer
    // opened (a directory target from the start is refused at once, see below).
    std::string target = dir.file("busy");
    std::string err;
    {
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        std::fputs("data", out.file());
        // The directory and its file are made after the writer opened, while the temporary already
        // exists, so the failure is met only at the rename inside commit.
        std::filesystem::create_directory(target);
        fixtures::write_file(target + "/inside", Bytes{7});
        err = fixtures::capture_stderr([&] { EXPECT_FALSE(out.commit()); });
        // place_failed separates this case from a failed write: the bytes were written but could
        // not be put in place.
        EXPECT_TRUE(out.place_failed());
    }
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(fixtures::read_file(target + "/inside"), Bytes{7});
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"busy"});
    // The message names the target, gives the system's text for EISDIR, the error a rename of a
    // file over a directory yields, and ends with a full stop and a newline.
    EXPECT_EQ(err, "Cannot put " + target + " in place: " + std::strerror(EISDIR) + ".\n");
}

TEST_F(IoTest, AFailedWriteIsReportedByTheCommit) {
    std::string target = dir.file("big.zub");
    fixtures::write_file(target, Bytes(10, 0x22));
    bool committed = true;
    {
        // The test expects the 20000-byte write made under FileSizeLimit(4096) to leave commit
        // returning false, the old 10 bytes in place and no temporary behind. The limit is scoped
        // to this block together with the writer.
        fixtures::FileSizeLimit limit(4096);
        AtomicFile out(target);
        ASSERT_NE(out.file(), nullptr);
        Bytes data(20000, 0x33);
        std::fwrite(data.data(), 1, data.size(), out.file());
        committed = out.commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(fixtures::read_file(target), Bytes(10, 0x22));
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"big.zub"});
}

TEST_F(IoTest, TheWrittenFileKeepsTheModeOfTheFileItReplaces) {
    std::string target = dir.file("kept.g64");
    fixtures::write_file(target, Bytes{1});
    // The existing file is set to 0640, and the replacement, even from a commit that wrote
    // nothing, must carry 0640 rather than the mode a new file would get.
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
    // A new target has no mode to keep. With umask 022 the expected 0644 is 0666 with the mask's
    // 022 bits cleared. The old mask is restored afterwards so later tests are unaffected.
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

// --- targets: long names, links, directories, permissions -------------------------

// A reader given a missing file, or a writer a file in a missing directory, fails and
// names the file on standard error.
struct OpenFailureCase {
    const char* name;
    const char* file;  // inside the test's directory
    // Calls one reader or writer with the full path and the disk and returns its int result.
    int (*run)(const std::string& path, DiskImage& disk);
    const char* before;  // the message: before + path + after
    const char* after;
};

class OpenFailure : public IoTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, IsReportedOnStandardErrorWithTheName) {
    const OpenFailureCase& c = GetParam();
    DiskImage disk;
    const std::string path = dir.file(c.file);
    std::string err;
    // Standard error is gathered into err and standard output is not captured (nullptr); the
    // captured call must yield 0 for a file that cannot be opened.
    EXPECT_EQ(fixtures::run_captured([&] { return c.run(path, disk); }, nullptr, &err), 0);
    // The whole of standard error must be this one message, so an extra line or different
    // punctuation fails the case.
    EXPECT_EQ(err, c.before + path + c.after);
}

// Three readers get a file that does not exist, and two writers get a path inside a directory that
// does not exist; the G64 writer words its message differently from the others and ends it with a
// full stop.
INSTANTIATE_TEST_SUITE_P(
    ReadersAndWriters, OpenFailure,
    testing::Values(
        OpenFailureCase{"D64Read", "absent.d64",
                        [](const std::string& p, DiskImage& d) { return read_d64(p, d); },
                        "Couldn't open input file ", "!\n"},
        OpenFailureCase{"G64Read", "absent.g64",
                        [](const std::string& p, DiskImage& d) { return read_g64(p, d); },
                        "Couldn't open input file ", "!\n"},
        OpenFailureCase{"ZubRead", "absent.zub",
                        [](const std::string& p, DiskImage& d) { return read_zub(p, d); },
                        "Couldn't open input file ", "!\n"},
        OpenFailureCase{"G64Write", "missing/disk.g64",
                        [](const std::string& p, DiskImage& d) { return write_g64(p, d); },
                        "Cannot open G64 image ", ".\n"},
        OpenFailureCase{"ZubWrite", "missing/disk.zub",
                        [](const std::string& p, DiskImage& d) { return write_zub(p, d); },
                        "Couldn't create output file ", "!\n"}),
    fixtures::CaseName());

TEST(TemporaryPattern, FitsWheneverTheTargetFits) {
    struct Case {
        std::size_t base_length;
        std::size_t kept;  // characters of the target's name in the temporary name
    };
    // ".", the name, ".XXXXXX": 8 more bytes than the name, within 255.
    const Case cases[] = {{1, 1}, {100, 100}, {247, 247}, {248, 247}, {255, 247}};
    for (const Case& c : cases) {
        const std::string base(c.base_length, 'n');
        const std::string pattern = temporary_pattern("some/dir/" + base, 255);
        EXPECT_EQ(pattern, "some/dir/." + std::string(c.kept, 'n') + ".XXXXXX") << c.base_length;
        EXPECT_LE(pattern.size() - std::string("some/dir/").size(), 255u);
    }
    // A name with no directory part gets no prefix, so its temporary lands in the current
    // directory.
    EXPECT_EQ(temporary_pattern("bare", 255), ".bare.XXXXXX");
}

TEST_F(IoTest, TargetsOfTheLongestLegalNamesAreWritten) {
    for (std::size_t length : {247u, 248u, 250u, 255u}) {
        // length - 4 'L's plus ".g64" makes the whole name exactly length characters, at and past
        // 247, where the temporary name has to be shortened.
        const std::string target = dir.file(std::string(length - 4, 'L') + ".g64");
        {
            AtomicFile out(target);
            ASSERT_NE(out.file(), nullptr) << length;
            std::fputs("long", out.file());
            EXPECT_TRUE(out.commit()) << length;
        }
        EXPECT_EQ(fixtures::read_file(target), (Bytes{'l', 'o', 'n', 'g'})) << length;
        std::filesystem::remove(target);
    }
    // Each target is removed after its check, so the directory ends empty only if no shortened
    // temporary was left behind.
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{});
}

// A link is written through: it stays a link and the file it points to (which need not
// exist yet, and may be reached through further links) gets the new bytes.
TEST_F(IoTest, ALinkTargetIsWrittenThroughAndKept) {
    // links lists each link to create, in order, with the text it holds; real is the path,
    // relative to dir, that must receive the bytes.
    struct LinkCase {
        const char* label;
        std::vector<std::pair<std::string, std::string>> links;  // link name -> what it holds
        std::string real;                                        // the file that gets the bytes
        bool real_exists;
    };
    std::filesystem::create_directory(dir.file("store"));
    const LinkCase cases[] = {
        {"relative link into another directory",
         {{"out.g64", "store/real.g64"}},
         "store/real.g64",
         true},
        {"absolute link", {{"out.g64", dir.file("store/real.g64")}}, "store/real.g64", true},
        {"dangling link", {{"out.g64", "store/new.g64"}}, "store/new.g64", false},
        {"chain of links",
         {{"out.g64", "store/hop"}, {"store/hop", "real.g64"}},
         "store/real.g64",
         true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.real_exists) fixtures::write_file(dir.file(c.real), Bytes(10, 0x44));
        // Link text is stored as given, so a relative target resolves from the link's own
        // directory: in the chain, store/hop holding real.g64 leads to store/real.g64.
        for (const auto& [link, holds] : c.links)
            std::filesystem::create_symlink(holds, dir.file(link));
        {
            AtomicFile out(dir.file("out.g64"));
            ASSERT_NE(out.file(), nullptr);
            // The temporary is made in store, beside the file that the links resolve to, not
            // beside out.g64; a rename in dir would replace the link itself with a plain file.
            EXPECT_EQ(out.temporary().rfind(dir.file("store/."), 0), 0u) << out.temporary();
            std::fputs("new", out.file());
            EXPECT_TRUE(out.commit());
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out.g64")));
        EXPECT_EQ(fixtures::read_file(dir.file(c.real)), (Bytes{'n', 'e', 'w'}));
        // The links and the real file are removed after each case, so the next case starts with an
        // empty store, and the listing confirms that no temporary was left there.
        for (const auto& link : c.links) std::filesystem::remove(dir.file(link.first));
        std::filesystem::remove(dir.file(c.real));
        EXPECT_EQ(fixtures::list_directory(dir.file("store")), std::vector<std::string>{});
    }
}

TEST_F(IoTest, TrackDumpLinksAreRefusedAndNeverFollowed) {
    fixtures::write_file(dir.file("victim.txt"), Bytes(6, 'v'));
    std::filesystem::create_symlink("victim.txt", dir.file("dump"));
    {
        // Under LinkPolicy::refuse a target that is a link gives no file and sets refused_link.
        // victim.txt keeps its six bytes, so the link was not followed even to open the file.
        AtomicFile out(dir.file("dump"), LinkPolicy::refuse);
        EXPECT_EQ(out.file(), nullptr);
        EXPECT_TRUE(out.refused_link());
    }
    EXPECT_EQ(fixtures::read_file(dir.file("victim.txt")), Bytes(6, 'v'));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dump")));
    // A plain name is written as usual under the same policy.
    AtomicFile plain(dir.file("plain"), LinkPolicy::refuse);
    ASSERT_NE(plain.file(), nullptr);
    EXPECT_FALSE(plain.refused_link());
    EXPECT_TRUE(plain.commit());
}

TEST_F(IoTest, TargetsThatCannotBeReplacedGiveNoFile) {
    std::filesystem::create_directory(dir.file("a_directory"));
    std::filesystem::create_directory(dir.file("real_dir"));
    std::filesystem::create_symlink("real_dir", dir.file("link_to_directory"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // A directory, a link to a directory and a FIFO are each refused when the writer is made:
    // there is no file, commit returns false, and the listing shows nothing was added or replaced.
    for (const char* name : {"a_directory", "link_to_directory", "fifo"}) {
        AtomicFile out(dir.file(name));
        EXPECT_EQ(out.file(), nullptr) << name;
        EXPECT_FALSE(out.commit()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a_directory")));
    EXPECT_EQ(fixtures::list_directory(dir.path()),
              (std::vector<std::string>{"a_directory", "fifo", "link_to_directory", "real_dir"}));
}

// Whether a file may be replaced is the user's write permission on it, as for an
// open for writing. Root may write anyway; the other answers are checked as the
// unprivileged user "nobody" in a child process.
TEST_F(IoTest, ReplaceableTargetFollowsTheWritePermission) {
    const std::string mine = dir.file("mine");
    const std::string read_only = dir.file("read_only");
    const std::string foreign = dir.file("foreign");
    for (const std::string& f : {mine, read_only, foreign}) fixtures::write_file(f, Bytes{1});
    // Used as both the user id and the group id of the unprivileged child.
    constexpr uid_t NOBODY = 65534;
    chmod(read_only.c_str(), 0444);
    chmod(foreign.c_str(), 0644);
    // The directory is open to everyone, so the child could create a temporary there; a refusal of
    // read_only then comes from the file's own permission, not the directory's.
    chmod(dir.path().c_str(), 0777);
    // A file that does not exist yet counts as replaceable.
    EXPECT_TRUE(replaceable_target(dir.file("absent")));
    // Without root only the owner's two answers can be checked: the writable file is replaceable
    // and the 0444 one is not.
    if (geteuid() != 0) {
        EXPECT_TRUE(replaceable_target(mine));
        EXPECT_FALSE(replaceable_target(read_only));
        return;
    }
    EXPECT_TRUE(replaceable_target(read_only));  // root
    ASSERT_EQ(chown(mine.c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(chown(read_only.c_str(), NOBODY, NOBODY), 0);
    // Pending output is flushed before fork so it is not held in both processes; the child ends
    // with _exit, which does not flush stdio.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        // If the child cannot drop to NOBODY, it exits with 10 before any check runs.
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(10);
        // Each failed check sets its own bit, so an exit status of 0 means all four checks held,
        // and any other value shows which ones failed.
        int fails = 0;
        if (!replaceable_target(mine)) fails |= 1;
        if (replaceable_target(read_only)) fails |= 2;
        if (replaceable_target(foreign)) fails |= 4;  // root's 0644 file
        {
            // The writer itself must also refuse read_only in the child, not only
            // replaceable_target.
            AtomicFile out(read_only);
            if (out.file() != nullptr) fails |= 8;
        }
        _exit(fails);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Because the child's writer was refused, read_only still holds its single byte.
    EXPECT_EQ(fixtures::read_file(read_only), Bytes{1});
}

TEST_F(IoTest, ImagesMustBeRegularFiles) {
    fixtures::write_file(dir.file("disk.g64"), Bytes(10, 1));
    std::filesystem::create_directory(dir.file("folder.g64"));
    ASSERT_EQ(mkfifo(dir.file("pipe.g64").c_str(), 0644), 0);
    {
        // The second argument is the name used in messages, as the expected texts below show; a
        // regular file opens and its size reads back as 10.
        std::FILE* file = open_image_file(dir.file("disk.g64"), "disk.g64");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file_size(file), 10);
        std::fclose(file);
    }
    // A FIFO without a writer must not hold the open.
    for (const char* name : {"folder.g64", "pipe.g64"}) {
        std::FILE* file = nullptr;
        std::string err =
            fixtures::capture_stderr([&] { file = open_image_file(dir.file(name), name); });
        EXPECT_EQ(file, nullptr);
        // A directory and a FIFO get the same message, built from the short name; the missing file
        // gets the reader's "Couldn't open input file" message instead.
        EXPECT_EQ(err, std::string("Cannot read ") + name + ": not a regular file.\n");
    }
    std::string err = fixtures::capture_stderr(
        [&] { EXPECT_EQ(open_image_file(dir.file("none"), "none"), nullptr); });
    EXPECT_EQ(err, "Couldn't open input file none!\n");
}

}  // namespace
