/*
 * Checks the fixtures that every other test builds on. A random 35-track disk is turned into one
 * GCR revolution per track, and each sector must decode back to its 256 bytes wherever the capture
 * starts. The sample disk must also carry its id in sector 18/0 and convert to a D64 of the right
 * size.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "sector.h"

namespace {

// The fixtures themselves: a built track decodes sector for sector, from any rotation.
TEST(Fixtures, BuiltTrackDecodesEverySectorFromAnyRotation) {
    fixtures::TestDisk disk = fixtures::make_random_disk(35, 7);
    for (int track : {1, 18, 25, 35}) {
        fixtures::Bytes revolution = fixtures::track_gcr(disk, track);
        // A built revolution is exactly the nominal capacity of the track's speed zone.
        ASSERT_EQ(revolution.size(), NOMINAL_CAPACITY[speed_map[track]]);
        for (int start : {0, 1000, 5555}) {
            fixtures::Bytes rotated = fixtures::make_capture(revolution, start, revolution.size());
            for (int s = 0; s < sector_map[track]; s++) {
                uint8_t record[SECTOR_RECORD_SIZE];
                ASSERT_EQ(convert_GCR_sector(rotated.data(), rotated.data() + rotated.size(),
                                             record, track, s, disk.id),
                          ERR_OK)
                    << "track " << track << " sector " << s << " start " << start;
                // The record's first byte is skipped, and the 256 bytes after it are the sector's
                // data.
                EXPECT_EQ(0, memcmp(record + 1, disk.sector(track, s).data(), 256));
            }
        }
    }
}

TEST(Fixtures, SampleDiskHasItsIdInTheBam) {
    fixtures::TestDisk disk = fixtures::make_sample_disk();
    EXPECT_EQ(disk.sector(18, 0)[0xA2], 'S');
    EXPECT_EQ(disk.sector(18, 0)[0xA3], 'D');
    EXPECT_EQ(disk.sector_count(), 683);
    // 683 sectors of 256 bytes give 174848 bytes, so the image holds sector data only.
    EXPECT_EQ(fixtures::to_d64(disk).size(), 174848u);
}

}  // namespace
