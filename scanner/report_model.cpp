/*
 * Builds the structured scan and comparison models by running the text reports' library checks in
 * their order. build_scan_model walks the track indices and calls scan_track for each listed
 * track. scan_track calls scan_track_data for formatted tracks with usable data, which decodes
 * sectors through decode_sectors and adds to the ScanTotals it is passed. build_compare_model
 * scans copies of both disks, walks the whole tracks through compare_track and match_sectors, and
 * takes checksums from the compared disks. Both builders change the disks they get: lengths of
 * unformatted tracks become 0 and density bytes are rewritten.
 */
#include "report_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "compare.h"
#include "scan_report.h"
#include "sector.h"
#include "settings.h"
#include "track_check.h"

namespace {

// The BAM and the first directory sector.
constexpr int DIRECTORY_BLOCKS = 2;
// CBM DOS reports result code c (2..11) as error number c + 18 ("20, READ ERROR").
constexpr int DOS_ERROR_OFFSET = 18;

// Reads up to the first zero byte, so callers pass a zero-initialised buffer and an ID whose first
// byte is zero becomes "".
std::string id_text(const uint8_t* id) { return std::string(reinterpret_cast<const char*>(id)); }

// Upper-case hex without padding, for example 0x1A2B gives "0x1A2B". The 16 bytes hold "0x", eight
// digits and the terminator.
std::string crc_hex(uint32_t crc) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", crc);
    return text;
}

// Each digest byte becomes two lower-case digits, so 0x0a gives "0a", and the text is "0x"
// followed by twice MD5_DIGEST_SIZE digits. `pair` holds two digits plus the terminator.
std::string md5_hex(const uint8_t* digest) {
    std::string text = "0x";
    char pair[3];
    for (int i = 0; i < MD5_DIGEST_SIZE; i++) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}

// Every sector of whole track t decoded against the disk's ID.
std::vector<SectorResult> decode_sectors(const uint8_t* data, int length, int t,
                                         const uint8_t* id) {
    std::vector<SectorResult> sectors;
    // Index t maps to track t / 2, so t = 36 gives track 18. That number sets the sector count and
    // the track the decoder expects in the headers.
    const int track = t / 2;
    uint8_t record[SECTOR_RECORD_SIZE];
    for (int s = 0; s < sectors_of_track(track); s++) {
        SectorResult result;
        result.sector = s;
        result.code = convert_GCR_sector(data, data + length, record, track, s, id);
        // The record is only looked at when the decode succeeded, so a sector that failed to
        // decode never counts as empty.
        result.empty = result.code == ERR_OK && is_empty_sector(record);
        sectors.push_back(result);
    }
    return sectors;
}

// The checks of a formatted track holding data, in the text scan's order.
void scan_track_data(DiskImage& disk, TrackResult& track, const uint8_t* id, bool whole,
                     ScanTotals& totals) {
    const int t = track.halftrack;
    uint8_t* data = disk.slot(t);
    const int length = disk.usable_length(t);
    // The loaded zone bits go in and a byte with zone and flags comes back. It is stored on the
    // disk so that the disk carries the flags as the text scan leaves them.
    uint8_t density = check_sync_flags(data, disk.track_density[t] & SPEED_ZONE_MASK, length);
    disk.track_density[t] = density;
    track.zone = density & SPEED_ZONE_MASK;
    track.no_sync = (density & FLAG_NO_SYNC) != 0;
    // A track flagged as having no sync is never also reported as a killer track.
    track.killer = !track.no_sync && (density & FLAG_KILLER) != 0;
    // Only whole tracks below FIRST_EXTENDED_HALFTRACK count towards the nonstandard density
    // total.
    if (whole && track.zone != track.standard_zone && t < FIRST_EXTENDED_HALFTRACK)
        totals.nonstandard_density++;

    // With -f (fix_gcr 0) bad_gcr stays empty. Half tracks get a count but add nothing to the
    // total.
    if (fix_gcr != 0) {
        track.bad_gcr = check_bad_gcr(data, length);
        if (whole) totals.bad_gcr += *track.bad_gcr;
    }
    // Half tracks stop here: they get no fat check and no sectors.
    if (!whole) return;

    // The fat check needs the track WHOLE_TRACK_STEP above to lie inside both the scanned range
    // and the halftrack index range.
    if (t < end_track - WHOLE_TRACK_STEP && t + WHOLE_TRACK_STEP <= LAST_HALFTRACK) {
        track.fat = check_fat(disk, t) != 0;
        if (track.fat) totals.fat_tracks++;
    }
    track.sectors = decode_sectors(data, length, t, id);
    // Sectors are decoded on extended tracks too, but only tracks below FIRST_EXTENDED_HALFTRACK
    // add to disk_errors. Empty sectors count on every whole track.
    track.sectors_checked = t < FIRST_EXTENDED_HALFTRACK;
    for (const SectorResult& sector : track.sectors) {
        if (track.sectors_checked && sector.code != ERR_OK) totals.disk_errors++;
        if (sector.empty) totals.empty_sectors++;
    }
}

