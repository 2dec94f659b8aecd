#include "sector_repair.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gcr_code.h"
#include "sector.h"
#include "sector_blocks.h"
#include "sector_walk.h"
#include "settings.h"

namespace {

void encode_header(const uint8_t* header, uint8_t* gcr) {
    convert_4bytes_to_GCR(header, gcr);
    convert_4bytes_to_GCR(header + PLAIN_GROUP_BYTES, gcr + GCR_GROUP_BYTES);
}

void encode_record(const uint8_t* record, uint8_t* gcr) {
    for (int group = 0; group < DATA_GROUPS; group++) {
        convert_4bytes_to_GCR(record + PLAIN_GROUP_BYTES * group, gcr + GCR_GROUP_BYTES * group);
    }
}

// Prints the question and reads one answer line. Only "n" declines; any other first
// character, an empty line and the end of input accept. The rest of the line is read
// and dropped so that the next question reads the next line, but never more than
// MAX_ANSWER_CHARACTERS in all: input without line ends (/dev/zero) cannot stall a run.
bool ask_user() {
    fflush(stdout);
    int answer = getchar();
    int c = answer;
    for (int read = 1; read < MAX_ANSWER_CHARACTERS && c != '\n' && c != EOF; read++) c = getchar();
    return answer != 'n';
}

// A repair rewrites a whole block in place. When a sync mark (as find_sync takes it: a
// byte ending in bits 11 followed by 0xFF) begins inside the block, the block was cut short and the
// bytes behind the mark belong to the next block: rewriting them would destroy it.
bool cut_short(const uint8_t* block, int length) {
    for (int i = 1; i < length; i++) {
        if (block[i] == 0xFF && (block[i - 1] & 0x03) == 0x03) return true;
    }
    return false;
}

void print_cut_short(const char* block_name, int track, int sector) {
    printf("T%dS%d %s cut short - Cannot repair\n", track, sector, block_name);
}

void report_outcome(bool repaired) { printf(repaired ? "Repaired\n" : "Not repaired\n"); }

// What the repair says of a sector whose error it cannot mend; the checksum errors are
// mended and have no line here.
struct UnrepairableError {
    uint8_t result;
    const char* problem;
};
constexpr UnrepairableError UNREPAIRABLE_ERRORS[] = {
    {ERR_NO_SYNC, "Sync not found"},       {ERR_NO_HEADER, "Header not found"},
    {ERR_NO_DATA, "Data block not found"}, {ERR_BAD_GCR, "Illegal GCR"},
    {ERR_ID_MISMATCH, "Disk ID Mismatch"},
};

void print_cannot_repair(uint8_t result, int track, int sector) {
    for (const UnrepairableError& error : UNREPAIRABLE_ERRORS) {
        if (error.result == result)
            printf("T%dS%d %s - Cannot repair\n", track, sector, error.problem);
    }
}

// The repair's part of the sector walk: at a wrong checksum it asks the user and, on
// yes, re-encodes the block in place with the right checksum. A block cut short is
// never rewritten, nor anything behind the header that is not a data block.
class AskAndRewrite final : public ChecksumHandler {
public:
    AskAndRewrite(uint8_t* start, int track, int sector)
        : start_(start), track_(track), sector_(sector) {}

    bool header_checksum_wrong(const uint8_t* block_gcr, const uint8_t* header,
                               uint8_t computed) override {
        uint8_t* gcr = writable(block_gcr);
        if (cut_short(gcr, HEADER_GCR_BYTES)) {
            print_cut_short("Header", track_, sector_);
            return false;
        }
        printf("T%dS%d Bad Header Checksum $%.2x != $%.2x - Repair (Y/n)? ", track_, sector_,
               computed, header[HEADER_FIRST_ID_AT]);
        bool accepted = ask_user();
        if (accepted) {
            uint8_t fixed[HEADER_BYTES];
            std::memcpy(fixed, header, HEADER_BYTES);
            fixed[HEADER_CHECKSUM_AT] = xor_of(fixed + HEADER_SECTOR_AT, 4);
            encode_header(fixed, gcr);
        }
        report_outcome(accepted);
        return accepted;
    }

    void data_checksum_wrong(const uint8_t* block_gcr, uint8_t* record, uint8_t computed) override {
        uint8_t* gcr = writable(block_gcr);
        if (cut_short(gcr, DATA_GCR_BYTES)) {
            print_cut_short("Data block", track_, sector_);
            return;
        }
        printf("T%dS%d Bad Data Checksum $%.2x != $%.2x - Repair (Y/n)? ", track_, sector_,
               computed, record[DATA_CHECKSUM_BYTE]);
        bool accepted = ask_user();
        if (accepted) {
            // Bytes whose GCR was illegal decoded as 0xFF; they are written back as valid
            // GCR of 0xFF and covered by the new checksum.
            record[DATA_CHECKSUM_BYTE] = computed;
            encode_record(record, gcr);
        }
        report_outcome(accepted);
    }

    // Re-encoding what is not a data block would destroy the block it belongs to.
    bool foreign_block_ends_walk() const override { return true; }

private:
    // The walk reads the track the repair may write: the same bytes.
    uint8_t* writable(const uint8_t* gcr) const { return start_ + (gcr - start_); }

    uint8_t* start_;
    int track_;
    int sector_;
};

}  // namespace

uint8_t repair_GCR_sector(uint8_t* start, uint8_t* end, int track, int sector, const uint8_t* id) {
    if (track > MAX_SECTOR_TRACK) return ERR_NO_SYNC;
    if (start == nullptr || end == nullptr || end <= start) return ERR_NO_SYNC;
    const size_t size = static_cast<size_t>(end - start);
    static thread_local TrackMarks marks;
    find_track_marks(start, size, marks);
    uint8_t record[SECTOR_RECORD_SIZE];
    int groups = 0;
    AskAndRewrite questions(start, track, sector);
    return walk_sector(start, size, marks, track, sector, id, record, groups, questions);
}

int repair(DiskImage& disk) {
    printf("\nScanning for errors...\n");

    uint8_t id[2] = {0, 0};
    if (!extract_id(disk.slot(DIRECTORY_HALFTRACK), id)) {
        fflush(stdout);
        fprintf(stderr, "Cannot find directory sector.\n");
        return 0;
    }

    // A step below 1 would never end the loop; fall back to whole tracks.
    int step = track_inc < 1 ? 2 : track_inc;
    // Tracks 1 to 35 are visited whatever end_track says: a track the image lacks is
    // reported like any other that cannot be repaired.
    for (int h = first_index(); h <= LAST_DOS_HALFTRACK; h += step) {
        int track = h / 2;
        int length = std::clamp(disk.track_length[h], 0, RAW_TRACK_SIZE);
        uint8_t* data = disk.slot(h);
        for (int s = 0; s < sector_map[track]; s++) {
            uint8_t result = repair_GCR_sector(data, data + length, track, s, id);
            print_cannot_repair(result, track, s);
        }
    }
    return 0;
}
