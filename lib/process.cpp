/*
 * Keeps a table of temporary files and directories and removes them when SIGTERM, SIGINT or SIGHUP
 * arrives, then lets the signal end the process as it would have. Callers register a path with
 * register_cleanup and release the returned ticket once the path is committed or removed. A
 * registered child is killed and reaped before any path is removed. prepare_process sets this up
 * at start, and the file also offers scoped blocking of these signals and scoped redirection of
 * standard output and error.
 */
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// These signals trigger removal, and all of them are blocked while the handler runs and while the
// table is changed.
constexpr int HANDLED_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

// A run holds at most a few temporary paths at once (an output file, a private
// directory, a track dump); the table leaves room for both images of a comparison.
constexpr int CLEANUP_SLOTS = 8;
// A path this long or longer is not registered, since it would not fit a slot with its terminating
// zero.
constexpr std::size_t CLEANUP_PATH_MAX = 4096;
// The private unzip directory holds files two levels down; deeper trees are not ours.
constexpr int TREE_DEPTH_MAX = 4;

struct CleanupSlot {
    // The handler checks only `used`, which is set after the path is copied. With signals also
    // blocked during the update, it never reads a half-written slot.
    volatile sig_atomic_t used;
    CleanupKind kind;
    char path[CLEANUP_PATH_MAX];
};

CleanupSlot slots[CLEANUP_SLOTS];
// A child killed with SIGKILL and waited for before the paths are removed; 0 means none.
volatile pid_t cleanup_child = 0;

// The layout of one record returned by getdents64.
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

bool is_dot_entry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Empties the directory open as `dir`: files are unlinked, directories emptied
// (up to `depth` more levels) and removed.
void empty_directory(int dir, int depth) {
    // getdents64 fills the buffer with records of varying length. d_reclen steps from one to the
    // next, and further batches are read until the call returns 0 at the end or an error.
    alignas(LinuxDirent64) char buffer[2048];
    for (;;) {
        long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0) return;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (is_dot_entry(entry->d_name)) continue;
            // Unlinking comes first. Only EISDIR leads into the entry; any other failure skips it.
            if (unlinkat(dir, entry->d_name, 0) == 0 || errno != EISDIR) continue;
            if (depth <= 0) continue;
            // At depth 0 a subdirectory is left alone. O_NOFOLLOW keeps a symbolic link from being
            // followed into another tree.
            int sub = openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            empty_directory(sub, depth - 1);
            close(sub);
            // Removal is tried only after emptying, so it fails if anything is left inside.
            unlinkat(dir, entry->d_name, AT_REMOVEDIR);
        }
    }
}

void remove_registered() {
    // Read once, so the check, the kill and the wait all use the same value.
    pid_t child = cleanup_child;
    if (child > 0) {
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (CleanupSlot& slot : slots) {
        if (!slot.used) continue;
        if (slot.kind == CleanupKind::file) {
            unlink(slot.path);
        } else {
            remove_tree_now(slot.path);
        }
    }
}

void on_termination_signal(int signal_number) {
    // Saved because unlink, waitpid and sigaction in the cleanup may change errno.
    int saved_errno = errno;
    remove_registered();
    // End the way the signal would have ended us: default action, then unblocked.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal_number);
    errno = saved_errno;
}

}  // namespace

HandledSignalsBlocked::HandledSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : HANDLED_SIGNALS) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
}

HandledSignalsBlocked::~HandledSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

bool open_missing_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++) {
        // Only a descriptor that fcntl reports as EBADF is filled in. An open one, or one failing
        // for another reason, is left alone.
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is `fd` itself, since every lower one is open.
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened < 0) return false;
        if (opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    return true;
}

void install_cleanup_handlers() {
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    for (int s : HANDLED_SIGNALS) sigaddset(&action.sa_mask, s);
    for (int s : HANDLED_SIGNALS) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

void prepare_process() {
    open_missing_standard_streams();
    install_cleanup_handlers();
    // Unbuffered, so each progress line appears as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

int register_cleanup(const std::string& path, CleanupKind kind) {
    // An empty or oversized path gets -1, as does a full table. release_cleanup ignores -1, so
    // callers can pass the result on without checking it.
    if (path.empty() || path.size() >= CLEANUP_PATH_MAX) return -1;
    HandledSignalsBlocked block;
    for (int i = 0; i < CLEANUP_SLOTS; i++) {
        if (slots[i].used) continue;
        slots[i].kind = kind;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void release_cleanup(int ticket) {
    if (ticket < 0 || ticket >= CLEANUP_SLOTS) return;
    HandledSignalsBlocked block;
    slots[ticket].used = 0;
}

void register_cleanup_child(pid_t child) {
    HandledSignalsBlocked block;
    cleanup_child = child;
}

void remove_tree_now(const char* path) {
    // If the path unlinks, or fails for any reason but EISDIR, nothing more is done. A directory
    // is emptied to TREE_DEPTH_MAX levels and then removed.
    if (unlink(path) == 0 || errno != EISDIR) return;
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        empty_directory(dir, TREE_DEPTH_MAX);
        close(dir);
    }
    rmdir(path);
}

StandardStreamsRedirected::StandardStreamsRedirected(int out, int err) {
    // Flushing first sends text already buffered to the old destination rather than the new one.
    std::fflush(stdout);
    std::fflush(stderr);
    // The originals are duplicated so the destructor can restore them. A negative `out` or `err`
    // leaves that stream where it was.
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    if (out >= 0) dup2(out, STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
}

StandardStreamsRedirected::~StandardStreamsRedirected() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_out_ >= 0) dup2(saved_out_, STDOUT_FILENO), close(saved_out_);
    if (saved_err_ >= 0) dup2(saved_err_, STDERR_FILENO), close(saved_err_);
}

// Flushing brings out a write error still held in the buffer, which is then reported on standard
// error.
bool standard_output_ok() {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
    std::fprintf(stderr, "Cannot write to standard output.\n");
    return false;
}
