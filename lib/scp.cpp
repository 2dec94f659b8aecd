/*
 * Parses an SCP flux image held wholly in memory and decodes its tracks into a DiskImage.
 * parse_scp checks the header, walks the track table and each track block, and keeps pointers into
 * the caller's buffer, so that buffer has to outlive the ScpImage. It then picks how entry numbers
 * map to halftrack slots and drops the entries that map outside them. load_scp reads the file,
 * runs parse_scp, clears every slot, decodes each placed track through scp_flux and load_track,
 * aligns the tracks and, when verbose, compares each decoded cycle with the measured revolution.
 */
#include "scp.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bit_framing.h"
#include "extract.h"
#include "flux.h"
#include "io.h"
#include "settings.h"

namespace {

constexpr char SCP_SIGNATURE[] = "SCP";
constexpr char TRACK_SIGNATURE[] = "TRK";
constexpr int SIGNATURE_SIZE = 3;
constexpr int VERSION_OFFSET = 3;
constexpr int DISK_TYPE_OFFSET = 4;
constexpr int REVOLUTIONS_OFFSET = 5;
constexpr int LAST_ENTRY_OFFSET = 7;
constexpr int FLAGS_OFFSET = 8;
constexpr int CELL_WIDTH_OFFSET = 9;
constexpr int HEADS_OFFSET = 10;
constexpr int RESOLUTION_OFFSET = 11;
constexpr int CHECKSUM_OFFSET = 12;
// Flux values are 16 bits wide; the header says 0 for that.
constexpr int FLUX_VALUE_BITS = 16;
constexpr int FLUX_VALUE_SIZE = 2;
constexpr uint32_t FLUX_OVERFLOW = 65536;
// Both heads (the 1541's single head is side 0).
constexpr uint8_t HEADS_BOTH = 0;
// Track block: "TRK", its entry number, then three 32-bit values per revolution.
constexpr int TRACK_HEADER_SIZE = 4;
constexpr int REVOLUTION_ENTRY_SIZE = 12;
// Framed bytes from a few more bits than the capture holds, so that it is full.
constexpr std::size_t FRAMING_SLACK_BYTES = 64;
// A cycle this many bytes longer or shorter than the measured revolution is reported.
constexpr int CROSS_CHECK_TOLERANCE = 4;

std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
// Messages longer than 255 characters are cut off by vsnprintf rather than overrunning the line.
std::string format(const char* text, ...) {
    char line[256];
    va_list args;
    va_start(args, text);
    std::vsnprintf(line, sizeof line, text, args);
    va_end(args);
    return line;
}

uint32_t byte_sum(const uint8_t* data, std::size_t size) {
    uint32_t sum = 0;
    // The sum skips the header before the table and wraps modulo 2^32, so it can be compared
    // directly with the stored 32-bit value.
    for (std::size_t i = SCP_TABLE_OFFSET; i < size; i++) sum += data[i];
    return sum;
}

struct TableEntry {
    int entry;
    uint32_t offset;
};

// The table's non-zero entries. The table ends at its 168th entry or where the lowest
// track block it names begins, whichever comes first.
std::string read_table(const uint8_t* data, std::size_t size, std::vector<TableEntry>& entries,
                       int& table_entries) {
    std::size_t end = size;
    int i = 0;
    for (; i < SCP_TABLE_ENTRIES; i++) {
        std::size_t position = SCP_TABLE_OFFSET + 4 * static_cast<std::size_t>(i);
        // Once a block offset is known, no entry whose four bytes would reach into that block is
        // read: with the lowest block at offset X, the scan stops at the first entry ending past
        // X.
        if (position + 4 > end) break;
        uint32_t offset = read_le32(data + position);
        if (offset == 0) continue;
        // An offset below the end of its own entry would make track data overlap the table being
        // read.
        if (offset < position + 4) {
            return format("track entry %d points into the track table (offset %u)", i, offset);
        }
        if (offset >= size) {
            return format(
                "track entry %d starts at offset %u, past the end of the file (%zu bytes)", i,
                offset, size);
        }
        end = std::min<std::size_t>(end, offset);
        entries.push_back({i, offset});
    }
    // The number of entry slots examined, including zero ones, which is where the table was taken
    // to end.
    table_entries = i;
    return "";
}

// The revolutions of the block of `entry` at `offset`, empty and dummy ones left out.
std::string read_block(const uint8_t* data, std::size_t size, const TableEntry& entry,
                       int revolutions, ScpTrack& track) {
    std::size_t block = entry.offset;
    std::size_t header =
        TRACK_HEADER_SIZE + REVOLUTION_ENTRY_SIZE * static_cast<std::size_t>(revolutions);
    if (block + header > size) {
        return format("track entry %d: its block at offset %u runs past the end of the file",
                      entry.entry, entry.offset);
    }
    if (std::memcmp(data + block, TRACK_SIGNATURE, SIGNATURE_SIZE) != 0) {
        return format("track entry %d: no track block at offset %u", entry.entry, entry.offset);
    }
    // The block's own entry byte has to match the table slot that points to it, or the table and
    // blocks disagree.
    if (data[block + SIGNATURE_SIZE] != entry.entry) {
        return format("track entry %d: its block says it is entry %d", entry.entry,
                      data[block + SIGNATURE_SIZE]);
    }
    track.entry = entry.entry;
    for (int r = 0; r < revolutions; r++) {
        const uint8_t* fields = data + block + TRACK_HEADER_SIZE + REVOLUTION_ENTRY_SIZE * r;
        ScpRevolution revolution;
        revolution.duration = read_le32(fields);
        revolution.count = read_le32(fields + 4);
        // The revolution's data offset counts from the block start; the 64-bit sum cannot wrap
        // even with a 32-bit offset near its maximum.
        uint64_t start = block + static_cast<uint64_t>(read_le32(fields + 8));
        // Some tools end with empty revolutions, or point dummy ones at the file's end.
        if (revolution.count == 0 || start == size) continue;
        // Each flux value takes two bytes, so count values need 2 * count bytes from start.
        if (start + FLUX_VALUE_SIZE * static_cast<uint64_t>(revolution.count) > size) {
            return format(
                "track entry %d, revolution %d: %u flux values at offset %llu run past "
                "the end of the file",
                entry.entry, r + 1, revolution.count, static_cast<unsigned long long>(start));
        }
        revolution.values = data + start;
        track.revolutions.push_back(revolution);
    }
    return "";
}

ScpConvention choose_convention(const ScpImage& image) {
    bool odd = false;
    int highest = 0;
    for (const ScpTrack& track : image.tracks) {
        odd = odd || track.entry % 2 == 1;
        highest = std::max(highest, track.entry);
    }
    // With only even entries, entry 2k is read as slot 2k + 2, a whole track.
    if (!odd) return ScpConvention::entry_pairs;
    // At most MAX_TRACKS whole tracks: with more entries, or one past entry 41, entries
    // are halftracks.
    bool halftracks = (image.flags & SCP_FLAG_96TPI) != 0 ||
                      static_cast<int>(image.tracks.size()) > MAX_TRACKS || highest >= MAX_TRACKS;
    if (!halftracks) return ScpConvention::entry_tracks;
    // Odd entries combined with a halftrack sign: both heads in the header give entry pairs,
    // otherwise consecutive entries are halftracks.
    return image.heads == HEADS_BOTH ? ScpConvention::entry_pairs : ScpConvention::entry_halftracks;
}

}  // namespace

