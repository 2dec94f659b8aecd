// Loading an image by its file name's extension. An image kept in a ZIP archive
// (named after it: disk.g64.zip holds disk.g64) is unpacked by the external unzip
// command into a private temporary directory, loaded from there and deleted.
#include "image_loader.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image_formats.h"
#include "io.h"
#include "non_copyable.h"
#include "process.h"
#include "zip_directory.h"

extern char** environ;

namespace {

constexpr const char* UNZIP_PROGRAM = "unzip";
// unzip reads default options from these; only our own command line may steer it.
constexpr const char* UNZIP_ENVIRONMENT[] = {"UNZIP=", "UNZIPOPT="};
// Exit status 1 of unzip means "warnings, but the files were extracted".
constexpr int UNZIP_WARNINGS = 1;
// What unzip prints is kept up to this size and passed on only when it matters.
constexpr std::size_t UNZIP_MESSAGES_MAX = 16384;
// A spawned program that could not be executed ends with this status.
constexpr int EXEC_FAILED = 127;

// Inside the private directory: the extracted member goes to out/, and a link to the
// archive (when its own name cannot be handed to unzip) lives in in/.
constexpr const char* EXTRACT_SUBDIR = "out";
constexpr const char* LINK_SUBDIR = "in";
constexpr const char* LINK_NAME = "archive.zip";
constexpr const char* PRIVATE_DIR_PATTERN = "gcrprobe.XXXXXX";

int fold(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// unzip reads member names as patterns ("*", "?", "[...]", "\" escapes) and a
// leading "-" as an option; this pattern matches exactly the one name.
std::string literal_pattern(const std::string& name) {
    std::string pattern;
    for (std::string::size_type i = 0; i < name.size(); i++) {
        char c = name[i];
        if (i == 0 && c == '-') {
            pattern += "[-]";
            continue;
        }
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// unzip expands "*", "?" and "[" in archive names itself (and may then open another
// archive than the one named), and takes a leading "-" for an option.
bool archive_name_needs_link(const std::string& archive) {
    return archive.empty() || archive[0] == '-' ||
           archive.find_first_of("*?[") != std::string::npos;
}

// Creates a fresh directory only this process can use. Returns "" on failure.
std::string make_private_dir() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / PRIVATE_DIR_PATTERN).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return "";
    return buffer.data();
}

// The environment handed to unzip: ours without unzip's option variables.
std::vector<char*> unzip_environment() {
    std::vector<char*> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
        bool skip = false;
        for (const char* prefix : UNZIP_ENVIRONMENT) {
            if (std::strncmp(*entry, prefix, std::strlen(prefix)) == 0) skip = true;
        }
        if (!skip) result.push_back(*entry);
    }
    result.push_back(nullptr);
    return result;
}

// Reads `fd` to its end, keeping at most UNZIP_MESSAGES_MAX bytes.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        std::size_t room = UNZIP_MESSAGES_MAX - std::min(text.size(), UNZIP_MESSAGES_MAX);
        text.append(buffer, std::min(static_cast<std::size_t>(got), room));
    }
    return text;
}

// Lowers this process's own file-size limit to `size_limit` bytes while it lives, so
// that a child started meanwhile inherits it; the limit in force before comes back
// when it ends. Nothing is written while it is held.
class FileSizeLimit : NonCopyable {
public:
    explicit FileSizeLimit(long size_limit) {
        held_ = getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        if (!held_) return;
        struct rlimit lowered = previous_;
        lowered.rlim_cur = std::min(static_cast<rlim_t>(size_limit), previous_.rlim_max);
        held_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        if (held_) setrlimit(RLIMIT_FSIZE, &previous_);
    }

private:
    struct rlimit previous_ {};
    bool held_ = false;
};

// How unzip is started: in a session of its own, with the default action for the
// signals we handle (and for SIGXFSZ) and none of them blocked, standard input from
// /dev/null and standard error into `messages_fd`.
class UnzipSpawn : NonCopyable {
public:
    explicit UnzipSpawn(int messages_fd) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions_, messages_fd, STDERR_FILENO);
        posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) sigaddset(&defaults, s);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~UnzipSpawn() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }

    // Starts unzip found on PATH; returns 0 with its pid, or the reason it could not
    // be started or executed.
    int start(pid_t& pid, char* const argv[], char* const envp[]) const {
        return posix_spawnp(&pid, UNZIP_PROGRAM, &actions_, &attributes_, argv, envp);
    }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// Runs unzip with `arguments` (no shell) in a session of its own, so that it has no
