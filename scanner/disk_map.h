// A picture of a disk's surface as SVG: one row per track of the model from track 1
// down (half tracks between their neighbours), one cell per sector coloured by its result, a
// caption (name, IDs, checksums) and a legend. Colours come from a palette that
// readers with the common colour-vision deficiencies can tell apart, and every error
// cell also carries its code as text, so no result is told by colour alone.
#pragma once

#include <string>

#include "report_model.h"

// Layout in SVG user units (the picture is drawn at 1 unit = 1 pixel).
constexpr int MAP_CELL_WIDTH = 22;
constexpr int MAP_CELL_HEIGHT = 12;
constexpr int MAP_ROW_PITCH = 14;       // a row's height including the gap below it
constexpr int MAP_CELL_PITCH = 24;      // a cell's width including the gap after it
constexpr int MAP_LEFT = 60;            // x of sector 0's cell
constexpr int MAP_TOP = 76;             // y of the first row's cells
constexpr int MAP_SECTOR_COLUMNS = 21;  // the most sectors a track holds

// Fill colours of the cells, "#rrggbb".
const char* map_colour_good();
const char* map_colour_empty();
const char* map_colour_unformatted();
const char* map_colour_killer();
const char* map_colour_no_sync_track();
const char* map_colour_unchecked();  // data present but no sectors decoded (half tracks)
// The colour of a sector error result code; map_colour_good() for ERR_OK.
const char* map_colour_for(uint8_t code);

// Top-left corner of the cell of `sector` in row `row` (row 0 is the first track of
// the model).
int map_cell_x(int sector);
int map_cell_y(int row);

// The SVG document. Every cell is a <rect> with class "cell" and data-track,
// data-sector and data-result attributes; every track row a <g class="track"> with
// data-track. Text is escaped; bytes that are not printable ASCII are shown as "?".
std::string disk_map_svg(const ScanModel& scan);
