#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

int start_track;
int end_track;
int track_inc;
int fix_gcr;
int gap_match_length;
int cap_min_ignore;
uint8_t align_map[TRACK_TABLE_SIZE];
uint8_t reduce_map[TRACK_TABLE_SIZE];
int reduce_sync;
int rpm_real;
uint8_t fillbyte;
int verbose;
int mode;
int drive;
int skew;
int align_disk;
int ihs;
int auto_capacity_adjust;
int waitkey;

namespace {

[[noreturn]] void exit_with_usage_status() { std::exit(1); }

UsageHandler usage_handler = nullptr;

}  // namespace

void set_defaults(Program program) {
    start_track = 2;
    end_track = LAST_HALFTRACK;
    track_inc = 2;
    fix_gcr = program == Program::scanner ? 1 : 0;
    gap_match_length = 7;
    cap_min_ignore = 0;
    reduce_sync = 3;
    rpm_real = 0;
    fillbyte = 0x55;
    mode = 0;
    verbose = 0;
    drive = 0;
    skew = 0;
    align_disk = 0;
    ihs = 0;
    auto_capacity_adjust = 0;
    waitkey = 0;
    std::memset(align_map, 0, sizeof align_map);
    std::memset(reduce_map, 1, sizeof reduce_map);
    std::copy(std::begin(NOMINAL_CAPACITY), std::end(NOMINAL_CAPACITY), capacity);
}

void set_usage_handler(UsageHandler handler) { usage_handler = handler; }

void usage() {
    if (usage_handler != nullptr) usage_handler();
    exit_with_usage_status();
}

int first_index() { return std::max(start_track, 0); }

int last_index() { return std::min(end_track, LAST_HALFTRACK); }
