/*
 * Turns the report models into ordered JSON documents. header starts each one with program,
 * version, schema and mode, then scan_json, compare_json or error_json adds its own section, and
 * json_text serialises the result. ordered_json keeps keys in insertion order, so the output
 * follows the order written here. disk_json is shared, so a scan's disk object and each of a
 * comparison's two disks have the same shape.
 */
#include "json_report.h"

#include "sector.h"
#include "version.h"

using json = nlohmann::ordered_json;

namespace {

// Track number as the text report writes it: 18 for index 36, 18.5 for index 37.
json track_number(int halftrack) {
    // Even indices give an integer and odd ones a floating-point number, so whole tracks are
    // written without a fraction.
    if (halftrack % 2 == 0) return halftrack / 2;
    return halftrack / 2.0;
}

json header(const char* mode, const ReportSettings* settings) {
    json document;
    document["program"] = "gcrprobe";
    document["version"] = TOOLS_VERSION;
    document["schema_version"] = JSON_SCHEMA_VERSION;
    document["mode"] = mode;
    // error_json passes no settings, so the error document has no settings key.
    if (settings != nullptr) {
        // An empty alignment is written as null rather than as an empty string.
        document["settings"] = {
            {"start_track", settings->start_track},
            {"end_track", settings->end_track},
            {"halftracks", settings->halftracks},
            {"bad_gcr_level", settings->bad_gcr_level},
            {"gap_match_length", settings->gap_match_length},
            {"verbose", settings->verbose},
            {"alignment", settings->alignment.empty() ? json(nullptr) : json(settings->alignment)},
        };
    }
    return document;
}

json sector_json(const SectorResult& sector) {
    // code is the raw result code; dos_error is the number dos_error_number derives from it, and
    // name is its text.
    return {{"sector", sector.sector},
            {"code", sector.code},
            {"dos_error", dos_error_number(sector.code)},
            {"name", result_name(sector.code)},
            {"empty", sector.empty}};
}

json track_json(const TrackResult& track) {
    json sectors = json::array();
    for (const SectorResult& sector : track.sectors) sectors.push_back(sector_json(sector));
    // unformatted is the inverse of formatted. bad_gcr is null when no count was taken, and
    // errors_counted copies sectors_checked.
    return {{"track", track_number(track.halftrack)},
            {"halftrack", track.halftrack},
            {"unformatted", !track.formatted},
            {"length", track.length},
            {"zone", track.zone},
            {"standard_zone", track.standard_zone},
            {"no_sync", track.no_sync},
            {"killer", track.killer},
            {"bad_gcr", track.bad_gcr ? json(*track.bad_gcr) : json(nullptr)},
            {"fat", track.fat},
            {"errors_counted", track.sectors_checked},
            {"sectors", sectors}};
}

json checksum_json(const std::optional<ChecksumValue>& value) {
    // A checksum that was not computed becomes null rather than an object.
    if (!value) return nullptr;
    return {{"value", value->hex}, {"blocks", value->blocks}};
}

// The four checksums under the names the README's table lists.
struct ChecksumField {
    const char* name;
    // A pointer to member, so one table names the four fields both for a scan's checksums and for
    // a comparison's pairs.
    std::optional<ChecksumValue> DiskChecksums::*member;
};
constexpr ChecksumField CHECKSUM_FIELDS[] = {
    {"bam_dir_crc", &DiskChecksums::dir_crc},
    {"full_crc", &DiskChecksums::full_crc},
    {"bam_dir_md5", &DiskChecksums::dir_md5},
    {"full_md5", &DiskChecksums::full_md5},
};

json checksums_json(const DiskChecksums& sums) {
    json result = json::object();
    for (const ChecksumField& field : CHECKSUM_FIELDS)
        result[field.name] = checksum_json(sums.*field.member);
    return result;
}

json disk_json(const ScanModel& scan) {
    json tracks = json::array();
    for (const TrackResult& track : scan.tracks) tracks.push_back(track_json(track));
    return {{"name", scan.name},
            {"format", scan.format},
            {"id", scan.id},
            {"cosmetic_id", scan.cosmetic_id},
            {"tracks", tracks},
            {"totals",
             {{"disk_errors", scan.totals.disk_errors},
              {"empty_sectors", scan.totals.empty_sectors},
              {"bad_gcr", scan.totals.bad_gcr},
              {"fat_tracks", scan.totals.fat_tracks},
              {"nonstandard_density", scan.totals.nonstandard_density}}},
            {"checksums", checksums_json(scan.checksums)}};
}

json comparison_track_json(const TrackComparison& track) {
    // Sector numbers are positions in the vector, starting at 0. Any SectorMatch other than match
    // is written as false.
    json sectors = json::array();
    for (size_t s = 0; s < track.sectors.size(); s++)
        sectors.push_back({{"sector", s}, {"match", track.sectors[s] == SectorMatch::match}});
    // present and densities are two-element arrays with disk 1 first. data_match is null for
    // tracks whose sectors were not checked.
    return {{"track", track_number(track.halftrack)},
            {"halftrack", track.halftrack},
            {"present", {track.present1, track.present2}},
            {"gcr_match", track.gcr_match},
            {"data_match", track.sectors_checked ? json(track.data_match) : json(nullptr)},
            {"sectors", sectors},
            {"densities", {track.density1, track.density2}},
            {"densities_match", track.densities_match}};
}

// A pair matches only when both were computed and agree.
json checksum_pair_json(const std::optional<ChecksumValue>& one,
                        const std::optional<ChecksumValue>& two) {
    // For example, two checksums that were never computed give false, not true.
    return {{"disk1", checksum_json(one)},
            {"disk2", checksum_json(two)},
            {"match", one && two && one->hex == two->hex}};
}

}  // namespace

