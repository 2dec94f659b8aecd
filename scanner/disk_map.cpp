/*
 * Draws a scan model as one SVG string. disk_map_svg lays out the caption, then one row per track
 * built by track_row from cell or bar rectangles, then the legend. Every position comes from
 * map_cell_x and map_cell_y, so rows, notes and legend line up. Each fragment is built by format,
 * a fixed-size snprintf wrapper, and appended. The cells and the legend both take their colours
 * from RESULT_COLOURS and the map_colour functions, so a colour changed there changes both.
 */
#include "disk_map.h"

#include <cstdio>
#include <vector>

#include "sector.h"

namespace {

// The colour-blind-safe palette of eight (Okabe and Ito), extended by a wine red and
// greys; each error cell also shows its code.
constexpr const char* GREEN = "#009E73";
constexpr const char* SKY_BLUE = "#56B4E9";
constexpr const char* ORANGE = "#E69F00";
constexpr const char* PURPLE = "#CC79A7";
constexpr const char* YELLOW = "#F0E442";
constexpr const char* VERMILLION = "#D55E00";
constexpr const char* BLUE = "#0072B2";
constexpr const char* BLACK = "#000000";
constexpr const char* WINE = "#882255";
constexpr const char* WHITE = "#FFFFFF";
constexpr const char* DARK_GREY = "#444444";
constexpr const char* MID_GREY = "#888888";
constexpr const char* LIGHT_GREY = "#CCCCCC";

struct ResultColour {
    uint8_t code;
    const char* colour;
};
// Pairs each sector result code with its fill. map_colour_for and the legend both walk this table,
// so its order is the order of the legend's code entries.
constexpr ResultColour RESULT_COLOURS[] = {
    {ERR_OK, GREEN},
    {ERR_NO_HEADER, ORANGE},
    {ERR_NO_SYNC, PURPLE},
    {ERR_NO_DATA, YELLOW},
    {ERR_DATA_CHECKSUM, VERMILLION},
    {ERR_BAD_GCR, BLUE},
    {ERR_HEADER_CHECKSUM, BLACK},
    {ERR_ID_MISMATCH, WINE},
};

// The total width is 60 + 21*24 + 150 = 714 units. That is the label margin, the sector columns,
// and 150 units on the right for the notes track_row writes after the last cell.
constexpr int WIDTH = MAP_LEFT + MAP_SECTOR_COLUMNS * MAP_CELL_PITCH + 150;
// This is the vertical step between legend rows. disk_map_svg reserves four of them, enough for
// the 13 legend entries at four per row.
constexpr int LEGEND_ROW = 18;

std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
    }
    return out;
}

