#include "compare_report.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "compare.h"
#include "image_loader.h"
#include "report_model.h"
#include "sector.h"
#include "settings.h"
#include "text_console.h"
#include "track_check.h"

namespace {

// Room for the longest comparison text (21 sector lines), reserved once.
constexpr size_t TEXT_BUFFER_SIZE = 4096;

// The comparison's counts (shared with the report model) and, for the summary line,
// the tracks whose density bytes differ.
struct TextTotals : CompareTotals {
    std::string density_list;  // "%d," per track whose density bytes differ
};

// Two ID characters and the end of the string, zero until read.
struct DiskIds {
    uint8_t format[3] = {};
    uint8_t cosmetic[3] = {};
};

const char* as_text(const uint8_t* id) { return reinterpret_cast<const char*>(id); }

// Only the two ID characters count; two IDs that were not found are equal.
bool same_id(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1]; }

DiskIds read_ids(const DiskImage& disk) {
    DiskIds ids;
    extract_id(disk.slot(DIRECTORY_HALFTRACK), ids.format);
    extract_cosmetic_id(disk.slot(DIRECTORY_HALFTRACK), ids.cosmetic);
    return ids;
}

void print_header(const DiskImage& disk, int number, int t) {
    std::printf("Track %4.1f, Disk %d: (%d) %d\n", t / 2.0, number,
                disk.track_density[t] & SPEED_ZONE_MASK, disk.track_length[t]);
}

// Sets the length of an unformatted track to 0 and says so.
void mark_unformatted(DiskImage& disk, int number, int t) {
    if (check_formatted(disk.slot(t))) return;
    disk.track_length[t] = 0;
    std::printf("%d - UNFORMATTED!\n", number);
}

// Compares one track present on at least one disk; prints its result lines.
void compare_track(DiskImage& disk1, DiskImage& disk2, int t, const DiskIds& ids1,
                   const DiskIds& ids2, std::string& text, TextTotals& totals) {
    const uint8_t* data1 = disk1.slot(t);
    const uint8_t* data2 = disk2.slot(t);
    int length1 = disk1.usable_length(t);
    int length2 = disk2.usable_length(t);
    totals.tracks_compared++;

    int gcr_match = compare_tracks(data1, data2, length1, length2, text);
    std::printf("%s", text.c_str());
    if (gcr_match) {
        totals.gcr_matches++;
        std::printf("\n[*GCR MATCH*]\n");
    } else {
        std::printf("\n[*NO GCR MATCH*]\n");
    }

    bool no_sector_matched = false;
    if (t < FIRST_EXTENDED_HALFTRACK) {
        totals.errors1 += check_errors(data1, length1, t, ids1.format, text);
        totals.errors2 += check_errors(data2, length2, t, ids2.format, text);

        int matched =
            compare_sectors(data1, data2, length1, length2, ids1.format, ids2.format, t, text);
        std::printf("%s", text.c_str());
        int sectors = sectors_of_track(t / 2);
        totals.sectors_matched += matched;
        totals.total_sectors += sectors;
        if (matched == sectors) {
            totals.data_matches++;
            std::printf("[*DATA MATCH*]\n");
        } else {
            std::printf("[*NO DATA MATCH*]\n");
        }
        no_sector_matched = matched == 0;
    }

    uint8_t density1 = disk1.track_density[t];
    uint8_t density2 = disk2.track_density[t];
    bool densities_differ = density1 != density2;
    if (densities_differ) {
        std::printf("[Densities do not match: %d != %d]\n", density1, density2);
        totals.density_mismatches++;
        totals.density_list += std::to_string(t / 2) + ",";
    }
    if (waitkey && (no_sector_matched || densities_differ)) wait_for_key();
    std::printf("\n");
}

// One ID line, opened by a line break: "<kind> ID's match:" or "<kind> ID's <mismatch>:"
// (the format line's wording carries an exclamation mark, the cosmetic one's not).
void print_id_line(const char* kind, const char* mismatch, const uint8_t* id1, const uint8_t* id2) {
    if (same_id(id1, id2))
        std::printf("\n%s ID's match:\t\t(%s = %s)", kind, as_text(id1), as_text(id2));
    else
        std::printf("\n%s ID's %s:\t(%s != %s)", kind, mismatch, as_text(id1), as_text(id2));
}

void print_summary(const TextTotals& totals, const DiskIds& ids1, const DiskIds& ids2) {
    std::printf("\n");
    print_separator_line();
    std::printf("%d/%d tracks had a perfect GCR match\n", totals.gcr_matches,
                totals.tracks_compared);
    std::printf("%d/%d of likely formatted tracks matched all sector data\n", totals.data_matches,
                totals.tracks_compared);
    std::printf("%d/%d total sectors (or errors) matched (%d mismatched)\n", totals.sectors_matched,
                totals.total_sectors, totals.total_sectors - totals.sectors_matched);
    std::printf("CBM DOS errors (d1/%d - d2/%d)\n", totals.errors1, totals.errors2);
    std::printf("%d tracks had mismatched densities (%s)\n", totals.density_mismatches,
                totals.density_list.c_str());

    print_id_line("Format", "do not match!", ids1.format, ids2.format);
    print_id_line("Cosmetic", "do not match", ids1.cosmetic, ids2.cosmetic);
    std::printf("\n");
    print_separator_line();
}

}  // namespace

int load_both(std::string& name1, std::string& name2, DiskImage& disk1, DiskImage& disk2,
              const ImageLoad& load) {
    const int asked_end = end_track;
    if (!load(name1, disk1)) return 0;
    const int end1 = end_track;
    end_track = asked_end;
    if (!load(name2, disk2)) return 0;
    end_track = std::max(end1, end_track);
    return 1;
}

int compare_disks(DiskImage& disk1, DiskImage& disk2) {
    track_inc = WHOLE_TRACK_STEP;
    TextTotals totals;
    std::string text;
    text.reserve(TEXT_BUFFER_SIZE);

    DiskIds ids1 = read_ids(disk1);
    DiskIds ids2 = read_ids(disk2);
    if (waitkey) wait_for_key();

    for (int t = first_index(); t <= last_index(); t += WHOLE_TRACK_STEP) {
        print_header(disk1, 1, t);
        print_header(disk2, 2, t);
        mark_unformatted(disk1, 1, t);
        mark_unformatted(disk2, 2, t);

        bool has1 = disk1.usable_length(t) > 0;
        bool has2 = disk2.usable_length(t) > 0;
        if (has1 != has2) {
            std::printf("[Track sizes do not match]\n");
            if (waitkey) wait_for_key();
        }
        if (!has1 && !has2) continue;
        compare_track(disk1, disk2, t, ids1, ids2, text, totals);
    }

    print_summary(totals, ids1, ids2);
    return 1;
}
