#include "zu2.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "extract.h"
#include "io.h"
#include "raw_image.h"
#include "sector.h"
#include "settings.h"
#include "track_check.h"

namespace {

// The disk ID is read from track 18, whatever the table says: from the first of its
// passes that holds the header of sector 0, the passes at density 2 (track 18's zone)
// first, then those at the other densities in file order. Pass 0 at density 2 must be
// in the file.
constexpr int ID_DENSITY = 2;
constexpr int ID_PASS = 0;
constexpr long TRACK18_WHOLE = RAW_HEADER_SIZE + 17 * ZU2_TRACK_SIZE;
constexpr long TRACK18_HALF = RAW_HEADER_SIZE + 34 * ZU2_TRACK_SIZE;
constexpr long pass_offset(int density, int pass) {
    return (static_cast<long>(density) * ZU2_PASSES + pass) * RAW_TRACK_SIZE;
}
static_assert(TRACK18_WHOLE + pass_offset(ID_DENSITY, ID_PASS) == ZU2_ID_PASS_OFFSET &&
              TRACK18_HALF + pass_offset(ID_DENSITY, ID_PASS) == 0x450100);
// check_errors writes its list here; the reader does not print it.
constexpr std::size_t ERROR_TEXT_SIZE = 4096;

// Reads the next block of the file; what a truncated file does not hold reads as zeros
// rather than as the pass read before it.
void read_block(std::FILE* file, uint8_t* block) {
    std::size_t got = std::fread(block, 1, RAW_TRACK_SIZE, file);
    std::memset(block + got, 0, RAW_TRACK_SIZE - got);
}

// The pass kept for one track.
struct PassChoice {
    int pass = 0;
    int errors = 0;
    int length = 0;
};

// Examines the four passes at the track's density, keeps the one with the fewest
// sector errors (the earlier one on a tie) in slot t, and skips the other twelve
// blocks. A density byte outside 0..3 examines nothing and leaves the slot alone.
PassChoice choose_pass(std::FILE* file, DiskImage& disk, AlignmentRecord& alignment, int t,
                       const uint8_t* id, uint8_t* block, uint8_t* revolution,
                       TrackWorkspace& workspace, std::string& text) {
    PassChoice best;
    uint8_t density = disk.track_density[t];
    for (int d = 0; d < ZU2_DENSITIES; d++) {
        std::printf(" (%d)", d);
        for (int p = 0; p < ZU2_PASSES; p++) {
            if (density != d) {
                std::fseek(file, RAW_TRACK_SIZE, SEEK_CUR);
                continue;
            }
            read_block(file, block);
            int length = extract_GCR_track(workspace, revolution, block, alignment[t], t / 2,
                                           static_cast<int>(capacity_min[d]),
                                           static_cast<int>(capacity_max[d]));
            int errors = check_errors(revolution, length, t, id, text);
            if (p == 0 || errors < best.errors) {
                std::memcpy(disk.slot(t), block, RAW_TRACK_SIZE);
                best = {p, errors, length};
            }
        }
    }
    return best;
}

// Searches the passes of track 18 (at `track18` in the file) in the order given above
// for the disk ID. Returns 1 with the ID in `id`, or 0.
int read_track18_id(std::FILE* file, long track18, long size, uint8_t* block, uint8_t* id) {
    for (int k = 0; k < ZU2_DENSITIES; k++) {
        int density = k == 0 ? ID_DENSITY : (k <= ID_DENSITY ? k - 1 : k);
        for (int p = 0; p < ZU2_PASSES; p++) {
            long offset = track18 + pass_offset(density, p);
            if (size < offset + RAW_TRACK_SIZE) continue;
            read_at(file, offset, block, RAW_TRACK_SIZE);
            if (extract_id(block, id)) return 1;
        }
    }
    return 0;
}

void print_choice(uint8_t density, const PassChoice& best) {
    int zone = density & SPEED_ZONE_MASK;
    std::printf(" (");
    if (density & FLAG_NO_SYNC) std::printf("NOSYNC!");
    if (density & FLAG_KILLER) std::printf("KILLER!");
    std::printf("%d:%d) (pass %d, %d errors) %.1f%%", zone, best.length, best.pass, best.errors,
                100.0 * best.length / capacity[zone]);
}

}  // namespace

long zu2_largest_image() {
    return RAW_HEADER_SIZE + HALFTRACK_SLOTS * ZU2_TRACK_SIZE + RAW_SIZE_SLACK;
}

int read_zu2(const std::string& name, DiskImage& disk, AlignmentRecord& alignment) {
    return read_zu2(name, name, disk, alignment);
}

int read_zu2(const std::string& path, const std::string& name, DiskImage& disk,
             AlignmentRecord& alignment) {
    uint8_t header[RAW_HEADER_SIZE];
    FileCloser in{open_raw_image(path, name, "ZU2", header)};
    if (in.file == nullptr) return 0;
    const RawImageSize image = measure_raw_image(in.file, ZU2_TRACK_SIZE);
    const long size = image.size;
    const int step = image.step;

    // Work areas for the whole load: the pass as read, the pass cut to a revolution,
    // the extraction's scratch memory.
    uint8_t block[RAW_TRACK_SIZE];
    uint8_t revolution[RAW_TRACK_SIZE];
    TrackWorkspace workspace;
    long track18 = step == 1 ? TRACK18_HALF : TRACK18_WHOLE;
    if (size < track18 + pass_offset(ID_DENSITY, ID_PASS) + RAW_TRACK_SIZE) {
        std::fprintf(stderr, "input file %s is too short to hold track 18!\n", name.c_str());
        return 0;
    }
    uint8_t id[2] = {0, 0};
    if (!read_track18_id(in.file, track18, size, block, id)) {
        std::fprintf(stderr, "Cannot find directory sector.\n");
        return 0;
    }
    std::printf("\ndiskid: %c%c\n", id[0], id[1]);

    if (!read_raw_header(in.file, header)) {
        std::printf("unable to read ZU2 header\n");
        return 0;
    }
    std::string text;
    text.reserve(ERROR_TEXT_SIZE);
    int i = 0;
    for (int t = 2; t <= last_index(); t += step, i++) {
        disk.track_density[t] = header[RAW_TABLE_OFFSET + 1 + 2 * i];
        std::printf("\n%4.1f:", t / 2.0);
        PassChoice best =
            choose_pass(in.file, disk, alignment, t, id, block, revolution, workspace, text);
        print_choice(disk.track_density[t], best);
    }
    std::printf("\nSuccessfully loaded ZU2 file\n");
    return 1;
}