// `zone` starts as the loaded zone and is replaced only when the data checks run. A formatted
// track with no usable length keeps it and gets no checks.
TrackResult scan_track(DiskImage& disk, int t, const uint8_t* id, ScanTotals& totals) {
    TrackResult track;
    track.halftrack = t;
    track.standard_zone = zone_of_track(t / 2);
    track.zone = disk.track_density[t] & SPEED_ZONE_MASK;
    const bool whole = t % 2 == 0;
    track.formatted = check_formatted(disk.slot(t)) != 0;
    if (!track.formatted) {
        // Zeroing the length on the disk makes later steps see this track as holding no data.
        disk.track_length[t] = 0;
        return track;
    }
    track.length = disk.track_length[t];
    if (disk.usable_length(t) > 0) scan_track_data(disk, track, id, whole, totals);
    return track;
}

// Sector by sector as the comparison decides it: both decode to the same result code
// and the same 256 data bytes. Tracks without data on one side, or without a found
// revolution on both, match nowhere.
std::vector<SectorMatch> match_sectors(const DiskImage& disk1, const DiskImage& disk2, int t,
                                       const uint8_t* id1, const uint8_t* id2) {
    const int track = t / 2;
    const int length1 = disk1.usable_length(t);
    const int length2 = disk2.usable_length(t);
    // Every sector starts as a mismatch, so each early return reports the whole track as not
    // matching.
    std::vector<SectorMatch> sectors(sectors_of_track(track), SectorMatch::mismatch);
    if (length1 == 0 || length2 == 0) return sectors;
    // Only both sides at RAW_TRACK_SIZE stop here. A single raw side is still decoded.
    if (length1 == RAW_TRACK_SIZE && length2 == RAW_TRACK_SIZE) return sectors;
    const uint8_t* data1 = disk1.slot(t);
    const uint8_t* data2 = disk2.slot(t);
    for (int s = 0; s < static_cast<int>(sectors.size()); s++) {
        // Zeroed so that bytes the decoder leaves unwritten compare equal on both sides. The
        // result codes must still agree.
        uint8_t record1[SECTOR_RECORD_SIZE] = {};
        uint8_t record2[SECTOR_RECORD_SIZE] = {};
        uint8_t r1 = convert_GCR_sector(data1, data1 + length1, record1, track, s, id1);
        uint8_t r2 = convert_GCR_sector(data2, data2 + length2, record2, track, s, id2);
        // Byte 0 of each record is skipped, and the SECTOR_DATA_SIZE bytes after it are compared.
        if (r1 == r2 && std::memcmp(record1 + 1, record2 + 1, SECTOR_DATA_SIZE) == 0)
            sectors[s] = SectorMatch::match;
    }
    return sectors;
}

