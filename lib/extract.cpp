#include "extract.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cycle.h"
#include "gcr_code.h"
#include "settings.h"
#include "track_check.h"

namespace {

// A stretch between sync ends this long is the gap a drive leaves where writing
// stopped, a better anchor than sector 0.
constexpr int LONG_GAP = 370;
// The sync finders stop this far before the end of the doubled cycle, leaving room
// for the header test behind the last sync end.
constexpr int SYNC_WINDOW_MARGIN = 10;

// Header of sector 0 in GCR: byte 0 is the marker 0x08 with the first bits of the
// checksum, bytes 2 and 3 carry the code of sector number 0.
constexpr uint8_t SECTOR0_BYTE0 = 0x52;
constexpr uint8_t SECTOR0_BYTE1_MASK = 0xC0;
constexpr uint8_t SECTOR0_BYTE1 = 0x40;
constexpr uint8_t SECTOR0_BYTE2_MASK = 0x0F;
constexpr uint8_t SECTOR0_BYTE2 = 0x05;
constexpr uint8_t SECTOR0_BYTE3_MASK = 0xFC;
constexpr uint8_t SECTOR0_BYTE3 = 0x28;

bool is_sector0_header(const uint8_t* block) {
    return block[0] == SECTOR0_BYTE0 && (block[1] & SECTOR0_BYTE1_MASK) == SECTOR0_BYTE1 &&
           (block[2] & SECTOR0_BYTE2_MASK) == SECTOR0_BYTE2 &&
           (block[3] & SECTOR0_BYTE3_MASK) == SECTOR0_BYTE3;
}

// One past the last position the sync finders look at; 0 when the cycle is too
// short to hold the window.
int sync_window_end(int length) { return std::max(0, 2 * length - SYNC_WINDOW_MARGIN); }

// Position of the first 0xFF byte of the sync mark that ends at `sync_end`, as a
// position of the first copy. The walk back wraps from the first copy's start to the
// second copy, and cannot go round the cycle more than once: the byte at sync_end is
// not 0xFF.
int sync_start(const uint8_t* buffer, int length, int sync_end) {
    int position = sync_end;
    for (int steps = 0; steps < length; steps++) {
        int previous = position - 1;
        if (previous == 0) previous = length;
        if (buffer[previous] != SYNC_BYTE) break;
        position = previous;
    }
    while (position >= length) position -= length;
    return position;
}

// Tracks the longest run of flagged positions that is closed by an unflagged one;
// ties keep the earlier run.
struct RunTracker {
    int run_start = 0;
    int run_length = 0;
    int best_start = NOT_FOUND;
    int best_end = NOT_FOUND;
    int best_length = 0;

