// The disk map's SVG: one cell per sector, coloured by the result the fixture put there,
// distinct colours per result, and names that cannot break the markup.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "disk_map.h"
#include "fixtures.h"
#include "report_fixtures.h"
#include "report_model.h"
#include "settings.h"

namespace {

// Loads the faults fixture after restoring the scanner defaults, so each test starts from the same
// settings whatever ran before it; the name passed in ends up in the map's caption.
ScanModel faults_model(const std::string& name) {
    set_defaults(Program::scanner);
    DiskImage disk;
    fixtures::load_revolutions(disk, fixtures::faults_disk());
    return build_scan_model(disk, name);
}

// The fill of the cell of track/sector, "" when there is none.
std::string cell_fill(const std::string& svg, int track, int sector) {
    // The pattern requires an upper-case six-digit hex fill placed before data-track and
    // data-sector, in that order; a cell written any other way makes this return "".
    const std::regex cell("<rect class=\"cell\"[^>]* fill=\"(#[0-9A-F]{6})\" data-track=\"" +
                          std::to_string(track) + "\" data-sector=\"" + std::to_string(sector) +
                          "\"");
    std::smatch match;
    return std::regex_search(svg, match, cell) ? match[1].str() : "";
}

TEST(DiskMap, EveryFaultCellHasItsResultsColourAndGoodCellsAreGreen) {
    const std::string svg = disk_map_svg(faults_model("faults.g64"));
    int cells = 0;
    // Each search resumes one byte past the previous hit, so every class="cell" occurrence is
    // counted once.
    for (auto it = svg.find("class=\"cell\""); it != std::string::npos;
         it = svg.find("class=\"cell\"", it + 1))
        cells++;
    EXPECT_EQ(cells, DOS_SECTORS);
    // The track is streamed into the failure message so a mismatch names the fault's track.
    for (const fixtures::KnownFault& fault : fixtures::report_faults())
        EXPECT_EQ(cell_fill(svg, fault.track, fault.sector), map_colour_for(fault.code))
            << fault.track;
    // The BAM decodes cleanly and holds data: a good cell.
    EXPECT_EQ(cell_fill(svg, 18, 0), map_colour_good());
}

TEST(DiskMap, ResultColoursAreDistinct) {
    const uint8_t codes[] = {ERR_NO_HEADER, ERR_NO_SYNC,         ERR_NO_DATA,    ERR_DATA_CHECKSUM,
                             ERR_BAD_GCR,   ERR_HEADER_CHECKSUM, ERR_ID_MISMATCH};
    std::set<std::string> colours = {map_colour_good(),          map_colour_empty(),
                                     map_colour_unformatted(),   map_colour_killer(),
                                     map_colour_no_sync_track(), map_colour_unchecked()};
    for (uint8_t code : codes) colours.insert(map_colour_for(code));
    // Seven error codes plus six fixed colours give 13 entries, and the set keeps 13 only if no
    // two colours coincide.
    EXPECT_EQ(colours.size(), std::size(codes) + 6);
}

TEST(DiskMap, NamesAreEscapedInTheCaption) {
    // The name holds <, >, &, double quotes and a newline, all of which could break the markup.
    const std::string svg = disk_map_svg(faults_model("a<b>&\"c\"\n.g64"));
    // Each special character must appear as its entity, and the newline as '?'.
    EXPECT_NE(svg.find("a&lt;b&gt;&amp;&quot;c&quot;?.g64"), std::string::npos);
    EXPECT_EQ(svg.find("a<b>"), std::string::npos);
}

}  // namespace

namespace {

TEST(DiskMap, HalfTracksHoldingDataAreDrawnWithoutTheHalftrackOption) {
    set_defaults(Program::scanner);
    DiskImage disk;
    fixtures::load_revolutions(disk, fixtures::faults_disk());
    // Half track 18.5 holds a copy of track 18; 19.5 stays empty.
    std::copy(disk.slot(36), disk.slot(36) + RAW_TRACK_SIZE, disk.slot(37));
    // Copying the length as well makes slot 37 look like a half track holding data.
    disk.track_length[37] = disk.track_length[36];
    DiskImage copy = disk;
    const std::string with = disk_map_svg(build_scan_model(disk, "d.g64", true));
    const std::string without = disk_map_svg(build_scan_model(copy, "d.g64", false));
    // Only the build with the third argument true draws 18.5; the empty 19.5 never gets a group,
    // and the false build draws no half track.
    EXPECT_NE(with.find("<g class=\"track\" data-track=\"18.5\">"), std::string::npos);
    EXPECT_EQ(with.find("data-track=\"19.5\""), std::string::npos);
    EXPECT_EQ(without.find("data-track=\"18.5\""), std::string::npos);
}

}  // namespace
