// Image loading: the extension test, the reader choice, and images kept in ZIP
// archives (unpacked by the external unzip into a private directory).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "image_loader.h"
#include "sector.h"
#include "settings.h"

namespace {

namespace fs = std::filesystem;

// --- compare_extension ------------------------------------------------------

struct ExtensionCase {
    const char* name;
    const char* extension;
    int match;
};
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name << " ~ " << c.extension; }

class CompareExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(CompareExtension, ComparesThePartAfterTheLastDotIgnoringCase) {
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(compare_extension(c.name, c.extension), c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CompareExtension,
    testing::Values(ExtensionCase{"x.g64", "G64", 1}, ExtensionCase{"X.G64", "G64", 1},
                    ExtensionCase{"DISK.ZUB", "zub", 1}, ExtensionCase{"x.G64", "g64", 1},
                    ExtensionCase{"x.g6", "G64", 0}, ExtensionCase{"x.g644", "G64", 0},
                    ExtensionCase{"x", "G64", 0}, ExtensionCase{"", "ZIP", 0},
                    ExtensionCase{"game.d64.zip", "ZIP", 1},
                    ExtensionCase{"game.d64.zip", "D64", 0}, ExtensionCase{".d64", "D64", 1},
                    ExtensionCase{"disk.", "", 1}, ExtensionCase{"disk.", "D64", 0},
                    // The last dot is searched in the whole name, directory included.
                    ExtensionCase{"images.d64/disk", "D64", 0},
                    ExtensionCase{"images.v2/disk", "v2/disk", 1}, ExtensionCase{"a.zu2", "ZUB", 0},
                    ExtensionCase{"a.zu2", "ZU2", 1}));

// --- helpers ----------------------------------------------------------------

// The executable `program` found on PATH, or "".
std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t colon = list.find(':', start);
        std::string dir =
            list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return "";
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Changes the working directory for the lifetime of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }

private:
    fs::path old_;
};

std::vector<std::string> entries_of(const std::string& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// True when the loaded disk holds the test disk's data in a spread of sectors.
::testing::AssertionResult holds_disk(const DiskImage& image, const fixtures::TestDisk& disk) {
    const int probes[][2] = {{1, 0}, {9, 20}, {18, 0}, {18, 1}, {24, 18}, {30, 5}, {35, 16}};
    for (const auto& probe : probes) {
        int track = probe[0];
        int sector = probe[1];
        const uint8_t* start = image.slot(2 * track);
        uint8_t record[SECTOR_RECORD_SIZE];
        uint8_t result = convert_GCR_sector(start, start + image.track_length[2 * track], record,
                                            track, sector, disk.id);
        if (result != ERR_OK) {
            return ::testing::AssertionFailure()
                   << "track " << track << " sector " << sector << " decodes as " << int(result);
        }
        if (std::memcmp(record + 1, disk.sector(track, sector).data(), SECTOR_DATA_SIZE) != 0) {
            return ::testing::AssertionFailure()
                   << "track " << track << " sector " << sector << " holds other data";
        }
    }
    return ::testing::AssertionSuccess();
}

struct Loaded {
    int result = -1;
    std::string name;
    std::string out;
    std::string err;
};

Loaded load(const std::string& name, DiskImage& image,
            AlignmentRecord& alignment = track_alignment) {
    Loaded l;
    l.name = name;
    l.err = fixtures::capture_stderr([&] {
        l.out = fixtures::capture_stdout([&] { l.result = load_image(l.name, image, alignment); });
    });
    return l;
}

// Each test gets a work directory and its own TMPDIR, which must be empty again after
// every load: the unpacked image and its directory are removed.
class ZipLoading : public testing::Test {
protected:
    void SetUp() override {
        zip_ = find_on_path("zip");
        if (zip_.empty() || find_on_path("unzip").empty()) GTEST_SKIP() << "zip or unzip missing";
        set_defaults(Program::scanner);
        tmpdir_env_.emplace("TMPDIR", private_tmp_.path());
    }
    void TearDown() override {
        if (tmpdir_env_) {
            EXPECT_TRUE(entries_of(private_tmp_.path()).empty());
        }
        tmpdir_env_.reset();
        set_defaults(Program::scanner);
    }

    // Writes `bytes` as `member` (a base name) and packs it alone into `archive`.
    void make_zip(const std::string& archive, const std::string& member,
                  const fixtures::Bytes& bytes) {
        fixtures::TempDir staging;
        fixtures::write_file(staging.file(member), bytes);
        fixtures::RunResult r =
            fixtures::run_program(zip_, {"-q", "-j", archive, staging.file(member)});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(archive)) << archive;
    }

    // Packs `bytes` as `member` into `archive` inside the directory `images`, then loads
    // the archive into `image`.
    Loaded load_packed(const std::string& images, const std::string& archive,
                       const std::string& member, const fixtures::Bytes& bytes, DiskImage& image) {
        make_zip(images + "/" + archive, member, bytes);
        return load(images + "/" + archive, image);
    }

    // The same for `disk` packed as a D64, whose load must succeed and give that disk.
    Loaded load_packed_disk(const std::string& images, const std::string& archive,
                            const std::string& member, const fixtures::TestDisk& disk) {
        DiskImage image;
        Loaded l = load_packed(images, archive, member, fixtures::to_d64(disk), image);
        EXPECT_EQ(l.result, 1) << l.out << l.err;
        EXPECT_TRUE(holds_disk(image, disk));
        return l;
    }

    // The same for an archive whose load must fail; the image is not looked at.
    Loaded load_packed_failing(const std::string& images, const std::string& archive,
                               const std::string& member, const fixtures::Bytes& bytes) {
        DiskImage image;
        Loaded l = load_packed(images, archive, member, bytes, image);
        EXPECT_EQ(l.result, 0) << archive;
        return l;
    }

    std::string dir(const std::string& sub) {
        std::string path = work_.file(sub);
        fs::create_directories(path);
        return path;
    }

    std::string zip_;
    fixtures::TempDir work_;
    fixtures::TempDir private_tmp_;
    std::optional<ScopedEnv> tmpdir_env_;
};

