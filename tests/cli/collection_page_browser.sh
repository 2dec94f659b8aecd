#!/usr/bin/env bash
# scripts/scan-folder -o over a small collection: the fixture disk with known faults
# (tools/make_fixture faults), a copy of it in another folder (a duplicate), the
# bundled sample and a damaged image. Checks report.csv and duplicates.csv against the
# fixtures and the text report of gcrprobe, then opens index.html in headless Chromium:
# the rows in the DOM, the order after clicking a column head, and the highlight colour
# of the row with disk errors on a screenshot.
set -u

repo=$(cd "$(dirname "$0")/../.." && pwd)
. "$repo/tests/support/browser.sh"
browser_test_start "open the page" "${1:-}"

equals() { [ "$1" = "$2" ]; }

disks="$work/disks"
mkdir -p "$disks/copies"
"$build_dir/tools/make_fixture" faults "$disks/faults.g64" || exit 1
cp "$disks/faults.g64" "$disks/copies/faults again.g64"
"$build_dir/tools/make_fixture" sample "$disks/sample.zub" || exit 1
: > "$disks/empty.d64"

check_name="scan-folder -o writes the collection and still prints one line per image"
GCRPROBE="$build_dir/gcrprobe" "$repo/scripts/scan-folder" -o "$work/out" "$disks" 2 > "$work/lines.txt"
check equals "$?" 0
check equals "$(wc -l < "$work/lines.txt")" 5
check grep -qx "failed 2 $disks/empty.d64" "$work/lines.txt"
for file in report.csv duplicates.csv index.html; do check [ -s "$work/out/$file" ]; done

# One CSV field of the row of an image: csv_field FILE PATH COLUMN.
csv_field() {
    python3 - "$@" <<'PY'
import csv, sys
for row in csv.DictReader(open(sys.argv[1], newline="")):
    if row["path"] == sys.argv[2]:
        print(row[sys.argv[3]])
PY
}
text_value() {  # text_value IMAGE LABEL: the checksum the text report prints
    "$build_dir/gcrprobe" "$1" 2> /dev/null | sed -n "s/^$2:\t\(0x[0-9A-Fa-f]*\).*/\1/p"
}

check_name="report.csv: the fixture's faults and the text report's checksums"
faults="$disks/faults.g64"
check equals "$(python3 -c 'import csv,sys; print(sum(1 for _ in csv.DictReader(open(sys.argv[1]))))' "$work/out/report.csv")" 4
# report_fixtures.cpp: five sector faults; tracks 1..36 less the unformatted track 30.
check equals "$(csv_field "$work/out/report.csv" "$faults" disk_errors)" 5
check equals "$(csv_field "$work/out/report.csv" "$faults" tracks)" 35
check equals "$(csv_field "$work/out/report.csv" "$faults" format)" G64
check equals "$(csv_field "$work/out/report.csv" "$faults" status)" ok
check equals "$(csv_field "$work/out/report.csv" "$disks/sample.zub" disk_errors)" 1
check equals "$(csv_field "$work/out/report.csv" "$disks/sample.zub" format)" ZUB
check equals "$(csv_field "$work/out/report.csv" "$disks/empty.d64" status)" "failed 2"
check equals "$(csv_field "$work/out/report.csv" "$disks/empty.d64" error)" "Bad d64 image size."
check equals "$(csv_field "$work/out/report.csv" "$faults" full_md5)" "$(text_value "$faults" "Full MD5")"
check equals "$(csv_field "$work/out/report.csv" "$faults" bam_dir_crc)" "$(text_value "$faults" "BAM\/DIR CRC")"

check_name="duplicates.csv: the fixture and its copy, nothing else"
check equals "$(sed 1d "$work/out/duplicates.csv" | cut -d, -f3- | sort)" \
    "$(printf '%s\n' "$disks/copies/faults again.g64" "$faults" | sort)"
check equals "$(sed 1d "$work/out/duplicates.csv" | cut -d, -f1 | sort -u)" 1

# The page with a script added at its end that clicks column heads and writes down what
# the table shows: the paths in row order, and where the first row is on the screen.
probe_page() {  # probe_page CLICKS...: writes $work/probe.html
    {
        cat "$work/out/index.html"
        printf '<script>\n'
        for column in "$@"; do printf 'document.querySelectorAll("#images th")[%d].click();\n' "$column"; done
        cat <<'JS'
const rows = Array.from(document.querySelectorAll('#images tbody tr'));
const out = document.createElement('pre');
out.id = 'probe';
const listing = rows.map(r => r.cells[0].textContent + '|' + r.cells[4].textContent + '|' + r.className).join('\n');
// Measured once the listing is in place (the last line keeps its height).
out.textContent = listing + '\nfirst-row-at';
document.body.prepend(out);
const box = rows[0].cells[4].getBoundingClientRect();
out.textContent = listing + '\nfirst-row-at ' + Math.round(box.left + 3) + ',' + Math.round(box.top + 3);
JS
        printf '</script>\n'
    } > "$work/probe.html"
}
probe_lines() { browser_dom "file://$work/probe.html" | python3 -c '
import html, re, sys
m = re.search(r"<pre id=\"probe\">(.*?)</pre>", sys.stdin.read(), re.S)
print(html.unescape(m.group(1)) if m else "")'; }

check_name="index.html: one row per image, errors and failures marked"
probe_page
probe_lines > "$work/rows.txt"
check equals "$(grep -c '|' "$work/rows.txt")" 4
check grep -qxF "$faults|5|bad" "$work/rows.txt"
check grep -qxF "$disks/empty.d64||failed" "$work/rows.txt"
check grep -qxF "$disks/sample.zub|1|bad" "$work/rows.txt"

check_name="index.html: a click on the disk errors head sorts by it, a second reverses"
probe_page 4
probe_lines > "$work/up.txt"
check equals "$(grep '|' "$work/up.txt" | cut -d'|' -f2 | tr '\n' ' ')" " 1 5 5 "
probe_page 4 4
probe_lines > "$work/down.txt"
check equals "$(grep '|' "$work/down.txt" | cut -d'|' -f2 | tr '\n' ' ')" "5 5 1  "

check_name="index.html: the row with the most errors, sorted first, shows the highlight"
point=$(sed -n 's/^first-row-at //p' "$work/down.txt")
# The probe's own lines sit above the table: the screenshot is of the same page, in
# the window size browser_dom lays it out in.
browser_screenshot "file://$work/probe.html" "$work/page.png" 1400 1000
check [ -s "$work/page.png" ]
check equals "$(python3 "$repo/tests/support/png_pixels.py" "$work/page.png" "$point")" "#F8D0C0"

finish