// Formats into a 512-byte stack buffer. snprintf cuts anything longer to 511 characters, so each
// fragment, including the escaped disk name, must stay under that.
std::string format(const char* pattern, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// Odd half-track indices get a literal ".5": 36 gives "18" and 37 gives "18.5".
std::string track_label(int halftrack) {
    return format(halftrack % 2 ? "%d.5" : "%d", halftrack / 2);
}

// The contrast colour for text on a cell.
const char* text_colour(const char* fill) {
    // Compares pointers, not text, so only fills taken from these constants are recognised. Any
    // other string gets black text.
    return (fill == BLACK || fill == WINE || fill == BLUE || fill == DARK_GREY) ? WHITE : BLACK;
}

// Draws one sector's rectangle and, when mark is not empty, the code centred near the cell's
// bottom edge. The track and result go into data attributes on the rectangle.
std::string cell(int row, int sector, const char* fill, const std::string& track,
                 const std::string& result, const std::string& mark) {
    int x = map_cell_x(sector);
    int y = map_cell_y(row);
    std::string svg = format(
        "<rect class=\"cell\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" "
        "data-track=\"%s\" data-sector=\"%d\" data-result=\"%s\"/>",
        x, y, MAP_CELL_WIDTH, MAP_CELL_HEIGHT, fill, track.c_str(), sector, result.c_str());
    if (!mark.empty()) {
        svg += format(
            "<text x=\"%d\" y=\"%d\" fill=\"%s\" font-size=\"9\" "
            "text-anchor=\"middle\">%s</text>",
            x + MAP_CELL_WIDTH / 2, y + MAP_CELL_HEIGHT - 3, text_colour(fill), mark.c_str());
    }
    return svg;
}

// A whole-row bar for a track drawn without sectors (unformatted, killer, ...).
std::string bar(int row, const char* fill, const std::string& track, const char* label) {
    int x = map_cell_x(0);
    int y = map_cell_y(row);
    // The bar spans 21 pitches minus the one trailing gap, 21*24 - 2 = 502, so it ends where
    // sector 20's cell ends.
    int width = MAP_SECTOR_COLUMNS * MAP_CELL_PITCH - (MAP_CELL_PITCH - MAP_CELL_WIDTH);
    return format(
        "<rect class=\"bar\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" "
        "stroke=\"%s\" data-track=\"%s\" data-result=\"%s\"/>"
        "<text x=\"%d\" y=\"%d\" fill=\"%s\" font-size=\"9\">%s</text>",
        x, y, width, MAP_CELL_HEIGHT, fill, MID_GREY, track.c_str(), label, x + 4,
        y + MAP_CELL_HEIGHT - 3, text_colour(fill), label);
}

std::string track_row(const TrackResult& track, int row) {
    const std::string label = track_label(track.halftrack);
    std::string svg = format("<g class=\"track\" data-track=\"%s\">", label.c_str());
    svg += format("<text x=\"%d\" y=\"%d\" font-size=\"10\" text-anchor=\"end\">%s</text>",
                  MAP_LEFT - 8, map_cell_y(row) + MAP_CELL_HEIGHT - 2, label.c_str());
    // The first state that holds wins: an unformatted track is drawn as unformatted even if it is
    // also marked killer or no sync. Cells are drawn only when none of these holds and sectors
    // were decoded.
    if (!track.formatted) {
        svg += bar(row, map_colour_unformatted(), label, "UNFORMATTED");
    } else if (track.killer) {
        svg += bar(row, map_colour_killer(), label, "KILLER");
    } else if (track.no_sync) {
        svg += bar(row, map_colour_no_sync_track(), label, "NO SYNC");
    } else if (track.sectors.empty()) {
        // The track length picks the label: a non-zero length shows "data", zero shows "no data".
        svg += bar(row, map_colour_unchecked(), label, track.length > 0 ? "data" : "no data");
    } else {
        for (const SectorResult& sector : track.sectors) {
            // An empty sector's colour replaces the code's colour, but the mark still follows the
            // code, so only ERR_OK cells carry no number.
            const char* fill = sector.empty ? map_colour_empty() : map_colour_for(sector.code);
            std::string result = sector.empty ? "empty" : result_name(sector.code);
            std::string mark = sector.code == ERR_OK ? "" : std::to_string(sector.code);
            // Each cell is placed by its own sector number, not by its position in the vector, so
            // a sector that is missing leaves a gap.
            svg += cell(row, sector.sector, fill, label, result, mark);
        }
    }
    // Marks after the cells: bad GCR count, fat track, zone off the standard.
    std::string notes;
    // bad_gcr is optional; an unset count or a zero count adds nothing.
    if (track.bad_gcr && *track.bad_gcr > 0) notes += format("badgcr:%d ", *track.bad_gcr);
    if (track.fat) notes += "FAT ";
    // This note needs a formatted track with data. For example, zone 2 where zone 3 is standard
    // writes "zone 2!=3".
    if (track.formatted && track.length > 0 && track.zone != track.standard_zone)
        notes += format("zone %d!=%d", track.zone, track.standard_zone);
    if (!notes.empty()) {
        // Notes start 2 units after where a 22nd cell would begin: x = 60 + 21*24 + 2 = 566,
        // inside WIDTH's right margin.
        svg += format("<text x=\"%d\" y=\"%d\" font-size=\"9\">%s</text>",
                      map_cell_x(MAP_SECTOR_COLUMNS) + 2, map_cell_y(row) + MAP_CELL_HEIGHT - 3,
                      notes.c_str());
    }
    return svg + "</g>\n";
}

std::string checksum_text(const char* name, const std::optional<ChecksumValue>& value) {
    // A checksum that was not computed shows as "-".
    return std::string(name) + " " + (value ? value->hex : std::string("-"));
}

std::string caption(const ScanModel& scan) {
    std::string svg =
        format("<text x=\"10\" y=\"20\" font-size=\"14\" font-weight=\"bold\">%s</text>\n",
               escape(scan.name).c_str());
    svg += format("<text x=\"10\" y=\"38\" font-size=\"11\">ID %s  cosmetic ID %s  %s  %s</text>\n",
                  escape(scan.id).c_str(), escape(scan.cosmetic_id).c_str(),
                  checksum_text("BAM/DIR CRC", scan.checksums.dir_crc).c_str(),
                  checksum_text("Full CRC", scan.checksums.full_crc).c_str());
    svg += format("<text x=\"10\" y=\"54\" font-size=\"11\">%s  %s</text>\n",
                  escape(checksum_text("BAM/DIR MD5", scan.checksums.dir_md5)).c_str(),
                  escape(checksum_text("Full MD5", scan.checksums.full_md5)).c_str());
    // Placed at y 70, just above the first row's cells at MAP_TOP 76, over column 0.
    svg += format("<text x=\"%d\" y=\"70\" font-size=\"9\">sector 0</text>\n", MAP_LEFT);
    return svg;
}

struct LegendEntry {
    const char* colour;
    std::string label;
};

std::string legend(int y) {
    // There are 13 entries in all: good and empty, the seven codes other than ERR_OK, and the four
    // whole-track states.
    std::vector<LegendEntry> entries = {{map_colour_good(), "good"}, {map_colour_empty(), "empty"}};
    for (const ResultColour& entry : RESULT_COLOURS) {
        if (entry.code == ERR_OK) continue;
        entries.push_back({entry.colour, format("%d %s", entry.code, result_name(entry.code))});
    }
    entries.push_back({map_colour_unformatted(), "unformatted"});
    entries.push_back({map_colour_killer(), "killer"});
    entries.push_back({map_colour_no_sync_track(), "no sync"});
    entries.push_back({map_colour_unchecked(), "not decoded"});
    std::string svg = "<g class=\"legend\">\n";
    constexpr int COLUMNS = 4;
    constexpr int COLUMN_WIDTH = 150;
    // Entries fill row by row, four per row. For example, entry 5 goes to column 1 of row 1, at x
    // 160 and y + 18.
    for (size_t i = 0; i < entries.size(); i++) {
        int x = 10 + static_cast<int>(i % COLUMNS) * COLUMN_WIDTH;
        int row_y = y + static_cast<int>(i / COLUMNS) * LEGEND_ROW;
        svg += format(
            "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" stroke=\"%s\"/>"
            "<text x=\"%d\" y=\"%d\" font-size=\"11\">%s</text>\n",
            x, row_y, MAP_CELL_WIDTH, MAP_CELL_HEIGHT, entries[i].colour, MID_GREY,
            x + MAP_CELL_WIDTH + 6, row_y + MAP_CELL_HEIGHT - 2, entries[i].label.c_str());
    }
    return svg + "</g>\n";
}

}  // namespace

