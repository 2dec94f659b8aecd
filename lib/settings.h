// Program-wide settings, their defaults and the shared option parser.
#pragma once

#include <cstdint>

#include "disk.h"

// Range of halftrack indices worked on: start_track..end_track step track_inc.
extern int start_track;
extern int end_track;
extern int track_inc;
extern int fix_gcr;           // bad GCR handling level 0..3+
extern int gap_match_length;  // bytes compared when matching a track's repeat
extern int cap_min_ignore;    // 1 = do not lower the minimum capacity by 150
extern uint8_t align_map[TRACK_TABLE_SIZE];   // forced alignment per track, 0 = automatic
extern uint8_t reduce_map[TRACK_TABLE_SIZE];  // reduction switches per track (1 sync, 2 gaps, 4 bad GCR)
extern int reduce_sync;       // sync runs are shortened to this many bytes
extern int rpm_real;          // 1 = fit G64 tracks to the nominal 300 rpm capacity
extern uint8_t fillbyte;      // fills G64 track blocks behind the data
extern int verbose;
extern int mode;              // scanner: 1 = compare two images, anything else = scan
extern int drive;
extern int skew;
extern int align_disk;
extern int ihs;
extern int auto_capacity_adjust;
extern int waitkey;           // 1 = the reports pause for a key at their fixed places

// Which program's defaults to set (they differ only in fix_gcr).
enum class Program { scanner, repair };

// Sets every setting to the program's default, clears align_map, sets reduce_map
// entries 0..42 to 1, and restores `capacity` to its stock values.
void set_defaults(Program program);

// Called for an unknown option or a missing required argument. The running program
// installs its own: print its usage text to standard error and exit with status 1.
// Tests may install one that throws. The default prints nothing and exits with 1.
using UsageHandler = void (*)();
void set_usage_handler(UsageHandler handler);
[[noreturn]] void usage();

// Acts on one option word ("-S18", "-h", ...): changes settings and prints the
// confirmation text on standard output. Calls usage() for an unknown option or a
// missing required argument. The word is not changed.
void parseargs(const char* word);

// Halftrack indices a loop may visit: first..last clamped to 0..84.
// Every loop over indices uses these so that no setting can leave the arrays.
int first_index();          // max(start_track, 0)
int last_index();           // min(end_track, 84)