FluxRevolution scp_flux(const ScpRevolution& revolution) {
    FluxRevolution flux;
    flux.duration = revolution.duration;
    flux.intervals.reserve(revolution.count);
    uint32_t carry = 0;
    for (uint32_t i = 0; i < revolution.count; i++) {
        // Values are stored big-endian: bytes 0x01 0x23 give 291 ticks.
        uint32_t value =
            static_cast<uint32_t>(revolution.values[2 * i] << 8) | revolution.values[2 * i + 1];
        // A zero value marks 65536 ticks without a transition; it is added to the next value, so
        // 0x0000 followed by 0x0123 yields one interval of 65827. Zeros at the end of a revolution
        // are dropped.
        if (value == 0) {
            carry += FLUX_OVERFLOW;
            continue;
        }
        flux.intervals.push_back(carry + value);
        carry = 0;
    }
    return flux;
}

namespace {

// What the loader keeps per track for the cross-check.
struct TrackMeasure {
    bool loaded = false;
    int zone = 0;
    double rpm = 0;
    int revolution_bytes = 0;  // 0 when no whole revolution was decoded
};

// Decodes `track` into its slot; returns what was measured.
TrackMeasure load_track(const ScpImage& image, const ScpTrack& track, DiskImage& disk) {
    std::vector<FluxRevolution> revolutions;
    revolutions.reserve(track.revolutions.size());
    for (const ScpRevolution& revolution : track.revolutions)
        revolutions.push_back(scp_flux(revolution));

    TrackMeasure measure;
    measure.loaded = true;
    // front() is never empty here, since parse_scp keeps only tracks with at least one revolution;
    // zone and speed come from that first revolution alone.
    measure.zone = find_flux_zone(revolutions.front(), image.tick_ns);
    measure.rpm = NOMINAL_RPM / revolution_scale(revolutions.front(), image.tick_ns);
    // Bits are decoded for RAW_TRACK_SIZE plus 64 bytes so that the framed output can fill the
    // whole slot.
    FluxBits bits = decode_flux(revolutions, image.tick_ns, measure.zone,
                                (RAW_TRACK_SIZE + FRAMING_SLACK_BYTES) * 8);
    // Rounded to whole bytes: 61500 bits give 7688 bytes.
    measure.revolution_bytes = static_cast<int>(std::lround(bits.first_revolution_bits / 8.0));

    std::vector<uint8_t> bytes = frame_bit_stream(bits.bits.data(), bits.bit_count);
    uint8_t* slot = disk.slot(track.halftrack);
    // An empty framing leaves the slot as load_scp zeroed it; otherwise at most RAW_TRACK_SIZE
    // bytes are copied.
    if (!bytes.empty())
        std::memcpy(slot, bytes.data(), std::min<std::size_t>(bytes.size(), RAW_TRACK_SIZE));
    // The measured zone replaces the default density load_scp set from the track number.
    disk.track_density[track.halftrack] = static_cast<uint8_t>(measure.zone);
    return measure;
}

void print_cross_check(const DiskImage& disk, int t, const TrackMeasure& measure) {
    std::printf("SCP %4.1f: zone %d, %.1f rpm, revolution %d bytes, cycle %d bytes", t / 2.0,
                measure.zone, measure.rpm, measure.revolution_bytes, disk.track_length[t]);
    int difference = disk.track_length[t] - measure.revolution_bytes;
    // Reported only when both lengths are known: a 7700-byte cycle against a 7694-byte revolution
    // shows +6, against 7697 nothing.
    if (disk.track_length[t] > 0 && measure.revolution_bytes > 0 &&
        std::abs(difference) > CROSS_CHECK_TOLERANCE) {
        std::printf(" (cycle and measured revolution differ by %+d bytes)", difference);
    }
    std::printf("\n");
}

}  // namespace