const char* map_colour_good() { return GREEN; }
const char* map_colour_empty() { return SKY_BLUE; }
const char* map_colour_unformatted() { return WHITE; }
const char* map_colour_killer() { return DARK_GREY; }
const char* map_colour_no_sync_track() { return MID_GREY; }
const char* map_colour_unchecked() { return LIGHT_GREY; }

// A linear search; a code not in the table gets BLACK, the same fill as ERR_HEADER_CHECKSUM.
const char* map_colour_for(uint8_t code) {
    for (const ResultColour& entry : RESULT_COLOURS) {
        if (entry.code == code) return entry.colour;
    }
    return BLACK;
}

// For example, sector 3 is at x 60 + 3*24 = 132, and row 2 is at y 76 + 2*14 = 104.
int map_cell_x(int sector) { return MAP_LEFT + sector * MAP_CELL_PITCH; }
int map_cell_y(int row) { return MAP_TOP + row * MAP_ROW_PITCH; }

std::string disk_map_svg(const ScanModel& scan) {
    const int rows = static_cast<int>(scan.tracks.size());
    // The legend sits 16 units below where one more row would start. With 35 rows that is 76 +
    // 35*14 + 16 = 582, and the height adds four legend rows and a margin: 582 + 72 + 10 = 664.
    const int legend_y = map_cell_y(rows) + 16;
    const int height = legend_y + 4 * LEGEND_ROW + 10;
    // In this pattern, %% is snprintf's escape for a literal percent sign.
    std::string svg = format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
        "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\">\n"
        "<rect width=\"100%%\" height=\"100%%\" fill=\"#FFFFFF\"/>\n",
        WIDTH, height, WIDTH, height);
    svg += caption(scan);
    for (int row = 0; row < rows; row++) {
        const TrackResult& track = scan.tracks[row];
        // A line above track 36 marks the end of the CBM DOS area.
        if (track.halftrack == FIRST_EXTENDED_HALFTRACK) {
            // One unit above the row's cells, inside the 2-unit gap that MAP_ROW_PITCH leaves over
            // MAP_CELL_HEIGHT.
            int y = map_cell_y(row) - 1;
            svg += format(
                "<line x1=\"10\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" "
                "stroke-dasharray=\"4 2\"/>\n",
                y, WIDTH - 10, y, MID_GREY);
        }
        svg += track_row(track, row);
    }
    svg += legend(legend_y);
    return svg + "</svg>\n";
}