TEST_F(ZipLoading, LoadsTheImageAndDeletesTheUnpackedFile) {
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 1);
    const std::string images = dir("images");
    Loaded l = load_packed_disk(images, "disk.d64.zip", "disk.d64", disk);
    EXPECT_EQ(l.name, images + "/disk.d64");
    EXPECT_TRUE(starts_with(l.out, "Unzipping image...\n")) << l.out;
    EXPECT_TRUE(ends_with(l.out, "Temporary file deleted (" + images + "/disk.d64)\n")) << l.out;
    EXPECT_EQ(entries_of(images), std::vector<std::string>{"disk.d64.zip"});
}

// The alignment of a raw image, plain or unpacked from an archive, goes to the record
// the caller passes; the program's own record is left alone.
TEST_F(ZipLoading, AlignmentGoesToTheRecordPassed) {
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 5);
    const fixtures::Bytes zub =
        fixtures::disk_to_zub(disk, [](int track) { return 53 * track + 300; });
    const std::string images = dir("images");
    fixtures::write_file(images + "/plain.zub", zub);
    make_zip(images + "/packed.zub.zip", "packed.zub", zub);
    // A forced method is recorded for every track it is asked for.
    for (int track = 1; track <= 35; track++) align_map[track] = ALIGN_SEC0;

    for (const char* name : {"plain.zub", "packed.zub.zip"}) {
        SCOPED_TRACE(name);
        DiskImage image;
        AlignmentRecord own{};
        Loaded l = load(images + "/" + name, image, own);
        ASSERT_EQ(l.result, 1) << l.out << l.err;
        for (int track = 1; track <= 35; track++) EXPECT_EQ(own[2 * track], ALIGN_SEC0) << track;
        EXPECT_EQ(track_alignment, AlignmentRecord{});
    }
}

TEST_F(ZipLoading, FileOfTheImagesNameNextToTheArchiveIsKept) {
    const fixtures::TestDisk zipped = fixtures::make_random_disk(35, 2);
    const fixtures::TestDisk beside = fixtures::make_random_disk(35, 3);
    const std::string images = dir("images");
    const fixtures::Bytes beside_bytes = fixtures::to_d64(beside);
    fixtures::write_file(images + "/game.d64", beside_bytes);
    Loaded l = load_packed_disk(images, "game.d64.zip", "game.d64", zipped);
    ASSERT_TRUE(fs::exists(images + "/game.d64"));
    EXPECT_EQ(fixtures::read_file(images + "/game.d64"), beside_bytes);
    EXPECT_EQ(entries_of(images), (std::vector<std::string>{"game.d64", "game.d64.zip"}));
}

