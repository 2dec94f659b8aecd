// The defaults each program starts from: every setting, the per-track tables and the
// writable capacity table, whatever an earlier run left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "disk.h"
#include "settings.h"

namespace {

// Every setting and table changed away from any default, as options and the G64
// writer could leave them.
void scramble_settings() {
    start_track = 40;
    end_track = 60;
    track_inc = 1;
    fix_gcr = 3;
    gap_match_length = 12;
    cap_min_ignore = 1;
    std::memset(align_map, ALIGN_RAW, sizeof align_map);
    std::memset(reduce_map, 7, sizeof reduce_map);
    reduce_sync = 9;
    rpm_real = 1;
    fillbyte = 0xFF;
    verbose = 1;
    drive = 8;
    skew = 500;
    align_disk = 1;
    ihs = 1;
    auto_capacity_adjust = 1;
    waitkey = 1;
    for (uint32_t& entry : capacity) entry = 7900;
    track_alignment.fill(ALIGN_SYNC);
}

struct ProgramDefaults {
    const char* name;
    Program program;
    int fix_gcr;
};
constexpr ProgramDefaults PROGRAMS[] = {
    {"scanner", Program::scanner, 1},
    {"repair", Program::repair, 0},
};

TEST(Defaults, EveryProgramStartsFromItsTable) {
    // The stock capacities of zones 0 to 3.
    constexpr uint32_t STOCK_CAPACITY[4] = {6250, 6666, 7142, 7692};
    for (const ProgramDefaults& p : PROGRAMS) {
        SCOPED_TRACE(p.name);
        scramble_settings();
        set_defaults(p.program);

        EXPECT_EQ(start_track, 2);
        EXPECT_EQ(end_track, 84);
        EXPECT_EQ(track_inc, 2);
        EXPECT_EQ(fix_gcr, p.fix_gcr);
        EXPECT_EQ(gap_match_length, 7);
        EXPECT_EQ(cap_min_ignore, 0);
        EXPECT_EQ(reduce_sync, 3);
        EXPECT_EQ(rpm_real, 0);
        EXPECT_EQ(fillbyte, 0x55);
        EXPECT_EQ(verbose, 0);
        EXPECT_EQ(drive, 0);
        EXPECT_EQ(skew, 0);
        EXPECT_EQ(align_disk, 0);
        EXPECT_EQ(ihs, 0);
        EXPECT_EQ(auto_capacity_adjust, 0);
        EXPECT_EQ(waitkey, 0);
        for (int track = 0; track <= 42; track++) {
            SCOPED_TRACE(track);
            EXPECT_EQ(align_map[track], 0);
            // Sync reduction is on for every entry, including entry 0.
            EXPECT_EQ(reduce_map[track], 1);
        }
        for (int zone = 0; zone < 4; zone++) EXPECT_EQ(capacity[zone], STOCK_CAPACITY[zone]);
        // The alignment record of an earlier load goes too.
        for (int t = 0; t < HALFTRACK_SLOTS; t++) EXPECT_EQ(track_alignment[t], ALIGN_NONE) << t;
    }
    set_defaults(Program::scanner);
}

// A copy of the state compares equal to it until any one field changes, the tables
// and the alignment record included.
TEST(ProgramStateCopy, ComparesEveryField) {
    set_defaults(Program::scanner);
    const ProgramState defaults = program_state;
    EXPECT_EQ(program_state, defaults);
    const std::function<void()> changes[] = {
        [] { skew = 1; },
        [] { fillbyte = 0; },
        [] { align_map[42] = ALIGN_GAP; },
        [] { reduce_map[0] = 0; },
        [] { capacity[3] = 7700; },
        [] { track_alignment[LAST_HALFTRACK] = ALIGN_SEC0; },
    };
    for (const auto& change : changes) {
        set_defaults(Program::scanner);
        change();
        EXPECT_FALSE(program_state == defaults);
    }
    set_defaults(Program::scanner);
}

}  // namespace
