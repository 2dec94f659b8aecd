#!/usr/bin/env bash
# gcrprobe --map, looked at in a real browser: the fixture disk with known faults
# (tools/make_fixture faults) is drawn, headless Chromium takes a screenshot, and the
# pixels at the centre of chosen cells must have the colour of the result that the
# fixture put there. The colours are those the README's legend lists.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
. "$repo/tests/support/browser.sh"
browser_test_start "render the map" "${1:-}"

check_colour() {  # check_colour WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then pass; else fail "$1: expected $2, got $3"; fi
}

"$build_dir/tools/make_fixture" faults "$work/faults.g64" || exit 1
"$build_dir/gcrprobe" --map "$work/map.svg" "$work/faults.g64" > "$work/report.txt"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: gcrprobe --map ended with $status" >&2; exit 1; }
# The text report is the one printed without --map (the banner's build time aside),
# and --json --map draws the same picture.
"$build_dir/gcrprobe" "$work/faults.g64" > "$work/plain.txt"
if diff <(grep -v '^Version ' "$work/plain.txt") <(grep -v '^Version ' "$work/report.txt") > /dev/null; then
    pass
else
    fail "the text report changed with --map"
fi
"$build_dir/gcrprobe" --json --map "$work/json_map.svg" "$work/faults.g64" > /dev/null 2>&1
if cmp -s "$work/map.svg" "$work/json_map.svg"; then pass; else fail "--json --map drew another picture"; fi

# The picture's size and the centre of a cell or bar, read from the SVG itself.
geometry() {  # geometry TRACK [SECTOR]: prints X,Y of the element's centre
    python3 - "$work/map.svg" "$@" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
track = sys.argv[2]
sector = sys.argv[3] if len(sys.argv) > 3 else None
for rect in root.iter("{http://www.w3.org/2000/svg}rect"):
    if rect.get("data-track") != track:
        continue
    if sector is not None and rect.get("data-sector") != sector:
        continue
    x = float(rect.get("x")) + float(rect.get("width")) / 2
    y = float(rect.get("y")) + float(rect.get("height")) / 2
    # Off the centre of the cell, clear of the code written in it.
    print("%d,%d" % (x - float(rect.get("width")) / 2 + 2, y - float(rect.get("height")) / 2 + 2))
    break
PY
}
width=$(grep -o 'width="[0-9]*"' "$work/map.svg" | head -1 | tr -dc 0-9)
height=$(grep -o 'height="[0-9]*"' "$work/map.svg" | head -1 | tr -dc 0-9)
browser_screenshot "file://$work/map.svg" "$work/map.png" "$width" "$height" ||
    { echo "FAIL: no screenshot" >&2; exit 1; }

# Track/sector, what the fixture holds there, and that result's colour.
#   report_fixtures.cpp: 3/4 data checksum, 5/0 header checksum, 12/20 no data,
#   20/7 ID mismatch, 27/17 no header; 18/0 the BAM, 3/5 a freshly formatted sector
#   (make_sample_disk), track 30 left out (unformatted), track 36 a killer.
cases="
3 4 #D55E00 data-checksum
5 0 #000000 header-checksum
12 20 #F0E442 no-data
20 7 #882255 id-mismatch
27 17 #E69F00 no-header
18 0 #009E73 good
3 5 #56B4E9 empty
30 - #FFFFFF unformatted
36 - #444444 killer
"
points=()
while read -r track sector colour name; do
    [ -n "$track" ] || continue
    if [ "$sector" = - ]; then point=$(geometry "$track"); else point=$(geometry "$track" "$sector"); fi
    [ -n "$point" ] || { fail "$name: no element for track $track sector $sector"; continue; }
    points+=("$point")
done <<< "$cases"
mapfile -t colours < <(python3 "$repo/tests/support/png_pixels.py" "$work/map.png" "${points[@]}")
index=0
while read -r track sector colour name; do
    [ -n "$track" ] || continue
    check_colour "$name cell (track $track sector $sector)" "$colour" "${colours[$index]:-none}"
    index=$((index + 1))
done <<< "$cases"

# The caption names the disk and its ID; the legend lists every result.
for text in "faults.g64" "ID SD" "Full MD5 0x" "data checksum" "ID mismatch" "killer" "unformatted"; do
    if grep -qF -- "$text" "$work/map.svg"; then pass; else fail "map lacks \"$text\""; fi
done

finish