TEST_F(ZipLoading, ArchiveNameIsUsedAsTyped) {
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 4);
    const std::string images = dir("upper");
    Loaded l = load_packed_disk(images, "GAME.D64.ZIP", "GAME.D64", disk);
    EXPECT_EQ(l.name, images + "/GAME.D64");
}

// Names that a command interpreter would split or run: each would create the file
// "injected" in the working directory.
class ZipShellCharacters : public ZipLoading, public testing::WithParamInterface<const char*> {};

TEST_P(ZipShellCharacters, RunNothingElse) {
    const std::string image_name = GetParam();
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 5);
    const std::string images = dir("archive dir");
    const std::string cwd = dir("cwd");
    make_zip(images + "/" + image_name + ".zip", image_name, fixtures::to_d64(disk));

    DiskImage image;
    Loaded l;
    {
        ScopedCwd in(cwd);
        l = load(images + "/" + image_name + ".zip", image);
    }
    EXPECT_EQ(l.result, 1) << l.out << l.err;
    EXPECT_EQ(l.name, images + "/" + image_name);
    EXPECT_TRUE(holds_disk(image, disk));
    EXPECT_TRUE(entries_of(cwd).empty());
    EXPECT_EQ(entries_of(images), std::vector<std::string>{image_name + ".zip"});
    EXPECT_TRUE(ends_with(l.out, "Temporary file deleted (" + images + "/" + image_name + ")\n"));
}

INSTANTIATE_TEST_SUITE_P(Names, ZipShellCharacters,
                         testing::Values("my disk;touch injected;x.d64", "a$(touch injected).d64",
                                         "b`touch injected`.d64", "c' \"; touch injected; '.d64",
                                         "d|touch injected&.d64"));

// unzip reads "*", "?" and "[...]" in names as patterns and a leading "-" as an
// option; such names still load exactly the named archive's named image.
TEST_F(ZipLoading, PatternCharactersMeanThemselves) {
    const fixtures::TestDisk right = fixtures::make_random_disk(35, 6);
    const fixtures::TestDisk wrong = fixtures::make_random_disk(35, 7);
    const std::string images = dir("patterns");
    // "disk[1].d64.zip" read as a pattern would open disk1.d64.zip, and "disk[1].d64"
    // read as a pattern would extract disk1.d64.
    make_zip(images + "/disk[1].d64.zip", "disk[1].d64", fixtures::to_d64(right));
    make_zip(images + "/disk[1].d64.zip", "disk1.d64", fixtures::to_d64(wrong));
    make_zip(images + "/disk1.d64.zip", "disk[1].d64", fixtures::to_d64(wrong));
    make_zip(images + "/what?.d64.zip", "what?.d64", fixtures::to_d64(right));
    make_zip(images + "/whatX.d64.zip", "what?.d64", fixtures::to_d64(wrong));

    for (const char* name : {"disk[1].d64.zip", "what?.d64.zip"}) {
        DiskImage image;
        Loaded l = load(images + "/" + name, image);
        EXPECT_EQ(l.result, 1) << name << l.out << l.err;
        EXPECT_TRUE(holds_disk(image, right)) << name;
    }

    make_zip(images + "/-x.d64.zip", "-x.d64", fixtures::to_d64(right));
    DiskImage image;
    Loaded l;
    {
        ScopedCwd in(images);
        l = load("-x.d64.zip", image);
    }
    EXPECT_EQ(l.result, 1) << l.out << l.err;
    EXPECT_EQ(l.name, "-x.d64");
    EXPECT_TRUE(holds_disk(image, right));

    // A member whose name begins "-d" is unpacked as a file, not read as unzip's
    // directory option.
    make_zip(images + "/-d.d64.zip", "-d.d64", fixtures::to_d64(right));
    const std::vector<std::string> before = entries_of(images);
    {
        ScopedCwd in(images);
        l = load("-d.d64.zip", image);
    }
    EXPECT_EQ(l.result, 1) << l.out << l.err;
    EXPECT_EQ(l.name, "-d.d64");
    EXPECT_TRUE(holds_disk(image, right));
    EXPECT_EQ(entries_of(images), before);
}

