#include "scan_report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "compare.h"
#include "io.h"
#include "report_model.h"
#include "sector.h"
#include "settings.h"
#include "text_console.h"
#include "track_check.h"

namespace {

// Room for the longest text a track check writes (21 sectors), reserved once.
constexpr size_t TEXT_BUFFER_SIZE = 4096;

// Per index: the bad GCR count and the fat-track result of the latest scan.
int badgcr_tracks[HALFTRACK_SLOTS];
int fat_tracks[HALFTRACK_SLOTS];

// "raw/tr%.1fd%d": a halftrack index is always a whole or half track number.
std::string dump_name(int t, int zone) {
    return "raw/tr" + std::to_string(t / 2) + (t % 2 ? ".5" : ".0") + "d" + std::to_string(zone);
}

// Writes the track's bytes to its dump file when the file can be created (that is,
// when a directory raw exists); says nothing otherwise. A dump name that is a symbolic
// link is never followed: that dump is skipped with one line on standard error. Each
// dump is written whole under a temporary name, so parallel runs cannot interleave.
void dump_track(const DiskImage& disk, int t) {
    std::string name = dump_name(t, disk.track_density[t] & SPEED_ZONE_MASK);
    AtomicFile out(name, LinkPolicy::refuse);
    if (out.refused_link()) {
        std::fprintf(stderr, "Track dump %s not written: it is a symbolic link.\n", name.c_str());
        return;
    }
    if (out.file() == nullptr) return;
    std::fwrite(disk.slot(t), 1, static_cast<size_t>(disk.usable_length(t)), out.file());
    out.commit();
}

// The fields after the length of a track that holds data, up to the line end.
void report_track_data(DiskImage& disk, int t, const uint8_t* id, std::string& text,
                       ScanTotals& totals) {
    uint8_t* data = disk.slot(t);
    int length = disk.usable_length(t);

    // Only the zone of the loaded byte survives; the flags come from the data.
    uint8_t density = check_sync_flags(data, disk.track_density[t] & SPEED_ZONE_MASK, length);
    disk.track_density[t] = density;
    int zone = density & SPEED_ZONE_MASK;
    std::printf("(%d", zone);
    if (density & FLAG_NO_SYNC)
        std::printf(":NOSYNC");
    else if (density & FLAG_KILLER)
        std::printf(":KILLER");

    int standard_zone = zone_of_track(t / 2);
    if (zone == standard_zone) {
        std::printf(") ");
    } else {
        std::printf("!=%d?) ", standard_zone);
        if (t < FIRST_EXTENDED_HALFTRACK) totals.nonstandard_density++;
        if (waitkey) wait_for_key();
    }

    if (fix_gcr != 0) {
        int bad = check_bad_gcr(data, length);
        badgcr_tracks[t] = bad;
        if (bad != 0) {
            std::printf("badgcr:%d ", bad);
            totals.bad_gcr += bad;
        }
    }

    // The next whole track must lie inside the range and inside the arrays.
    if (t < end_track - track_inc && t + WHOLE_TRACK_STEP <= LAST_HALFTRACK) {
        fat_tracks[t] = check_fat(disk, t);
        if (fat_tracks[t] != 0) totals.fat_tracks++;
    }

    int errors = t < FIRST_EXTENDED_HALFTRACK ? check_errors(data, length, t, id, text) : 0;
    if (errors != 0) {
        totals.disk_errors += errors;
        std::printf("\n%s", text.c_str());
        if (waitkey) wait_for_key();
    }

    int empty = check_empty(data, length, t, id, text);
    if (empty != 0) {
        totals.empty_sectors += empty;
        if (verbose) std::printf("\n%s", text.c_str());
    }
}

void print_separator() {
    std::printf("\n");
    print_separator_line();
}

}  // namespace

int check_fat(const DiskImage& disk, int t) {
    if (t < 0 || t + WHOLE_TRACK_STEP > LAST_HALFTRACK) return 0;
    int next = t + WHOLE_TRACK_STEP;
    int length = disk.usable_length(t);
    int next_length = disk.usable_length(next);
    if (length <= 0 || next_length <= 0) return 0;
    // Kept between calls so that comparing does not allocate track after track.
    static std::string comparison_text;
    int fat = compare_tracks(disk.slot(t), disk.slot(next), length, next_length, comparison_text);
    if (fat != 0) std::printf("*FAT* ");
    return fat;
}

int scandisk(DiskImage& disk) {
    track_inc = WHOLE_TRACK_STEP;
    std::fill(std::begin(badgcr_tracks), std::end(badgcr_tracks), 0);
    std::fill(std::begin(fat_tracks), std::end(fat_tracks), 0);
    std::string text;
    text.reserve(TEXT_BUFFER_SIZE);
    ScanTotals totals;

    // Three bytes each: two ID characters and the end of the string. The decoder
    // compares headers with the cosmetic buffer's zeros.
    uint8_t id[3] = {};
    uint8_t cosmetic_id[3] = {};
    extract_id(disk.slot(DIRECTORY_HALFTRACK), id);
    std::printf("\ndisk id: %s\n", reinterpret_cast<const char*>(id));
    extract_cosmetic_id(disk.slot(DIRECTORY_HALFTRACK), cosmetic_id);
    std::printf("cosmetic disk id: %s\n", reinterpret_cast<const char*>(cosmetic_id));
    if (waitkey) wait_for_key();

    std::printf("Scanning...\n");
    for (int t = first_index(); t <= last_index(); t += WHOLE_TRACK_STEP) {
        std::printf("Track %4.1f: ", t / 2.0);
        if (!check_formatted(disk.slot(t))) {
            disk.track_length[t] = 0;
            std::printf("UNFORMATTED!\n");
        } else {
            std::printf("%d", disk.track_length[t]);
            if (disk.usable_length(t) > 0) report_track_data(disk, t, id, text, totals);
            std::printf("\n");
        }
        dump_track(disk, t);
    }

    print_separator();
    std::printf("%d disk errors detected.\n", totals.disk_errors);
    std::printf("%d empty sectors detected.\n", totals.empty_sectors);
    std::printf("%d bad GCR bytes detected.\n", totals.bad_gcr);
    std::printf("%d fat tracks detected.\n", totals.fat_tracks);
    std::printf("%d tracks with non-standard density.\n", totals.nonstandard_density);
    return 1;
}
