#include "zu2.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "extract.h"
#include "io.h"
#include "sector.h"
#include "settings.h"
#include "track_check.h"

namespace {

// Each stored track holds 4 passes at each of the 4 densities, in that order.
constexpr int ZU2_DENSITIES = 4;
constexpr int ZU2_PASSES = 4;
constexpr long ZU2_TRACK_SIZE = static_cast<long>(ZU2_DENSITIES) * ZU2_PASSES * RAW_TRACK_SIZE;  // 131072
// A last track that is one byte short still counts.
constexpr long ZU2_SIZE_SLACK = RAW_HEADER_SIZE - 1;
// The disk ID is read from pass 0 at density 2 of track 18, whatever the table says.
constexpr int ID_DENSITY = 2;
constexpr int ID_PASS = 0;
constexpr long ID_BLOCK_WHOLE = RAW_HEADER_SIZE + 17 * ZU2_TRACK_SIZE +
                                (ID_DENSITY * ZU2_PASSES + ID_PASS) * static_cast<long>(RAW_TRACK_SIZE);
constexpr long ID_BLOCK_HALF = RAW_HEADER_SIZE + 34 * ZU2_TRACK_SIZE +
                               (ID_DENSITY * ZU2_PASSES + ID_PASS) * static_cast<long>(RAW_TRACK_SIZE);
static_assert(ID_BLOCK_WHOLE == 0x230100 && ID_BLOCK_HALF == 0x450100);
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
                       std::string& text) {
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
            int length = extract_GCR_track(revolution, block, alignment[t], t / 2,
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
    return RAW_HEADER_SIZE + HALFTRACK_SLOTS * ZU2_TRACK_SIZE + ZU2_SIZE_SLACK;
}

int read_zu2(const std::string& name, DiskImage& disk, AlignmentRecord& alignment) {
    return read_zu2(name, name, disk, alignment);
}

int read_zu2(const std::string& path, const std::string& name, DiskImage& disk,
             AlignmentRecord& alignment) {
    std::printf("\nReading ZU2 file...");
    uint8_t header[RAW_HEADER_SIZE];
    FileCloser in{open_raw_image(path, name, "ZU2", header)};
    if (in.file == nullptr) return 0;
    long size = file_size(in.file);
    long tracks = (size - ZU2_SIZE_SLACK) / ZU2_TRACK_SIZE;
    int step = raw_image_layout(tracks);
    std::printf("\n%ld track image (filesize = %ld bytes)\n", tracks, size);

    // Work areas for the whole load: the pass as read, the pass cut to a revolution.
    uint8_t block[RAW_TRACK_SIZE];
    uint8_t revolution[RAW_TRACK_SIZE];
    long id_offset = step == 1 ? ID_BLOCK_HALF : ID_BLOCK_WHOLE;
    if (size < id_offset + RAW_TRACK_SIZE) {
        std::fprintf(stderr, "input file %s is too short to hold track 18!\n", name.c_str());
        return 0;
    }
    uint8_t id[2] = {0, 0};
    read_at(in.file, id_offset, block, RAW_TRACK_SIZE);
    if (!extract_id(block, id)) {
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
        PassChoice best = choose_pass(in.file, disk, alignment, t, id, block, revolution, text);
        print_choice(disk.track_density[t], best);
    }
    std::printf("\nSuccessfully loaded ZU2 file\n");
    return 1;
}
