// What both programs do at start-up and at the end of a run to survive a hostile
// environment: standard streams that are closed, termination signals arriving while
// temporary files exist, and standard output that cannot be written.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

#include "non_copyable.h"

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file
// the program opens later gets one of them (and with it the console text), and installs
// the cleanup handler for SIGTERM, SIGINT and SIGHUP, and makes standard output
// unbuffered, so that with both streams sent to one file every message on standard
// error lands after the standard output written before it. Call first thing in main.
void prepare_process();

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. Returns false
// when one could not be opened.
bool open_missing_standard_streams();

// Installs the cleanup handler for SIGTERM, SIGINT and SIGHUP. The handler kills and
// reaps a registered child, removes every registered file and directory tree, then
// ends the process with the signal's default action (so the parent sees the signal).
void install_cleanup_handlers();

// The registry of things the cleanup handler removes. Registering returns a ticket
// (-1 when the registry is full or the path too long: then nothing is removed on a
// signal); release the ticket once the path is gone or has been put in place. Both
// calls block the handled signals while they change the registry.
enum class CleanupKind { file, tree };
int register_cleanup(const std::string& path, CleanupKind kind);
void release_cleanup(int ticket);

// Blocks SIGTERM, SIGINT and SIGHUP for its lifetime (they arrive when it ends), so
// that a path can be created and registered with nothing in between.
class HandledSignalsBlocked : NonCopyable {
public:
    HandledSignalsBlocked();
    ~HandledSignalsBlocked();

private:
    sigset_t previous_;
};

// While alive, descriptor 1 points to `out` and descriptor 2 to `err` (a negative one
// leaves that stream as it is); both come back at the end. Both streams are flushed at
// each switch, so nothing printed lands on the wrong side. The caller keeps `out` and
// `err` and may close them once this is made.
class StandardStreamsRedirected : NonCopyable {
public:
    StandardStreamsRedirected(int out, int err);
    ~StandardStreamsRedirected();

private:
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// A child process (unzip) killed with SIGKILL and reaped by the handler before it
// removes the files, so that it cannot write after them. 0 clears it.
void register_cleanup_child(pid_t child);

// Removes everything below and including `path` without following symbolic links,
// using only async-signal-safe calls (the handler uses it). Nesting deeper than a few
// levels is left in place.
void remove_tree_now(const char* path);

// Flushes standard output and checks that everything was written to it. On a failure
// prints "Cannot write to standard output." on standard error and returns false.
bool standard_output_ok();