const char* scp_convention_text(ScpConvention convention) {
    switch (convention) {
    case ScpConvention::entry_pairs:
        return "entry 2 x (track - 1), halftracks in the entries between";
    case ScpConvention::entry_halftracks:
        return "consecutive entries are halftracks 1, 1.5, 2, ...";
    case ScpConvention::entry_tracks:
        return "consecutive entries are whole tracks 1, 2, 3, ...";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

int scp_entry_halftrack(ScpConvention convention, int entry) {
    // Whole-track convention: entry 5 becomes slot 12; the other two conventions map entry 5 to
    // slot 7.
    int t = convention == ScpConvention::entry_tracks ? 2 * entry + 2 : entry + 2;
    // A negative entry or one past LAST_HALFTRACK gives -1, which callers count as outside.
    return entry >= 0 && t <= LAST_HALFTRACK ? t : -1;
}

std::string parse_scp(const uint8_t* data, std::size_t size, ScpImage& image) {
    // Reset first, so a failed parse leaves no fields from an earlier image.
    image = ScpImage{};
    if (size < SCP_HEADER_SIZE) return "it is shorter than the 16-byte SCP header";
    if (std::memcmp(data, SCP_SIGNATURE, SIGNATURE_SIZE) != 0)
        return "it does not start with \"SCP\"";
    if (data[DISK_TYPE_OFFSET] != SCP_DISK_TYPE_C64) {
        return format("disk type 0x%02X is not a Commodore 1541 disk (0x00)",
                      data[DISK_TYPE_OFFSET]);
    }
    // A width byte of 0 stands for 16-bit values.
    int cell_width = data[CELL_WIDTH_OFFSET] == 0 ? FLUX_VALUE_BITS : data[CELL_WIDTH_OFFSET];
    if (cell_width != FLUX_VALUE_BITS)
        return format("flux values of %d bits are not read (only 16)", cell_width);
    image.version = data[VERSION_OFFSET];
    image.revolutions = data[REVOLUTIONS_OFFSET];
    if (image.revolutions == 0) return "its header says it holds no revolutions";
    image.flags = data[FLAGS_OFFSET];
    image.heads = data[HEADS_OFFSET];
    // Resolution byte r multiplies the base tick by r + 1, so 0 keeps the base tick and 1 doubles
    // it.
    image.tick_ns = SCP_BASE_TICK_NS * (data[RESOLUTION_OFFSET] + 1);
    image.stored_checksum = read_le32(data + CHECKSUM_OFFSET);
    image.computed_checksum = byte_sum(data, size);

    std::vector<TableEntry> entries;
    std::string error = read_table(data, size, entries, image.table_entries);
    if (!error.empty()) return error;
    for (const TableEntry& entry : entries) {
        ScpTrack track;
        error = read_block(data, size, entry, image.revolutions, track);
        if (!error.empty()) return error;
        // Without the index flag the first revolution starts anywhere.
        if ((image.flags & SCP_FLAG_INDEX) == 0 && track.revolutions.size() > 1) {
            track.revolutions.erase(track.revolutions.begin());
        }
        if (!track.revolutions.empty()) image.tracks.push_back(std::move(track));
    }
    if (image.tracks.empty()) return "it holds no track with flux";

    image.convention = choose_convention(image);
    std::vector<ScpTrack> placed;
    for (ScpTrack& track : image.tracks) {
        track.halftrack = scp_entry_halftrack(image.convention, track.entry);
        if (track.halftrack < 0) {
            image.outside_entries++;
            continue;
        }
        image.last_halftrack = std::max(image.last_halftrack, track.halftrack);
        placed.push_back(std::move(track));
    }
    image.tracks = std::move(placed);
    // The header's last entry widens last_halftrack; when it maps outside the slots, the limit
    // becomes LAST_HALFTRACK.
    int declared = scp_entry_halftrack(image.convention, data[LAST_ENTRY_OFFSET]);
    image.last_halftrack = std::max(image.last_halftrack, declared < 0 ? LAST_HALFTRACK : declared);
    return "";
}

int load_scp(const std::string& path, const std::string& name, DiskImage& disk) {
    std::printf("\nReading SCP file...");
    FileCloser in{std::fopen(path.c_str(), "rb")};
    if (in.file == nullptr) {
        std::fprintf(stderr, "Couldn't open input file %s!\n", name.c_str());
        return 0;
    }
    long size = file_size(in.file);
    // A negative size means the size could not be taken.
    if (size < 0 || size > SCP_MAX_FILE_SIZE) {
        std::fprintf(stderr,
                     "input file %s is larger than the largest SCP image read (%ld bytes)!\n",
                     name.c_str(), SCP_MAX_FILE_SIZE);
        return 0;
    }
    std::vector<uint8_t> data(static_cast<std::size_t>(size));
    // An empty file skips the read and is then refused by parse_scp as too short.
    if (!data.empty() && read_at(in.file, 0, data.data(), data.size()) != data.size()) {
        std::fprintf(stderr, "Couldn't read input file %s!\n", name.c_str());
        return 0;
    }
    ScpImage image;
    std::string error = parse_scp(data.data(), data.size(), image);
    if (!error.empty()) {
        std::fprintf(stderr, "input file %s is not a usable SCP image: %s\n", name.c_str(),
                     error.c_str());
        return 0;
    }
    std::printf("\nSCP: %ld total bytes, version %d.%d, %d tracks with flux, %d revolutions each\n",
                size, image.version >> 4, image.version & 0x0F,
                static_cast<int>(image.tracks.size()), image.revolutions);
    // A stored checksum of 0 is not compared.
    if (image.stored_checksum != 0 && image.stored_checksum != image.computed_checksum) {
        std::printf("SCP checksum %08X does not match the data's %08X; reading on\n",
                    image.stored_checksum, image.computed_checksum);
    }
    for (const ScpTrack& track : image.tracks) {
        // Whole tracks land on even slots in every convention, so an odd slot is a halftrack.
        if (track.halftrack % 2 == 1) {
            std::printf("\nImage contains halftracks!\n");
            break;
        }
    }
    if (verbose) {
        std::printf("SCP entries: %s\n", scp_convention_text(image.convention));
        if (image.outside_entries > 0) {
            std::printf("SCP: %d entries past halftrack 42.5 not loaded\n", image.outside_entries);
        }
    }
    // end_track can only be lowered here, to the last slot the image covers.
    end_track = std::min(end_track, image.last_halftrack);

    // Indexed by slot; slots with no loaded track keep loaded false and are skipped in the
    // cross-check.
    TrackMeasure measures[HALFTRACK_SLOTS];
    for (int t = 0; t < HALFTRACK_SLOTS; t++) {
        // Every slot is cleared and given its default density and zero length, so slots without
        // flux stay empty.
        std::memset(disk.slot(t), 0, RAW_TRACK_SIZE);
        disk.track_density[t] = zone_of_track(t / 2);
        disk.track_length[t] = 0;
    }
    for (const ScpTrack& track : image.tracks) {
        // Tracks placed past last_index() are parsed but not decoded.
        if (track.halftrack <= last_index())
            measures[track.halftrack] = load_track(image, track, disk);
    }
    std::printf("Successfully loaded SCP file\n");

    // track_length, reset to 0 above, is read by the cross-check only after align_tracks has run.
    align_tracks(disk, track_alignment);
    if (verbose) {
        for (int t = first_index(); t <= last_index(); t++) {
            if (measures[t].loaded) print_cross_check(disk, t, measures[t]);
        }
    }
    return 1;
}
