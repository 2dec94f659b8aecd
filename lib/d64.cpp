#include "d64.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cycle.h"
#include "io.h"
#include "sector.h"
#include "settings.h"

namespace {

static_assert(D64_MAX_TRACKS < TRACK_TABLE_SIZE);
constexpr int D64_FIRST_EXTENDED_TRACK = D64_MIN_TRACKS + 1;
// A disk with sectors past track 35 is written with at least this many tracks.
constexpr int D64_EXTENDED_TRACKS = 40;
// The BAM (track 18 sector 0, the 358th sector) holds the disk ID at bytes 0xA2/0xA3.
constexpr long D64_ID_OFFSET = 357L * SECTOR_DATA_SIZE + 0xA2;  // 91554
static_assert(D64_ID_OFFSET == 0x165A2);
// Tracks 36 to 42 that a 35-track image lacks: no sync, zone 2.
constexpr uint8_t MISSING_TRACK_DENSITY = FLAG_NO_SYNC | 2;

// Position of track `track` sector 0 among all sectors in D64 order.
int first_sector_of(int track) {
    int index = 0;
    for (int t = 1; t < track && t < TRACK_TABLE_SIZE; t++) index += sector_map[t];
    return index;
}

// Sectors of tracks 1 to `tracks`.
int sectors_of_tracks(int tracks) { return first_sector_of(tracks + 1); }

// Tracks held by a file of `size` bytes (0 for a size of no D64), and whether error
// bytes follow the sectors.
int tracks_of_size(long size, bool& with_errors) {
    for (int tracks = D64_MIN_TRACKS; tracks <= D64_MAX_TRACKS; tracks++) {
        for (bool errors : {false, true}) {
            if (size == d64_size(tracks, errors)) {
                with_errors = errors;
                return tracks;
            }
        }
    }
    with_errors = false;
    return 0;
}

// Encodes every sector of `track` into its slot, sector s at byte 361 * s,
// reproducing its error code.
void build_track(DiskImage& disk, int track, const uint8_t* sectors, const uint8_t* errors,
                 const uint8_t* id) {
    int t = 2 * track;
    int first = first_sector_of(track);
    for (int s = 0; s < sector_map[track]; s++) {
        convert_sector_to_GCR(sectors + static_cast<std::size_t>(first + s) * SECTOR_DATA_SIZE,
                              disk.slot(t) + ENCODED_SECTOR_SIZE * s, track, s, id,
                              errors[first + s]);
    }
    disk.track_length[t] = ENCODED_SECTOR_SIZE * sector_map[track];
    disk.track_density[t] = speed_map[track];
}

// The revolution of track slot t to decode, kept inside the slot: the stored length,
// or for a track without one the cycle that find_track_cycle finds.
void revolution_of(const DiskImage& disk, int t, CycleWorkspace& workspace, const uint8_t*& begin,
                   const uint8_t*& end) {
    const uint8_t* slot = disk.slot(t);
    int length = disk.usable_length(t);
    if (length > 0) {
        begin = slot;
        end = slot + length;
        return;
    }
    int zone = speed_map[t / 2];
    int start = 0;
    int stop = 0;
    find_track_cycle(workspace, slot, start, stop, static_cast<int>(capacity_min[zone]),
                     static_cast<int>(capacity_max[zone]));
    start = std::clamp(start, 0, RAW_TRACK_SIZE);
    stop = std::clamp(stop, start, RAW_TRACK_SIZE);
    begin = slot + start;
    end = slot + stop;
}

// What the decoding of tracks start..42 found, for choosing the file's size.
struct DecodeSummary {
    bool errors_on_35 = false;  // a sector of tracks 1..35 did not decode cleanly
    int last_good_track = 0;    // the last track with a sector that did
};

// Tracks the file gets: 35, or when sectors past track 35 decoded, 40 or more to keep
// them all.
int tracks_to_write(const DecodeSummary& summary) {
    if (summary.last_good_track < D64_FIRST_EXTENDED_TRACK) return D64_MIN_TRACKS;
    return std::max(D64_EXTENDED_TRACKS, summary.last_good_track);
}

// Decodes every sector of `track` into the image at its D64 position, records the
// results and prints the track's line.
void decode_track(const DiskImage& disk, int track, const uint8_t* id, CycleWorkspace& workspace,
                  uint8_t* image, uint8_t* errors, DecodeSummary& summary) {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    revolution_of(disk, 2 * track, workspace, begin, end);
    std::printf("%.2d (%u):", track, capacity[speed_map[track]]);
    int first = first_sector_of(track);
    uint8_t record[SECTOR_RECORD_SIZE];
    for (int s = 0; s < sector_map[track]; s++) {
        std::printf("%d", s);
        std::memset(record, 0, sizeof record);
        uint8_t result = convert_GCR_sector_any_track(begin, end, record, track, s, id);
        errors[first + s] = result;
        if (result == ERR_OK) {
            std::printf(" ");
        } else {
            std::printf("%.1x", result);
        }
        std::memcpy(image + static_cast<std::size_t>(first + s) * SECTOR_DATA_SIZE, record + 1,
                    SECTOR_DATA_SIZE);
        if (track < D64_FIRST_EXTENDED_TRACK && result != ERR_OK) summary.errors_on_35 = true;
        if (result == ERR_OK) summary.last_good_track = std::max(summary.last_good_track, track);
    }
    std::printf("\n");
}

}  // namespace

