#include "reduce.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "disk.h"
#include "settings.h"

namespace {

// Bad GCR that the bad-GCR check has cleared is stored as runs of this byte; every
// byte of such a run may go.
constexpr uint8_t CLEARED_GCR_BYTE = 0x00;
constexpr int CLEARED_GCR_MINIMUM_RUN = 0;

// Target length of a track of this density. `capacity` is writable, so it is read
// anew for every comparison. A capacity below the margin gives an empty track rather
// than a negative length.
int target_of(uint8_t density) {
    const int64_t target =
        static_cast<int64_t>(capacity[density & SPEED_ZONE_MASK]) - REDUCTION_MARGIN;
    return static_cast<int>(std::clamp<int64_t>(target, 0, RAW_TRACK_SIZE));
}

void print_head(int halftrack, uint8_t density, int length) {
    const int zone = density & SPEED_ZONE_MASK;
    std::printf("\n%4.1f: (", halftrack / 2.0);
    std::printf("%d", zone);
    if (zone != speed_map[halftrack / 2]) std::printf("!");
    std::printf(":%d) ", length);
    if (density & FLAG_NO_SYNC) std::printf("NOSYNC ");
    if (density & FLAG_KILLER) std::printf("KILLER ");
    std::printf("[");
}

}  // namespace

int compress_halftrack(int halftrack, uint8_t* buffer, uint8_t density, int length) {
    halftrack = std::clamp(halftrack, 0, LAST_HALFTRACK);
    length = std::clamp(length, 0, RAW_TRACK_SIZE);
    const uint8_t switches = reduce_map[halftrack / 2];

    uint8_t work[RAW_TRACK_SIZE];
    std::memcpy(work, buffer, RAW_TRACK_SIZE);
    std::memset(buffer, 0, RAW_TRACK_SIZE);

    print_head(halftrack, density, length);

    if (length > 0) {
        // A no-sync track's 0xFF bytes are not sync marks, so they are not shortened.
        if (length > target_of(density) && !(density & FLAG_NO_SYNC) && (switches & REDUCE_SYNC)) {
            const int reduced =
                reduce_runs(work, length, target_of(density), reduce_sync, SYNC_BYTE);
            if (reduced < length) std::printf("rsync:%d ", length - reduced);
            length = reduced;
        }
        if (length > target_of(density) && (switches & REDUCE_BAD_GCR)) {
            const int reduced = reduce_runs(work, length, target_of(density),
                                            CLEARED_GCR_MINIMUM_RUN, CLEARED_GCR_BYTE);
            if (reduced < length) std::printf("rbadgcr:%d ", length - reduced);
            length = reduced;
        }
        if (length > target_of(density) && (switches & REDUCE_GAPS)) {
            const int reduced = reduce_gaps(work, length, target_of(density));
            if (reduced < length) std::printf("rgaps:%d ", length - reduced);
            length = reduced;
        }
        if (length > target_of(density)) {
            std::printf("trunc:%d ", length - target_of(density));
            length = target_of(density);
        }
    }

    // A track without data and without sync is written as a whole slot of zeros.
    if (length == 0 && (density & FLAG_NO_SYNC)) {
        std::memset(work, 0, RAW_TRACK_SIZE);
        length = RAW_TRACK_SIZE;
    }

    std::memcpy(buffer, work, static_cast<size_t>(length));
    std::printf("] (%d) ", length);
    return length;
}

int reduce_runs(uint8_t* buffer, int length, int target, int minimum_run, uint8_t value) {
    // The result of repeating strip_runs until the track fits, worked out on the runs
    // instead of the bytes (a pass per byte of a long run made this quadratic). A pass
    // takes one byte from each run longer than minimum_run, in order, while the
    // length before the removal is still at least the target. Runs never merge: the
    // bytes between them stay.
    struct Run {
        int start;
        int length;
        int removed;
    };
    std::vector<Run> runs;
    for (int i = 0; i < length;) {
        if (buffer[i] != value) {
            i++;
            continue;
        }
        int end = i;
        while (end < length && buffer[end] == value) end++;
        if (end - i > minimum_run) runs.push_back({i, end - i, 0});
        i = end;
    }
    std::vector<int> active(runs.size());
    for (std::size_t r = 0; r < runs.size(); r++) active[r] = static_cast<int>(r);

    int current = length;
    while (current > target && !active.empty()) {
        const std::size_t budget = static_cast<std::size_t>(current - target) + 1;
        const std::size_t taken = std::min(active.size(), budget);
        std::size_t kept = 0;
        for (std::size_t a = 0; a < active.size(); a++) {
            Run& run = runs[static_cast<std::size_t>(active[a])];
            if (a < taken) run.removed++;
            if (run.length - run.removed > minimum_run) active[kept++] = active[a];
        }
        active.resize(kept);
        current -= static_cast<int>(taken);
    }

    // Rebuild: each run keeps its length less what was taken from it.
    int out = 0;
    int in = 0;
    for (const Run& run : runs) {
        std::memmove(buffer + out, buffer + in, static_cast<std::size_t>(run.start - in));
        out += run.start - in;
        std::memset(buffer + out, value, static_cast<std::size_t>(run.length - run.removed));
        out += run.length - run.removed;
        in = run.start + run.length;
    }
    std::memmove(buffer + out, buffer + in, static_cast<std::size_t>(length - in));
    return current;
}