// `text` collects the messages of the library checks and is then dropped. tracks_compared grows
// for every track passed in.
TrackComparison compare_track(DiskImage& disk1, DiskImage& disk2, int t, const uint8_t* id1,
                              const uint8_t* id2, CompareTotals& totals) {
    TrackComparison result;
    result.halftrack = t;
    result.present1 = disk1.usable_length(t) > 0;
    result.present2 = disk2.usable_length(t) > 0;
    totals.tracks_compared++;
    std::string text;
    const int length1 = disk1.usable_length(t);
    const int length2 = disk2.usable_length(t);
    result.gcr_match = compare_tracks(disk1.slot(t), disk2.slot(t), length1, length2, text) != 0;
    if (result.gcr_match) totals.gcr_matches++;
    // Per-sector checks run only below FIRST_EXTENDED_HALFTRACK. For example, 21 sectors with 20
    // matches add 20 to sectors_matched and 21 to total_sectors, and data_match stays false.
    if (t < FIRST_EXTENDED_HALFTRACK) {
        result.sectors_checked = true;
        totals.errors1 += check_errors(disk1.slot(t), length1, t, id1, text);
        totals.errors2 += check_errors(disk2.slot(t), length2, t, id2, text);
        result.sectors = match_sectors(disk1, disk2, t, id1, id2);
        int matched = static_cast<int>(
            std::count(result.sectors.begin(), result.sectors.end(), SectorMatch::match));
        totals.sectors_matched += matched;
        totals.total_sectors += static_cast<int>(result.sectors.size());
        result.data_match = matched == static_cast<int>(result.sectors.size());
        if (result.data_match) totals.data_matches++;
    }
    result.density1 = disk1.track_density[t];
    result.density2 = disk2.track_density[t];
    // Density bytes are compared whole, so any differing bit counts as a mismatch.
    result.densities_match = result.density1 == result.density2;
    if (!result.densities_match) totals.density_mismatches++;
    return result;
}

}  // namespace

// Only a dot after the last '/' counts: "a.b/game" gives "" and "game.d64" gives "D64". A trailing
// dot gives "".
std::string format_of(const std::string& name) {
    std::string::size_type slash = name.find_last_of('/');
    std::string::size_type dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string format = name.substr(dot + 1);
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return format;
}

std::string format_id_text(const DiskImage& disk) {
    uint8_t id[3] = {};
    extract_id(disk.slot(DIRECTORY_HALFTRACK), id);
    return id_text(id);
}

std::string cosmetic_id_text(const DiskImage& disk) {
    uint8_t id[3] = {};
    extract_cosmetic_id(disk.slot(DIRECTORY_HALFTRACK), id);
    return id_text(id);
}

// A code of 2 gives 20.
int dos_error_number(uint8_t code) { return code == ERR_OK ? 0 : code + DOS_ERROR_OFFSET; }

const char* result_name(uint8_t code) {
    switch (code) {
    case ERR_OK:
        return "ok";
    case ERR_NO_HEADER:
        return "no header";
    case ERR_NO_SYNC:
        return "no sync";
    case ERR_NO_DATA:
        return "no data";
    case ERR_DATA_CHECKSUM:
        return "data checksum";
    case ERR_BAD_GCR:
        return "bad GCR";
    case ERR_HEADER_CHECKSUM:
        return "header checksum";
    case ERR_ID_MISMATCH:
        return "ID mismatch";
    default:
        return "unknown";
    }
}

DiskChecksums compute_checksums(const DiskImage& disk) {
    DiskChecksums sums;
    uint8_t id[3] = {};
    // All four checksums stay empty when the directory header's ID cannot be extracted.
    if (!extract_id(disk.slot(DIRECTORY_HALFTRACK), id)) return sums;
    // The directory sums cover DIRECTORY_BLOCKS sectors, and the full sums cover the count
    // full_checksum_blocks reports.
    const int blocks = full_checksum_blocks();
    sums.dir_crc = ChecksumValue{crc_hex(crc_dir_track(disk)), DIRECTORY_BLOCKS};
    sums.full_crc = ChecksumValue{crc_hex(crc_all_tracks(disk)), blocks};
    uint8_t digest[MD5_DIGEST_SIZE] = {};
    md5_dir_track(disk, digest);
    sums.dir_md5 = ChecksumValue{md5_hex(digest), DIRECTORY_BLOCKS};
    md5_all_tracks(disk, digest);
    sums.full_md5 = ChecksumValue{md5_hex(digest), blocks};
    return sums;
}

