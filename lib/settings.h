// Program-wide state (settings, capacity table, alignment record), its one reset and
// the shared option parser.
#pragma once

#include <cstdint>

#include "disk.h"
#include "reduce.h"

// All program-wide state in one unit: the settings the options change, the capacity
// table the G64 writer raises and the alignment record the readers fill. Two states
// compare equal when every field does, so a test can take a copy and compare.
struct ProgramState {
    int start_track = 0;                     // first halftrack index worked on
    int end_track = 0;                       // last halftrack index worked on
    int track_inc = 0;                       // index step: 2 whole tracks, 1 halftracks
    int fix_gcr = 0;                         // bad GCR handling level 0..3+
    int gap_match_length = 0;                // bytes compared when matching a track's repeat
    int cap_min_ignore = 0;                  // 1 = do not lower the minimum capacity by 150
    uint8_t align_map[TRACK_TABLE_SIZE]{};   // forced alignment per track, 0 = automatic
    uint8_t reduce_map[TRACK_TABLE_SIZE]{};  // reduction switches per track (REDUCE_* bits)
    int reduce_sync = 0;                     // sync runs are shortened to this many bytes
    int rpm_real = 0;                        // 1 = fit G64 tracks to the 300 rpm capacity
    uint8_t fillbyte = 0;                    // fills G64 track blocks behind the data
    int verbose = 0;
    int drive = 0;
    int skew = 0;
    int align_disk = 0;
    int ihs = 0;
    int auto_capacity_adjust = 0;
    int waitkey = 0;  // 1 = the reports pause for a key
    // GCR bytes per revolution by speed zone; the G64 writer raises entries.
    uint32_t capacity[4] = {NOMINAL_CAPACITY[0], NOMINAL_CAPACITY[1], NOMINAL_CAPACITY[2],
                            NOMINAL_CAPACITY[3]};
    AlignmentRecord track_alignment{};  // alignment per halftrack, filled by the readers

    bool operator==(const ProgramState&) const = default;
};
extern ProgramState program_state;

// The names the programs use, each bound to its field of program_state.
inline int& start_track = program_state.start_track;
inline int& end_track = program_state.end_track;
inline int& track_inc = program_state.track_inc;
inline int& fix_gcr = program_state.fix_gcr;
inline int& gap_match_length = program_state.gap_match_length;
inline int& cap_min_ignore = program_state.cap_min_ignore;
inline uint8_t (&align_map)[TRACK_TABLE_SIZE] = program_state.align_map;
inline uint8_t (&reduce_map)[TRACK_TABLE_SIZE] = program_state.reduce_map;
inline int& reduce_sync = program_state.reduce_sync;
inline int& rpm_real = program_state.rpm_real;
inline uint8_t& fillbyte = program_state.fillbyte;
inline int& verbose = program_state.verbose;
inline int& drive = program_state.drive;
inline int& skew = program_state.skew;
inline int& align_disk = program_state.align_disk;
inline int& ihs = program_state.ihs;
inline int& auto_capacity_adjust = program_state.auto_capacity_adjust;
inline int& waitkey = program_state.waitkey;
inline uint32_t (&capacity)[4] = program_state.capacity;
inline AlignmentRecord& track_alignment = program_state.track_alignment;

// Which program's defaults to set (they differ only in fix_gcr).
enum class Program { scanner, repair };

// Resets the whole program state: every setting to the program's default, align_map
// and track_alignment cleared, reduce_map entries 0..42 set to REDUCE_SYNC, and
// `capacity` restored to its stock values.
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

// Acts with parseargs() on the option words that lead the command line (argv[1] on,
// each starting with "-") and returns the index of the first other word, the first
// name; a word starting with "-" after it is a name too. Calls usage() when no name
// follows the options.
int parse_leading_options(int argc, const char* const* argv);

// Halftrack indices a loop may visit: first_index() is never below 0 and last_index()
// never above 84, but first may lie above 84 (or above last), and then a loop
// `for (t = first_index(); t <= last_index(); ...)` visits nothing. Every loop over
// indices uses these, bounded by last_index(), so that no setting can leave the arrays.
int first_index();  // max(start_track, 0)
int last_index();   // min(end_track, 84)
