/*
 * Holds the single program_state and resets it to the defaults the programs start from. usage()
 * runs the installed handler and then exits with status 1, even if no handler is installed or the
 * handler returns. The index helpers clamp the configured halftrack range so loops never leave the
 * per-track arrays.
 */
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

ProgramState program_state;

namespace {

[[noreturn]] void exit_with_usage_status() { std::exit(1); }

UsageHandler usage_handler = nullptr;

}  // namespace

void set_defaults(Program program) {
    start_track = 2;
    end_track = LAST_HALFTRACK;
    track_inc = 2;
    // fix_gcr is the only setting that depends on the program: 1 for the scanner, 0 for repair.
    fix_gcr = program == Program::scanner ? 1 : 0;
    gap_match_length = 7;
    cap_min_ignore = 0;
    reduce_sync = 3;
    rpm_real = 0;
    fillbyte = 0x55;
    verbose = 0;
    drive = 0;
    skew = 0;
    align_disk = 0;
    ihs = 0;
    auto_capacity_adjust = 0;
    waitkey = 0;
    std::memset(align_map, 0, sizeof align_map);
    std::memset(reduce_map, REDUCE_SYNC, sizeof reduce_map);
    std::copy(std::begin(NOMINAL_CAPACITY), std::end(NOMINAL_CAPACITY), capacity);
    track_alignment.fill(ALIGN_NONE);
}

void set_usage_handler(UsageHandler handler) { usage_handler = handler; }

void usage() {
    if (usage_handler != nullptr) usage_handler();
    exit_with_usage_status();
}

int first_index() { return std::max(start_track, 0); }

int last_index() { return std::min(end_track, LAST_HALFTRACK); }