ReportSettings current_settings() {
    ReportSettings settings;
    // The globals are halftrack indices, so halving turns index 70 into track 35.
    settings.start_track = start_track / 2;
    settings.end_track = end_track / 2;
    settings.halftracks = track_inc == 1;
    settings.bad_gcr_level = fix_gcr;
    settings.gap_match_length = gap_match_length;
    settings.verbose = verbose != 0;
    // Every -a choice sets all entries alike; entry 0 stands for them.
    if (align_map[0] == ALIGN_RAW)
        settings.alignment = "RAW";
    else if (align_map[0] != ALIGN_NONE)
        settings.alignment = alignment_name(align_map[0]);
    return settings;
}

ScanModel build_scan_model(DiskImage& disk, const std::string& name, bool halftracks_with_data) {
    ScanModel model;
    model.name = name;
    model.format = format_of(name);
    // Whole tracks are always listed. Half tracks are listed with -h, or with halftracks_with_data
    // when they hold usable formatted data.
    const bool every_halftrack = track_inc == 1;
    // The decoder compares headers with this ID (zeros and the end of the string when
    // the directory header is missing), as the text scan does.
    uint8_t id[3] = {};
    extract_id(disk.slot(DIRECTORY_HALFTRACK), id);
    model.id = id_text(id);
    model.cosmetic_id = cosmetic_id_text(disk);
    // The bounds are inclusive.
    for (int t = first_index(); t <= last_index(); t++) {
        const bool half = t % 2 != 0;
        if (half && !every_halftrack &&
            !(halftracks_with_data && disk.usable_length(t) > 0 && check_formatted(disk.slot(t))))
            continue;
        model.tracks.push_back(scan_track(disk, t, id, model.totals));
    }
    // The checksums are taken after the scan has changed the disk.
    model.checksums = compute_checksums(disk);
    return model;
}

CompareModel build_compare_model(DiskImage& disk1, const std::string& name1, DiskImage& disk2,
                                 const std::string& name2) {
    CompareModel model;
    {
        // Each section is scanned on a copy: the scan's bad GCR rewriting must not
        // change what is compared.
        DiskImage copy1 = disk1;
        // The copies live only inside this block and are gone before the comparison changes the
        // originals.
        DiskImage copy2 = disk2;
        model.disk1 = build_scan_model(copy1, name1);
        model.disk2 = build_scan_model(copy2, name2);
    }
    uint8_t id1[3] = {};
    uint8_t id2[3] = {};
    // The IDs come from the originals, which the copied scans left unchanged.
    extract_id(disk1.slot(DIRECTORY_HALFTRACK), id1);
    extract_id(disk2.slot(DIRECTORY_HALFTRACK), id2);
    // Only whole tracks are compared. An unformatted side is zeroed first, and tracks with no data
    // on either disk are left out of model.tracks.
    for (int t = first_index(); t <= last_index(); t += WHOLE_TRACK_STEP) {
        if (!check_formatted(disk1.slot(t))) disk1.track_length[t] = 0;
        if (!check_formatted(disk2.slot(t))) disk2.track_length[t] = 0;
        if (disk1.usable_length(t) == 0 && disk2.usable_length(t) == 0) continue;
        model.tracks.push_back(compare_track(disk1, disk2, t, id1, id2, model.totals));
    }
    // The checksums of a comparison are those of the compared disks.
    model.disk1.checksums = compute_checksums(disk1);
    model.disk2.checksums = compute_checksums(disk2);
    return model;
}