json scan_json(const ScanModel& scan, const ReportSettings& settings) {
    json document = header("scan", &settings);
    document["disk"] = disk_json(scan);
    return document;
}

json compare_json(const CompareModel& comparison, const ReportSettings& settings) {
    json document = header("compare", &settings);
    // disks holds disk 1 and then disk 2, each in the shape disk_json writes.
    document["disks"] = {disk_json(comparison.disk1), disk_json(comparison.disk2)};
    json tracks = json::array();
    for (const TrackComparison& track : comparison.tracks)
        tracks.push_back(comparison_track_json(track));
    const CompareTotals& totals = comparison.totals;
    json checksums = json::object();
    for (const ChecksumField& field : CHECKSUM_FIELDS) {
        checksums[field.name] = checksum_pair_json(comparison.disk1.checksums.*field.member,
                                                   comparison.disk2.checksums.*field.member);
    }
    // ids_match and cosmetic_ids_match compare the models' whole ID strings.
    document["comparison"] = {
        {"tracks", tracks},
        {"totals",
         {{"tracks_compared", totals.tracks_compared},
          {"gcr_matches", totals.gcr_matches},
          {"data_matches", totals.data_matches},
          {"sectors_matched", totals.sectors_matched},
          {"total_sectors", totals.total_sectors},
          {"errors_disk1", totals.errors1},
          {"errors_disk2", totals.errors2},
          {"density_mismatches", totals.density_mismatches}}},
        {"ids_match", comparison.disk1.id == comparison.disk2.id},
        {"cosmetic_ids_match", comparison.disk1.cosmetic_id == comparison.disk2.cosmetic_id},
        {"checksums", checksums}};
    return document;
}

json error_json(const std::string& message, int exit_status) {
    // With no settings, this document holds only the header fields, error and exit_status.
    json document = header("error", nullptr);
    document["error"] = message;
    document["exit_status"] = exit_status;
    return document;
}

std::string json_text(const json& document) {
    // Names and messages may hold bytes that are not UTF-8; they are replaced rather
    // than making the dump throw.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