    void step(int position, bool flagged) {
        if (flagged) {
            if (run_length == 0) run_start = position;
            run_length++;
            return;
        }
        if (run_length > best_length) {
            best_length = run_length;
            best_start = run_start;
            best_end = position;
        }
        run_length = 0;
    }
};

// Copies the `length` bytes of the cycle that begins at `start` of the capture into
// `doubled` twice; bytes past the capture read as 0.
void load_cycle(uint8_t* doubled, const uint8_t* capture, int start, int length) {
    int available = std::clamp(RAW_TRACK_SIZE - start, 0, length);
    if (available > 0) std::memcpy(doubled, capture + start, available);
    std::memset(doubled + available, 0, length - available);
    std::memcpy(doubled + length, doubled, length);
}

int emit(uint8_t* destination, const uint8_t* doubled, int position, int length) {
    std::memcpy(destination, doubled + position, length);
    return length;
}

bool is_forced_method(uint8_t choice) {
    return choice == ALIGN_GAP || choice == ALIGN_SEC0 || choice == ALIGN_SYNC ||
           choice == ALIGN_BADGCR || choice == ALIGN_AUTO;
}

int run_finder(uint8_t method, const uint8_t* doubled, int length) {
    int unused = 0;
    switch (method) {
    case ALIGN_GAP:
        return find_sector_gap(doubled, length, unused);
    case ALIGN_SEC0:
        return find_sector0(doubled, length, unused);
    case ALIGN_SYNC:
        return find_long_sync(doubled, length);
    case ALIGN_BADGCR:
        return find_bad_gap(doubled, length);
    case ALIGN_AUTO:
        return auto_gap(doubled, length);
    default:
        return NOT_FOUND;
    }
}

// A finder that found nothing is reported at offset 0; its count is 0 then too.
int printable_offset(int position) { return position == NOT_FOUND ? 0 : position; }

void print_length_notes(int length, int min_capacity, int max_capacity) {
    if (length > max_capacity) std::printf("[LONG, max=%d>%d] ", max_capacity, length);
    if (length < min_capacity) std::printf("[SHORT, min=%d<%d] ", min_capacity, length);
}

// Start of a track whose capture holds no cycle: only a sync run or a run of one
// repeated byte gives it an anchor. Returns NOT_FOUND when neither does.
int align_uncycled(uint8_t& alignment, const uint8_t* doubled, int length) {
    int position = find_long_sync(doubled, length);
    if (position != NOT_FOUND) {
        alignment = ALIGN_SYNC;
        return position;
    }
    position = auto_gap(doubled, length);
    if (position != NOT_FOUND) alignment = ALIGN_AUTO;
    return position;
}

// The automatic choice: a long gap, else sector 0, else the longest stretch, else
// the longest sync, else the longest repeated run, else the cycle as found.
int align_automatic(uint8_t& alignment, const uint8_t* doubled, int length) {
    int sector0_distance = 0;
    int longest_stretch = 0;
    int sector0 = find_sector0(doubled, length, sector0_distance);
    int gap = find_sector_gap(doubled, length, longest_stretch);
    if (verbose) std::printf("{gap=%.4d;len=%d) ", printable_offset(gap), longest_stretch);

    if (longest_stretch >= LONG_GAP) {
        alignment = ALIGN_GAP;
        return gap;
    }
    if (sector0_distance != 0) {
        alignment = ALIGN_SEC0;
        return sector0;
    }
    if (longest_stretch != 0) {
        alignment = ALIGN_GAP;
        return gap;
    }
    int position = align_uncycled(alignment, doubled, length);
    if (position != NOT_FOUND) return position;
    alignment = ALIGN_NONE;
    return 0;
}

uint8_t alignment_choice(int track) {
    if (track < 0 || track >= TRACK_TABLE_SIZE) return 0;
    return align_map[track];
}

}  // namespace

int extract_GCR_track(TrackWorkspace& workspace, uint8_t* destination, const uint8_t* capture,
                      uint8_t& alignment, int track, int min_capacity, int max_capacity) {
    if (!cap_min_ignore) min_capacity -= CAPACITY_MARGIN;
    if (!check_formatted(capture)) return 0;
    // Nothing longer than a capture fits the destination.
    max_capacity = std::min(max_capacity, RAW_TRACK_SIZE);

    int start = 0;
    int stop = 0;
    int length =
        find_track_cycle(workspace.cycle, capture, start, stop, min_capacity, max_capacity);
    if (length > max_capacity || length < min_capacity) {
        length = find_nondos_track_cycle(workspace.cycle, capture, start, stop, min_capacity,
                                         max_capacity);
    }
    if (verbose) print_length_notes(length, min_capacity, max_capacity);

    // Without a cycle the whole capture is the revolution, from its first byte: a
    // start left by the sync-based search would cut its head and add zeros.
    if (length == NO_CYCLE) start = 0;
    uint8_t* doubled = workspace.doubled_cycle.data();
    load_cycle(doubled, capture, start, length);

    if (verbose) {
        int distance = 0;
        int sector0 = find_sector0(doubled, length, distance);
        std::printf("{sec0=%.4d;len=%d} ", printable_offset(sector0), distance);
    }

    uint8_t choice = alignment_choice(track);
    if (is_forced_method(choice)) {
        alignment = choice;
        int position = run_finder(choice, doubled, length);
        if (position != NOT_FOUND) return emit(destination, doubled, position, length);
    }
    // Raw keeps the image's own start: the cycle as found.
    if (choice == ALIGN_RAW) {
        alignment = ALIGN_NONE;
        return emit(destination, doubled, 0, length);
    }
    if (length == NO_CYCLE) {
        int position = align_uncycled(alignment, doubled, length);
        if (position != NOT_FOUND) return emit(destination, doubled, position, length);
    }
    return emit(destination, doubled, align_automatic(alignment, doubled, length), length);
}