// controlling terminal to ask for a password on, with standard input from /dev/null so
// that it can never wait for an answer, and with files limited to `size_limit` bytes.
// What it prints on standard error is kept in `messages`. Returns its exit status,
// EXEC_FAILED when it could not be started (reason in `error`), or 128 + signal when
// it was killed. The child is spawned rather than forked: nothing of this process's
// memory is copied, however large it is.
int run_unzip(const std::vector<std::string>& arguments, long size_limit, int& error,
              std::string& messages) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(UNZIP_PROGRAM));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp = unzip_environment();

    // Our own pending output must come before whatever unzip prints.
    fflush(stdout);
    fflush(stderr);
    int text[2];
    if (pipe2(text, O_CLOEXEC) != 0) {
        error = errno;
        return EXEC_FAILED;
    }
    pid_t pid = -1;
    int failure = 0;
    {
        const UnzipSpawn spawn(text[1]);
        // Started and registered with the termination signals held back, so that the
        // cleanup handler always knows the child it must kill.
        HandledSignalsBlocked blocked;
        FileSizeLimit limit(size_limit);
        failure = spawn.start(pid, argv.data(), envp.data());
        if (failure == 0) register_cleanup_child(pid);
    }
    close(text[1]);
    if (failure != 0) {
        error = failure;
        close(text[0]);
        return EXEC_FAILED;
    }
    messages = drain(text[0]);
    close(text[0]);

    int status = 0;
    int waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    register_cleanup_child(0);
    if (waited < 0) {
        error = errno;
        return EXEC_FAILED;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

bool has_control_character(const std::string& text) {
    for (char c : text) {
        if (std::iscntrl(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

// Judges the archive's own entries for `member` before anything is unpacked: one that
// is not a plain file, is encrypted, or declares more than `limit` bytes is refused
// with one line on standard error. An archive whose directory cannot be read is left
// to unzip to report.
bool member_acceptable(std::FILE* archive_file, const std::string& archive,
                       const std::string& member, long limit) {
    std::vector<ZipMember> entries;
    if (!read_zip_directory(archive_file, member, entries)) return true;
    for (const ZipMember& entry : entries) {
        const char* why = nullptr;
        if (!entry.regular)
            why = "it is not a regular file";
        else if (entry.encrypted)
            why = "it is encrypted";
        if (why != nullptr) {
            fprintf(stderr, "Cannot unpack %s from %s: %s.\n", member.c_str(), archive.c_str(),
                    why);
            return false;
        }
        if (entry.size > static_cast<uint64_t>(limit)) {
            fprintf(stderr,
                    "Cannot unpack %s from %s: it is larger than any image of its kind "
                    "(%llu bytes, at most %ld).\n",
                    member.c_str(), archive.c_str(), static_cast<unsigned long long>(entry.size),
                    limit);
            return false;
        }
    }
    return true;
}

// Extracts the one member `member` of `archive` into directory/out. Returns true when
// unzip reported success; otherwise prints one line on standard error.
bool unzip_member(const std::string& archive, const std::string& member,
                  const std::string& directory, long limit) {
    std::string archive_argument = archive;
    if (archive_name_needs_link(archive)) {
        std::error_code error;
        std::string link_dir = directory + "/" + LINK_SUBDIR;
        std::filesystem::create_directory(link_dir, error);
        std::filesystem::path target = std::filesystem::absolute(archive, error);
        if (!error) std::filesystem::create_symlink(target, link_dir + "/" + LINK_NAME, error);
        if (error) {
            fprintf(stderr, "Cannot unzip %s: %s\n", archive.c_str(), error.message().c_str());
            return false;
        }
        archive_argument = link_dir + "/" + LINK_NAME;
    }

    const std::string out_dir = directory + "/" + EXTRACT_SUBDIR;
    const std::vector<std::string> arguments = {"-q", archive_argument, literal_pattern(member),
                                                "-d", out_dir};
    int error = 0;
    std::string messages;
    int status = run_unzip(arguments, limit, error, messages);
    const std::string unpacked = out_dir + "/" + member;
    struct stat info {};
    // A write past the limit ends unzip by SIGXFSZ, or fails and ends it with an error.
    bool too_large = status != 0 && lstat(unpacked.c_str(), &info) == 0 && info.st_size >= limit;
    if (status == 128 + SIGXFSZ || too_large) {
        fprintf(stderr,
                "Cannot unpack %s from %s: it is larger than any image of its kind "
                "(more than %ld bytes).\n",
                member.c_str(), archive.c_str(), limit);
        return false;
    }
    fputs(messages.c_str(), stderr);
    if (status == EXEC_FAILED && error != 0) {
        fprintf(stderr, "Cannot run unzip to unpack %s: %s\n", archive.c_str(),
                std::strerror(error));
        return false;
    }
    if (status > 128) {
        fprintf(stderr, "unzip was stopped by signal %d while unpacking %s from %s\n", status - 128,
                member.c_str(), archive.c_str());
        return false;
    }
    if (status != 0 && status != UNZIP_WARNINGS) {
        fprintf(stderr, "unzip could not unpack %s from %s (exit status %d)\n", member.c_str(),
                archive.c_str(), status);
        return false;
    }
    // Whatever unzip made of the member, only a regular file is read (never followed).
    if (lstat(unpacked.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        fprintf(stderr, "Cannot unpack %s from %s: it is not a regular file.\n", member.c_str(),
                archive.c_str());
        return false;
    }
    return true;
}

// The format `name`'s extension names, or nullptr after saying that there is none.
const ImageFormat* known_format(const std::string& name) {
    const ImageFormat* format = image_format_of(name);
    if (format == nullptr) printf("Unknown image type = %s!\n", name.c_str());
    return format;
}

// `name` ends in ".zip": shortens it to the image's name, unpacks that image from the
// archive into a private directory, loads it and removes the directory again.
int load_zipped_image(std::string& name, DiskImage& disk, AlignmentRecord& alignment) {
    printf("Unzipping image...\n");
    const std::string archive = name;
    name.erase(name.rfind('.'));

    // The archive must be named after an image: without a known extension there is
    // nothing to unpack, and no temporary file is made.
    const ImageFormat* format = known_format(name);
    if (format == nullptr) return 0;
    const std::string member = base_name_of(name);
    if (member.empty() || member == "." || member == "..") {
        fprintf(stderr,
                "Cannot tell which image %s holds: its name must be the image's name "
                "followed by .zip\n",
                archive.c_str());
        return 0;
    }

    if (has_control_character(member)) {
        fprintf(stderr,
                "Cannot unpack the image from %s: its name holds a control character, "
                "which unzip does not extract as it is.\n",
                archive.c_str());
        return 0;
    }
    const long limit = format->largest_file();
    struct stat info {};
    if (stat(archive.c_str(), &info) == 0) {
        // A missing archive is left to unzip to report.
        FileCloser archive_file{open_image_file(archive, archive)};
        if (archive_file.file == nullptr) return 0;
        if (!member_acceptable(archive_file.file, archive, member, limit)) return 0;
    }

    std::string directory;
    int cleanup_ticket = -1;
    {
        // Created and registered with the termination signals held back.
        HandledSignalsBlocked blocked;
        directory = make_private_dir();
        if (!directory.empty()) cleanup_ticket = register_cleanup(directory, CleanupKind::tree);
    }
    if (directory.empty()) {
        fprintf(stderr, "Cannot create a temporary directory to unpack %s: %s\n", archive.c_str(),
                std::strerror(errno));
        return 0;
    }

    int result = 0;
    bool unpacked = unzip_member(archive, member, directory, limit);
    if (unpacked) {
        result = read_image(*format, directory + "/" + EXTRACT_SUBDIR + "/" + member, name, disk,
                            alignment);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    release_cleanup(cleanup_ticket);
    if (unpacked) printf("Temporary file deleted (%s)\n", name.c_str());
    return result;
}

}  // namespace

int compare_extension(const std::string& name, const std::string& extension) {
    std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos) return 0;
    std::string::size_type length = name.size() - dot - 1;
    if (length != extension.size()) return 0;
    for (std::string::size_type i = 0; i < length; i++) {
        if (fold(name[dot + 1 + i]) != fold(extension[i])) return 0;
    }
    return 1;
}

int load_image(std::string& name, DiskImage& disk, AlignmentRecord& alignment) {
    if (compare_extension(name, "ZIP")) return load_zipped_image(name, disk, alignment);
    const ImageFormat* format = known_format(name);
    if (format == nullptr) return 0;
    return read_image(*format, name, name, disk, alignment);
}