// The archive must be named after the image it holds: disk.zip names the image
// "disk", which has no image type, so nothing is unpacked.
TEST_F(ZipLoading, ArchiveNotNamedAfterAnImageIsAnUnknownType) {
    const std::string images = dir("images");
    Loaded l = load_packed_failing(images, "disk.zip", "disk.g64", fixtures::Bytes(100, 0x55));
    EXPECT_EQ(l.name, images + "/disk");
    EXPECT_EQ(l.out, "Unzipping image...\nUnknown image type = " + images + "/disk!\n");
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(entries_of(images), std::vector<std::string>{"disk.zip"});
}

// An archive named after an image that it does not hold fails with unzip's report.
TEST_F(ZipLoading, ArchiveWithoutTheNamedImageFails) {
    const std::string images = dir("images");
    Loaded l = load_packed_failing(images, "disk.d64.zip", "other.d64", fixtures::Bytes(100, 0x55));
    EXPECT_EQ(l.out.find("Temporary file deleted"), std::string::npos) << l.out;
    EXPECT_TRUE(ends_with(l.err, "unzip could not unpack disk.d64 from " + images +
                                     "/disk.d64.zip (exit status 11)\n"))
        << l.err;
    EXPECT_EQ(entries_of(images), std::vector<std::string>{"disk.d64.zip"});
}

// Messages of the reader name the image as the user wrote it, not the temporary
// path it was unpacked to.
TEST_F(ZipLoading, ReaderMessagesNameTheImageAsWritten) {
    const std::string images = dir("images");
    Loaded l = load_packed_failing(images, "bad.g64.zip", "bad.g64", fixtures::Bytes(700, 0x55));
    EXPECT_EQ(l.out, "Unzipping image...\n\nReading G64 file...input file " + images +
                         "/bad.g64 isn't an G64 data file!\nTemporary file deleted (" + images +
                         "/bad.g64)\n");
}

TEST_F(ZipLoading, MissingArchiveFails) {
    DiskImage image;
    const std::string archive = work_.file("absent.d64.zip");
    Loaded l = load(archive, image);
    EXPECT_EQ(l.result, 0);
    EXPECT_NE(l.err.find("unzip could not unpack absent.d64 from " + archive + " (exit status "),
              std::string::npos)
        << l.err;
}

TEST_F(ZipLoading, MissingUnzipIsOneClearLine) {
    const std::string images = dir("images");
    make_zip(images + "/disk.d64.zip", "disk.d64",
             fixtures::to_d64(fixtures::make_random_disk(35, 8)));
    const std::string empty_bin = dir("empty-bin");

    DiskImage image;
    Loaded l;
    {
        ScopedEnv path("PATH", empty_bin);
        l = load(images + "/disk.d64.zip", image);
    }
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "Unzipping image...\n");
    EXPECT_EQ(l.err, "Cannot run unzip to unpack " + images +
                         "/disk.d64.zip: No such file or directory\n");
}

TEST_F(ZipLoading, UnknownTypeInsideTheArchive) {
    const std::string images = dir("images");
    Loaded l = load_packed_failing(images, "notes.txt.zip", "notes.txt", fixtures::Bytes(10, 'x'));
    EXPECT_EQ(l.out, "Unzipping image...\nUnknown image type = " + images + "/notes.txt!\n");
    EXPECT_EQ(entries_of(images), std::vector<std::string>{"notes.txt.zip"});
}

TEST_F(ZipLoading, ArchiveNameWithoutAnImageName) {
    DiskImage image;
    const std::string images = dir("images");
    Loaded l = load(images + "/.zip", image);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "Unzipping image...\nUnknown image type = " + images + "/!\n");
}

// Names are not limited in length (the directory part here is over 300 characters).
TEST_F(ZipLoading, LongNames) {
    const fixtures::TestDisk disk = fixtures::make_random_disk(35, 9);
    std::string sub;
    for (int i = 0; i < 4; i++) sub += std::string(80, static_cast<char>('a' + i)) + "/";
    const std::string images = dir(sub);
    ASSERT_GT(images.size(), 300u);
    make_zip(images + "/disk.d64.zip", "disk.d64", fixtures::to_d64(disk));
    fixtures::write_file(images + "/PLAIN.D64", fixtures::to_d64(disk));

    DiskImage zipped;
    Loaded l = load(images + "/disk.d64.zip", zipped);
    EXPECT_EQ(l.result, 1) << l.out << l.err;
    EXPECT_EQ(l.name, images + "/disk.d64");
    EXPECT_TRUE(holds_disk(zipped, disk));

    DiskImage plain;
    l = load(images + "/PLAIN.D64", plain);
    EXPECT_EQ(l.result, 1) << l.out << l.err;
    EXPECT_EQ(l.name, images + "/PLAIN.D64");
    EXPECT_TRUE(holds_disk(plain, disk));
}