int align_tracks(DiskImage& disk, AlignmentRecord& alignment) {
    std::printf("\nAligning tracks...\n");
    const int step = std::max(track_inc, 1);
    TrackWorkspace workspace;
    // Each slot is read from this copy while the extraction rewrites the slot.
    std::vector<uint8_t> capture(RAW_TRACK_SIZE);
    for (int t = first_index(); t <= last_index(); t += step) {
        uint8_t* slot = disk.slot(t);
        std::memcpy(capture.data(), slot, RAW_TRACK_SIZE);
        std::memset(slot, 0, RAW_TRACK_SIZE);

        const uint8_t density = disk.track_density[t];
        const int zone = density & SPEED_ZONE_MASK;
        int length = extract_GCR_track(workspace, slot, capture.data(), alignment[t], t / 2,
                                       static_cast<int>(capacity_min[zone]),
                                       static_cast<int>(capacity_max[zone]));
        disk.track_length[t] = length;

        std::printf("%4.1f: (", t / 2.0);
        if (density & FLAG_NO_SYNC) std::printf("NOSYNC!");
        if (density & FLAG_KILLER) std::printf("KILLER!");
        std::printf("%d:%d) ", zone, length);
        std::printf("[align=%s]\n", alignment_name(alignment[t]));
    }
    return 1;
}

int find_sector0(const uint8_t* buffer, int length, int& count) {
    count = 0;
    const uint8_t* end = buffer + sync_window_end(length);
    const uint8_t* cursor = buffer;
    // The block behind the first sync is not tested; its copy one cycle on is.
    if (!find_sync(cursor, end)) return NOT_FOUND;
    for (;;) {
        const uint8_t* previous = cursor;
        if (!find_sync(cursor, end)) return NOT_FOUND;
        if (!is_sector0_header(cursor)) continue;
        count = static_cast<int>(cursor - previous);
        return sync_start(buffer, length, static_cast<int>(cursor - buffer));
    }
}

int find_sector_gap(const uint8_t* buffer, int length, int& longest) {
    longest = 0;
    const uint8_t* end = buffer + sync_window_end(length);
    const uint8_t* cursor = buffer;
    if (!find_sync(cursor, end)) return NOT_FOUND;
    const uint8_t* previous = cursor;
    const uint8_t* closing = nullptr;
    int best = 0;
    while (find_sync(cursor, end)) {
        int distance = static_cast<int>(cursor - previous);
        if (distance > best) {
            best = distance;
            closing = cursor;
        }
        previous = cursor;
    }
    longest = best;
    if (best == 0) return NOT_FOUND;
    return sync_start(buffer, length, static_cast<int>(closing - buffer));
}

int find_long_sync(const uint8_t* buffer, int length) {
    RunTracker runs;
    for (int i = 0; i < length; i++) {
        // Outside a run, eight bytes without a 0xFF byte change nothing.
        while (runs.run_length == 0 && i + 8 <= length &&
               zero_byte_lanes(~load_bytes(buffer + i)) == 0)
            i += 8;
        if (i >= length) break;
        runs.step(i, buffer[i] == SYNC_BYTE);
    }
    return runs.best_start;
}

int find_bad_gap(const uint8_t* buffer, int length) {
    RunTracker runs;
    for (int i = 0; i < length; i++) {
        runs.step(i, is_bad_gcr(buffer, static_cast<size_t>(length), static_cast<size_t>(i)) != 0);
    }
    return runs.best_end;
}

int auto_gap(const uint8_t* buffer, int length) {
    // Runs of equal adjacent pairs; the pair at i closes a run when bytes i and i + 1
    // differ, and then byte i is the run's last.
    RunTracker runs;
    for (int i = 0; i <= length - 3; i++) {
        // Outside a run, eight pairs without an equal one change nothing.
        while (runs.run_length == 0 && i + 7 <= length - 3 &&
               zero_byte_lanes(load_bytes(buffer + i) ^ load_bytes(buffer + i + 1)) == 0) {
            i += 8;
        }
        if (i > length - 3) break;
        runs.step(i, buffer[i] == buffer[i + 1]);
    }
    return runs.best_end == NOT_FOUND ? NOT_FOUND : runs.best_end + 1;
}
