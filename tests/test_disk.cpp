// The disk model: layout tables of the 1541, capacities per speed zone, names of the
// alignment codes, the slot layout of the track buffer and the density byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disk.h"

namespace {

// One band of tracks sharing a sector count and a speed zone.
struct TrackBand {
    int first;
    int last;
    int sectors;
    int zone;
};
constexpr TrackBand TRACK_BANDS[] = {
    {1, 17, 21, 3},
    {18, 24, 19, 2},
    {25, 30, 18, 1},
    {31, 42, 17, 0},
};

TEST(LayoutTables, EveryTrackHasItsBandsSectorsAndZone) {
    for (const TrackBand& band : TRACK_BANDS) {
        for (int track = band.first; track <= band.last; track++) {
            SCOPED_TRACE(track);
            EXPECT_EQ(sector_map[track], band.sectors);
            EXPECT_EQ(speed_map[track], band.zone);
            EXPECT_EQ(sectors_of_track(track), band.sectors);
            EXPECT_EQ(zone_of_track(track), band.zone);
        }
    }
    // Entry 0 belongs to no track, and numbers outside the table read as 0.
    EXPECT_EQ(sector_map[0], 0);
    EXPECT_EQ(speed_map[0], 0);
    for (int track : {-1, 43, 84, 1000}) {
        SCOPED_TRACE(track);
        EXPECT_EQ(sectors_of_track(track), 0);
        EXPECT_EQ(zone_of_track(track), 0);
    }
}

TEST(LayoutTables, ThirtyFiveTracksHold683Sectors) {
    int total = 0;
    for (int track = 1; track <= 35; track++) total += sector_map[track];
    EXPECT_EQ(total, 17 * 21 + 7 * 19 + 6 * 18 + 5 * 17);
    EXPECT_EQ(total, 683);
}

struct ZoneCapacity {
    int zone;
    uint32_t minimum;
    uint32_t nominal;
    uint32_t maximum;
};
constexpr ZoneCapacity ZONE_CAPACITIES[] = {
    {0, 6188, 6250, 6313},
    {1, 6600, 6666, 6734},
    {2, 7072, 7142, 7215},
    {3, 7616, 7692, 7770},
};

TEST(LayoutTables, CapacitiesPerZone) {
    for (const ZoneCapacity& c : ZONE_CAPACITIES) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(capacity_min[c.zone], c.minimum);
        EXPECT_EQ(NOMINAL_CAPACITY[c.zone], c.nominal);
        EXPECT_EQ(capacity_max[c.zone], c.maximum);
    }
    // Tracks 31 to 42 lie in zone 0, whose nominal revolution is 6250 bytes.
    EXPECT_EQ(NOMINAL_CAPACITY[speed_map[31]], 6250u);
    EXPECT_EQ(NOMINAL_CAPACITY[speed_map[42]], 6250u);
}

struct AlignmentNameCase {
    uint8_t code;
    const char* name;
};
constexpr AlignmentNameCase ALIGNMENT_NAMES_BY_CODE[] = {
    {ALIGN_NONE, "NONE"}, {ALIGN_GAP, "GAP"},       {ALIGN_SEC0, "SEC0"},
    {ALIGN_SYNC, "SYNC"}, {ALIGN_BADGCR, "BADGCR"}, {ALIGN_AUTO, "AUTO"},
};

TEST(Alignments, EachCodeNamesItsRow) {
    for (const AlignmentNameCase& c : ALIGNMENT_NAMES_BY_CODE) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(alignments[c.code], c.name);
        EXPECT_STREQ(alignment_name(c.code), c.name);
    }
    EXPECT_EQ(ALIGN_NONE, 0);
    EXPECT_EQ(ALIGN_GAP, 1);
    EXPECT_EQ(ALIGN_SEC0, 2);
    EXPECT_EQ(ALIGN_SYNC, 3);
    EXPECT_EQ(ALIGN_BADGCR, 4);
    EXPECT_EQ(ALIGN_AUTO, 6);
    EXPECT_EQ(ALIGN_RAW, 8);
    // Row 5 is unused; RAW is a choice, never a recorded code, and has no row.
    EXPECT_STREQ(alignment_name(5), "");
    EXPECT_STREQ(alignment_name(ALIGN_RAW), "");
    EXPECT_STREQ(alignment_name(255), "");
}

TEST(DiskImageLayout, SlotsAre8192BytesAndTheLastEndsTheBuffer) {
    DiskImage disk;
    ASSERT_EQ(disk.track_buffer.size(), 696320u);
    for (int t : {0, 1, 2, 36, 83, 84}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(disk.slot(t) - disk.track_buffer.data(), t * 8192);
    }
    EXPECT_EQ(disk.slot(84) + RAW_TRACK_SIZE, disk.track_buffer.data() + disk.track_buffer.size());
    // The directory track 18 starts at byte 294912.
    EXPECT_EQ(disk.slot(DIRECTORY_HALFTRACK) - disk.track_buffer.data(), 294912);
}

TEST(DiskImageLayout, NewImageIsAllZero) {
    DiskImage disk;
    for (uint8_t byte : disk.track_buffer) ASSERT_EQ(byte, 0);
    for (int t = 0; t < HALFTRACK_SLOTS; t++) {
        EXPECT_EQ(disk.track_density[t], 0);
        EXPECT_EQ(disk.track_length[t], 0);
    }
}

struct DensityCase {
    uint8_t density;
    int zone;
    bool no_sync;
    bool killer;
};
constexpr DensityCase DENSITY_CASES[] = {
    {0xC3, 3, true, true},   // zone 3 with both flags
    {0x42, 2, true, false},  // missing track of a 35-track D64
    {0x83, 3, false, true},
    {0x3D, 1, false, false},  // bits 2-5 carry no meaning
};

TEST(DensityByte, SplitsIntoZoneAndFlags) {
    for (const DensityCase& c : DENSITY_CASES) {
        SCOPED_TRACE(static_cast<int>(c.density));
        EXPECT_EQ(c.density & SPEED_ZONE_MASK, c.zone);
        EXPECT_EQ((c.density & FLAG_NO_SYNC) != 0, c.no_sync);
        EXPECT_EQ((c.density & FLAG_KILLER) != 0, c.killer);
        // The killer flag is the sign bit of the byte.
        EXPECT_EQ(static_cast<int8_t>(c.density) < 0, c.killer);
    }
}

}  // namespace