// --- plain files ------------------------------------------------------------

TEST(PlainLoading, UnknownExtensionIsReportedAndNothingIsRead) {
    set_defaults(Program::scanner);
    DiskImage image;
    Loaded l = load("x.abc", image);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.out, "Unknown image type = x.abc!\n");
    EXPECT_EQ(l.err, "");
    EXPECT_EQ(l.name, "x.abc");
}

TEST(PlainLoading, MissingFileFails) {
    set_defaults(Program::scanner);
    fixtures::TempDir dir;
    for (const char* name : {"gone.d64", "gone.g64", "gone.zub", "gone.zu2"}) {
        DiskImage image;
        Loaded l = load(dir.file(name), image);
        EXPECT_EQ(l.result, 0) << name;
        EXPECT_NE(l.out + l.err, "") << name;
    }
}

}  // namespace

// --- archives that must not be unpacked -------------------------------------------

namespace {

class HostileZip : public ZipLoading {
protected:
    // Packs `member` (already in `staging`) with extra zip options.
    void pack(const std::string& archive, const fixtures::TempDir& staging,
              const std::string& member, const std::vector<std::string>& options) {
        std::vector<std::string> args = {"-q", "-j"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(archive);
        args.push_back(staging.file(member));
        fixtures::RunResult r = fixtures::run_program(zip_, args);
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(HostileZip, AnEncryptedMemberFailsAtOnceWithOneLine) {
    const std::string images = dir("images");
    fixtures::TempDir staging;
    fixtures::write_file(staging.file("disk.d64"),
                         fixtures::to_d64(fixtures::make_random_disk(35, 3)));
    pack(images + "/disk.d64.zip", staging, "disk.d64", {"-P", "secret"});

    DiskImage image;
    Loaded l = load(images + "/disk.d64.zip", image);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.err, "Cannot unpack disk.d64 from " + images + "/disk.d64.zip: it is encrypted.\n");
    EXPECT_EQ(entries_of(images), std::vector<std::string>{"disk.d64.zip"});
}

// Members stored as links (to a device, a FIFO, a real image) are refused without
// being created or followed.
TEST_F(HostileZip, AMemberThatIsNotARegularFileIsRefused) {
    const std::string images = dir("images");
    fixtures::TempDir elsewhere;
    fixtures::write_file(elsewhere.file("real.d64"),
                         fixtures::to_d64(fixtures::make_random_disk(35, 4)));
    ASSERT_EQ(mkfifo(elsewhere.file("fifo").c_str(), 0644), 0);
    for (const std::string& points_to :
         {std::string("/dev/stdin"), elsewhere.file("fifo"), elsewhere.file("real.d64")}) {
        SCOPED_TRACE(points_to);
        fixtures::TempDir staging;
        fs::create_symlink(points_to, staging.file("disk.d64"));
        const std::string archive = images + "/disk.d64.zip";
        fs::remove(archive);
        pack(archive, staging, "disk.d64", {"-y"});

        DiskImage image;
        Loaded l = load(archive, image);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.err,
                  "Cannot unpack disk.d64 from " + archive + ": it is not a regular file.\n");
    }
}

struct SizeCase {
    const char* member;
    long size;
    bool refused;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.member << " " << c.size; }

class DeclaredSize : public HostileZip, public testing::WithParamInterface<SizeCase> {};

// The largest image of each kind, from the format facts: a D64 of 42 tracks (683 +
// 7 x 17 = 802 sectors) with an error byte each; a G64 with all 255 table entries each holding a
// block of 2 + 8192 bytes after the 12-byte header and two 4-byte tables; a ZUB and a
// ZU2 with a capture (16 captures) of 8192 bytes for each of the 85 halftrack slots
// after the 256-byte header, and up to 255 bytes more; an SCP up to the reader's
// 64 MiB bound.
constexpr long LARGEST_D64 = 802L * 256 + 802;
constexpr long LARGEST_G64 = 12 + 2L * 4 * 255 + 255L * (2 + 8192);
constexpr long LARGEST_ZUB = 256 + 85L * 8192 + 255;
constexpr long LARGEST_ZU2 = 256 + 85L * 16 * 8192 + 255;
constexpr long LARGEST_SCP = 64L * 1024 * 1024;

TEST_P(DeclaredSize, AMemberLargerThanAnyImageOfItsKindIsRefusedBeforeUnpacking) {
    const SizeCase c = GetParam();
    const std::string images = dir("images");
    fixtures::TempDir staging;
    fixtures::write_file(staging.file(c.member),
                         fixtures::Bytes(static_cast<std::size_t>(c.size), 0));
    const std::string archive = images + "/" + c.member + ".zip";
    pack(archive, staging, c.member, {});

    DiskImage image;
    Loaded l = load(archive, image);
    const std::string refusal = "Cannot unpack " + std::string(c.member) + " from " + archive +
                                ": it is larger than any image of its kind (" +
                                std::to_string(c.size) + " bytes, at most " +
                                std::to_string(c.size - 1) + ").\n";
    if (c.refused) {
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.err, refusal);
        EXPECT_EQ(l.out, "Unzipping image...\n");
    } else {
        EXPECT_EQ(l.err.find("larger than any image"), std::string::npos) << l.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeclaredSize,
                         testing::Values(SizeCase{"a.d64", LARGEST_D64 + 1, true},
                                         SizeCase{"b.d64", LARGEST_D64, false},
                                         SizeCase{"c.g64", LARGEST_G64 + 1, true},
                                         SizeCase{"d.zub", LARGEST_ZUB + 1, true},
                                         SizeCase{"e.zu2", LARGEST_ZU2 + 1, true},
                                         SizeCase{"f.zub", LARGEST_ZUB, false},
                                         SizeCase{"g.scp", LARGEST_SCP + 1, true}));

// Patches the uncompressed size of every entry in the local headers and the central
// directory of a ZIP archive (fields at bytes 22 and 24 after their signatures).
void declare_size(fixtures::Bytes& zip, uint32_t size) {
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; i++) zip[at + i] = static_cast<uint8_t>(size >> (8 * i));
    };
    for (std::size_t i = 0; i + 46 <= zip.size(); i++) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        if (zip[i + 2] == 3 && zip[i + 3] == 4) put(i + 22);
        if (zip[i + 2] == 1 && zip[i + 3] == 2) put(i + 24);
    }
}