long d64_size(int tracks, bool with_errors) {
    long sectors = sectors_of_tracks(tracks);
    return sectors * SECTOR_DATA_SIZE + (with_errors ? sectors : 0);
}

long d64_largest_image() { return d64_size(D64_MAX_TRACKS, true); }

int read_d64(const std::string& name, DiskImage& disk) { return read_d64(name, name, disk); }

int read_d64(const std::string& path, const std::string& name, DiskImage& disk) {
    std::printf("\nReading D64 file...");
    FileCloser in{open_image_file(path, name)};
    if (in.file == nullptr) return 0;
    bool with_errors = false;
    int tracks = tracks_of_size(file_size(in.file), with_errors);
    if (tracks == 0) {
        std::fprintf(stderr, "Bad d64 image size.\n");
        return 0;
    }
    int sector_count = sectors_of_tracks(tracks);
    std::vector<uint8_t> sectors(static_cast<std::size_t>(sector_count) * SECTOR_DATA_SIZE);
    std::vector<uint8_t> errors(sector_count, ERR_OK);
    read_at(in.file, 0, sectors.data(), sectors.size());
    if (with_errors)
        read_at(in.file, static_cast<long>(sectors.size()), errors.data(), errors.size());
    const uint8_t id[2] = {sectors[D64_ID_OFFSET], sectors[D64_ID_OFFSET + 1]};

    for (int track = 1; track <= tracks; track++)
        build_track(disk, track, sectors.data(), errors.data(), id);
    if (tracks == D64_MIN_TRACKS) {
        for (int t = 2 * D64_FIRST_EXTENDED_TRACK; t <= last_index(); t += 2) {
            std::memset(disk.slot(t), 0, RAW_TRACK_SIZE);
            disk.track_density[t] = MISSING_TRACK_DENSITY;
            disk.track_length[t] = 0;
        }
    }
    std::printf("\nSuccessfully loaded D64 file\n");
    return 1;
}

int write_d64(const std::string& name, const DiskImage& disk) {
    std::printf("\nWriting D64 file...\n");
    const int most_sectors = sectors_of_tracks(D64_MAX_TRACKS);
    std::vector<uint8_t> image(static_cast<std::size_t>(most_sectors) * SECTOR_DATA_SIZE, 0);
    std::vector<uint8_t> errors(most_sectors, 0);
    AtomicFile out(name);
    if (out.file() == nullptr) {
        std::fprintf(stderr, "Couldn't create output file %s!\n", name.c_str());
        std::exit(2);
    }
    uint8_t id[2] = {0, 0};
    if (!extract_id(disk.slot(DIRECTORY_HALFTRACK), id)) {
        std::fprintf(stderr, "Cannot find directory sector.\n");
        return 0;
    }
    // Each decoded sector goes to its own D64 position, so with a later start track
    // the sectors before it stay empty.
    DecodeSummary summary;
    CycleWorkspace workspace;
    int first_track = std::max(first_index() + 1, 2) / 2;
    for (int track = first_track; track <= D64_MAX_TRACKS; track++) {
        decode_track(disk, track, id, workspace, image.data(), errors.data(), summary);
    }

    int blocks = sectors_of_tracks(tracks_to_write(summary));
    std::size_t data_bytes = static_cast<std::size_t>(blocks) * SECTOR_DATA_SIZE;
    if (std::fwrite(image.data(), 1, data_bytes, out.file()) != data_bytes) {
        std::fprintf(stderr, "Cannot write d64 data.\n");
        return 0;
    }
    if (summary.errors_on_35 &&
        std::fwrite(errors.data(), 1, blocks, out.file()) != static_cast<std::size_t>(blocks)) {
        std::fprintf(stderr, "Cannot write sector data.\n");
        return 0;
    }
    if (!out.commit_or_say(stderr, "Cannot write d64 data.\n")) return 0;
    std::printf("Successfully saved D64 file\n");
    return 1;
}