int strip_runs(uint8_t* buffer, int length, int target, int minimum_run, uint8_t value) {
    int removed = 0;
    int run = 0;
    int out = 0;
    for (int i = 0; i < length; i++) {
        const uint8_t byte = buffer[i];
        // Removal may go on while the remaining length still equals the target, so a
        // pass can end one byte below it.
        if (byte != value || length - removed < target) {
            run = 0;
            buffer[out++] = byte;
            continue;
        }
        // Only the byte right after the first minimum_run bytes of a run goes; later
        // passes take the next one.
        const bool remove = run == minimum_run;
        run++;
        if (remove) {
            removed++;
            continue;
        }
        buffer[out++] = byte;
    }
    return removed;
}

int reduce_gaps(uint8_t* buffer, int length, int target) {
    // The result of repeating strip_gaps until the track fits, worked out on the sync
    // runs instead of the bytes (a pass per removed byte made a track with few syncs
    // quadratic). Each pass takes, from every sync run (two or more 0xFF bytes), the
    // nearest byte before it that is not 0xFF; single 0xFF bytes on the way join the
    // run. A run stops taking when it meets the sync run before it or the track start,
    // so run r takes min(passes, eatable[r]) bytes, eatable[r] being the bytes other
    // than 0xFF between it and the sync run before it.
    struct SyncRun {
        int start;
        int eatable;
    };
    std::vector<SyncRun> runs;
    int eatable = 0;
    for (int i = 0; i < length;) {
        if (buffer[i] != SYNC_BYTE) {
            eatable++;
            i++;
            continue;
        }
        int end = i;
        while (end < length && buffer[end] == SYNC_BYTE) end++;
        if (end - i >= 2) {
            runs.push_back({i, eatable});
            eatable = 0;
        }
        i = end;
    }

    // ending[k]: the runs that take their last byte in pass k.
    std::vector<int> ending(static_cast<std::size_t>(length) + 1, 0);
    int active = 0;
    for (const SyncRun& run : runs) {
        if (run.eatable == 0) continue;
        ending[static_cast<std::size_t>(run.eatable)]++;
        active++;
    }
    int passes = 0;
    int current = length;
    while (current > target && active > 0) {
        passes++;
        current -= active;
        active -= ending[static_cast<std::size_t>(passes)];
    }

    // Mark what each run took, walking back from its start, then close the holes.
    std::vector<uint8_t> taken(static_cast<std::size_t>(length), 0);
    for (const SyncRun& run : runs) {
        int left = std::min(passes, run.eatable);
        for (int i = run.start - 1; left > 0; i--) {
            if (buffer[i] == SYNC_BYTE) continue;
            taken[static_cast<std::size_t>(i)] = 1;
            left--;
        }
    }
    int out = 0;
    for (int i = 0; i < length; i++) {
        if (!taken[static_cast<std::size_t>(i)]) buffer[out++] = buffer[i];
    }
    return current;
}

int strip_gaps(uint8_t* buffer, int length) {
    int removed = 0;
    int out = 0;
    for (int i = 0; i < length; i++) {
        // The byte just before a sync run goes; the last two bytes have no two bytes
        // after them and always stay. Writes land at or below i, so the two bytes
        // ahead are still the original ones.
        const bool before_sync = i + 2 < length && buffer[i] != SYNC_BYTE &&
                                 buffer[i + 1] == SYNC_BYTE && buffer[i + 2] == SYNC_BYTE;
        if (before_sync) {
            removed++;
            continue;
        }
        buffer[out++] = buffer[i];
    }
    return removed;
}