// An archive that lies about the size still cannot make unzip write more than the
// largest image: the write limit stops it, and nothing is left.
TEST_F(HostileZip, AMemberLyingAboutItsSizeIsStoppedAtTheLimit) {
    const std::string images = dir("images");
    fixtures::TempDir staging;
    fixtures::write_file(staging.file("lie.d64"), fixtures::Bytes(3 * LARGEST_D64, 0));
    const std::string archive = images + "/lie.d64.zip";
    pack(archive, staging, "lie.d64", {});
    fixtures::Bytes zip = fixtures::read_file(archive);
    declare_size(zip, 174848);
    fixtures::write_file(archive, zip);

    DiskImage image;
    Loaded l = load(archive, image);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.err, "Cannot unpack lie.d64 from " + archive +
                         ": it is larger than any image of its kind (more than " +
                         std::to_string(LARGEST_D64) + " bytes).\n");
}

TEST_F(HostileZip, AMemberNameWithAControlCharacterIsSaidToBeUnextractable) {
    const std::string images = dir("images");
    const std::string name = "bad\x01name.d64";
    make_zip(images + "/" + name + ".zip", name,
             fixtures::to_d64(fixtures::make_random_disk(35, 5)));

    DiskImage image;
    Loaded l = load(images + "/" + name + ".zip", image);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.err, "Cannot unpack the image from " + images + "/" + name +
                         ".zip: its name holds a control character, which unzip does not "
                         "extract as it is.\n");
}

TEST_F(HostileZip, AnArchiveThatIsNotARegularFileIsRefused) {
    const std::string images = dir("images");
    ASSERT_EQ(mkfifo((images + "/pipe.d64.zip").c_str(), 0644), 0);
    DiskImage image;
    Loaded l = load(images + "/pipe.d64.zip", image);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.err, "Cannot read " + images + "/pipe.d64.zip: not a regular file.\n");
}

}  // namespace
