// Start-up and exit guards of both programs: closed standard streams, temporary files
// removed on termination signals, and standard output that cannot be written. Each
// case runs in a forked child, since it changes descriptors or ends by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "fixtures.h"
#include "formats_support.h"
#include "io.h"
#include "process.h"

namespace {

using fixtures::PrintTo;

// Runs `body` in a child process and returns its wait status.
int in_child(const std::function<int()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

struct SignalCase {
    int signal_number;
    const char* name;
};

class CleanupOnSignal : public testing::TestWithParam<SignalCase> {
protected:
    fixtures::TempDir dir;
};

TEST_P(CleanupOnSignal, TemporaryOutputIsRemovedAndTheSignalEndsTheProcess) {
    const int signal_number = GetParam().signal_number;
    const std::string target = dir.file("disk_repaired.g64");
    int status = in_child([&] {
        install_cleanup_handlers();
        AtomicFile out(target);
        if (out.file() == nullptr || out.temporary().empty()) return 10;
        std::fputs("half a disk", out.file());
        std::fflush(out.file());
        raise(signal_number);
        return 11;  // not reached when the signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{});
}

TEST_P(CleanupOnSignal, RegisteredTreeIsRemovedWithEverythingInIt) {
    const int signal_number = GetParam().signal_number;
    const std::string tree = dir.file("private");
    std::filesystem::create_directories(tree + "/out/deeper");
    std::filesystem::create_directories(tree + "/in");
    fixtures::write_file(tree + "/out/disk.d64", fixtures::Bytes(100, 1));
    fixtures::write_file(tree + "/out/deeper/x", fixtures::Bytes(3, 2));
    // A link inside is removed as a link; what it points to stays.
    fixtures::write_file(dir.file("kept"), fixtures::Bytes(5, 3));
    std::filesystem::create_symlink(dir.file("kept"), tree + "/in/archive.zip");
    int status = in_child([&] {
        install_cleanup_handlers();
        if (register_cleanup(tree, CleanupKind::tree) < 0) return 10;
        raise(signal_number);
        return 11;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(fixtures::list_directory(dir.path()), std::vector<std::string>{"kept"});
    EXPECT_EQ(fixtures::read_file(dir.file("kept")), fixtures::Bytes(5, 3));
}

TEST_P(CleanupOnSignal, ReleasedPathsAreLeftAlone) {
    const int signal_number = GetParam().signal_number;
    const std::string file = dir.file("finished.g64");
    fixtures::write_file(file, fixtures::Bytes(4, 4));
    int status = in_child([&] {
        install_cleanup_handlers();
        int ticket = register_cleanup(file, CleanupKind::file);
        if (ticket < 0) return 10;
        release_cleanup(ticket);
        raise(signal_number);
        return 11;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(fixtures::read_file(file), fixtures::Bytes(4, 4));
}

INSTANTIATE_TEST_SUITE_P(Signals, CleanupOnSignal,
                         testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                         SignalCase{SIGINT, "SIGINT"},
                                         SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CleanupOnSignal, ARegisteredChildIsKilledAndReaped) {
    int pids[2];
    ASSERT_EQ(pipe(pids), 0);
    int status = in_child([&] {
        install_cleanup_handlers();
        pid_t child = fork();
        if (child == 0) {
            pause();
            _exit(0);
        }
        if (write(pids[1], &child, sizeof child) != static_cast<ssize_t>(sizeof child)) return 10;
        register_cleanup_child(child);
        raise(SIGTERM);
        return 11;
    });
    close(pids[1]);
    pid_t grandchild = 0;
    ASSERT_EQ(read(pids[0], &grandchild, sizeof grandchild),
              static_cast<ssize_t>(sizeof grandchild));
    close(pids[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Reaped by the handler, so the process no longer exists at all.
    EXPECT_EQ(kill(grandchild, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    if (kill(grandchild, 0) == 0) kill(grandchild, SIGKILL);
}

// --- closed standard streams ----------------------------------------------------

struct StreamCase {
    std::vector<int> closed;
    const char* name;
};

class ClosedStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(ClosedStreams, GetDevNullSoThatNewFilesNeverTakeTheirPlace) {
    fixtures::TempDir dir;
    const std::string path = dir.file("new.g64");
    const StreamCase c = GetParam();
    int status = in_child([&] {
        for (int fd : c.closed) close(fd);
        if (!open_missing_standard_streams()) return 10;
        struct stat null_info {};
        if (stat("/dev/null", &null_info) != 0) return 11;
        for (int fd = 0; fd <= 2; fd++) {
            struct stat info {};
            if (fstat(fd, &info) != 0) return 20 + fd;
            bool was_closed = false;
            for (int closed : c.closed) was_closed = was_closed || closed == fd;
            if (was_closed && info.st_rdev != null_info.st_rdev) return 30 + fd;
        }
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        return fd > 2 ? 0 : 40;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStreams,
                         testing::Values(StreamCase{{0}, "stdin"}, StreamCase{{1}, "stdout"},
                                         StreamCase{{2}, "stderr"}, StreamCase{{0, 1, 2}, "all"},
                                         StreamCase{{1, 2}, "out_and_err"}, StreamCase{{}, "none"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- standard output that cannot be written ---------------------------------------

// In a child: points descriptor `fd` at `path`, a file made anew (or a device). False
// when it cannot be opened.
bool point_at(int fd, const std::string& path) {
    int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (opened < 0) return false;
    dup2(opened, fd);
    if (opened != fd) close(opened);
    return true;
}

struct OutputCase {
    const char* name;
    const char* out_device;  // where standard output goes; nullptr: a file
    bool unbuffered;         // as the programs set it; else the check has to flush
    int status;
    const char* out;  // what the file holds (nullptr: not checked)
    const char* err;
};

class StandardOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(StandardOutput, IsCheckedOnceAtTheEnd) {
    const OutputCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string out_file = c.out_device != nullptr ? c.out_device : dir.file("out");
    const std::string err_file = dir.file("err");
    int status = in_child([&] {
        if (!point_at(STDOUT_FILENO, out_file) || !point_at(STDERR_FILENO, err_file)) return 10;
        if (c.unbuffered) std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::printf("a report line\n");
        return standard_output_ok() ? 0 : 2;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    if (c.out != nullptr) {
        EXPECT_EQ(fixtures::read_text(out_file), c.out);
    }
    EXPECT_EQ(fixtures::read_text(err_file), c.err);
}

INSTANTIATE_TEST_SUITE_P(Targets, StandardOutput,
                         testing::Values(OutputCase{"FullDeviceUnbuffered", "/dev/full", true, 2,
                                                    nullptr, "Cannot write to standard output.\n"},
                                         OutputCase{"FullDeviceBuffered", "/dev/full", false, 2,
                                                    nullptr, "Cannot write to standard output.\n"},
                                         OutputCase{"WrittenReport", nullptr, false, 0,
                                                    "a report line\n", ""}),
                         fixtures::CaseName());

// --- standard streams sent elsewhere for a while -----------------------------------

// Text printed before the switch (still buffered) stays on the old side, text printed
// while it lasts goes to the new one, a negative descriptor leaves its stream alone, and
// both streams come back at the end.
TEST(StandardStreamsRedirected, SendsOnlyWhatIsPrintedWhileItLasts) {
    fixtures::TempDir dir;
    const std::string outer_out = dir.file("outer_out");
    const std::string outer_err = dir.file("outer_err");
    const std::string inner_out = dir.file("inner_out");
    int status = in_child([&] {
        int inner = open(inner_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (inner < 0 || !point_at(STDOUT_FILENO, outer_out) || !point_at(STDERR_FILENO, outer_err))
            return 10;
        std::printf("before\n");
        {
            StandardStreamsRedirected redirected(inner, -1);
            close(inner);
            std::printf("inside\n");
            std::fprintf(stderr, "error inside\n");
        }
        std::printf("after\n");
        std::fflush(stdout);
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(fixtures::read_text(outer_out), "before\nafter\n");
    EXPECT_EQ(fixtures::read_text(inner_out), "inside\n");
    EXPECT_EQ(fixtures::read_text(outer_err), "error inside\n");
}

}  // namespace
