#!/usr/bin/env bash
# Measures what scripts/scan-folder adds over a plain parallel run of gcrprobe:
# a folder of COPIES copies of the given images (hard links) is scanned by
#   plain:   find -print0 | xargs -0 -n1 -P JOBS gcrprobe IMAGE > /dev/null
#   script:  scripts/scan-folder DIR JOBS
# and, for the collection files,
#   plain:   the same xargs run of gcrprobe --json --map
#   script:  scripts/scan-folder -o OUT DIR JOBS
# Each is timed RUNS times; the best wall-clock times and their ratio are printed.
#
# usage: batch_overhead.sh BUILD_DIR COPIES JOBS IMAGE...
set -eu
[ $# -ge 4 ] || { echo "usage: $0 BUILD_DIR COPIES JOBS IMAGE..." >&2; exit 2; }
build=$(cd "$1" && pwd)
copies=$2
jobs=$3
shift 3
runs=${RUNS:-3}
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq "$copies"); do
    mkdir -p "$work/disks/$i"
    for image in "$@"; do cp "$image" "$work/disks/$i/"; done
done
count=$(find "$work/disks" -type f | wc -l)

best() {  # best COMMAND...: the shortest wall-clock time of RUNS runs, in seconds
    local best_time=""
    for _ in $(seq "$runs"); do
        rm -rf "$work/out"
        mkdir -p "$work/out/maps"
        local start end
        start=$(date +%s.%N)
        "$@" > /dev/null 2>&1 || true
        end=$(date +%s.%N)
        best_time=$(echo "$start $end ${best_time:-1e9}" | awk '{t = $2 - $1; print (t < $3 ? t : $3)}')
    done
    echo "$best_time"
}
plain() { find "$work/disks" -type f ! -name '*.json' ! -name '*.svg' -print0 | xargs -0 -n1 -P "$jobs" "$build/gcrprobe"; }
plain_json() {
    find "$work/disks" -type f ! -name '*.json' ! -name '*.svg' -print0 |
        xargs -0 -n1 -P "$jobs" sh -c 'exec "$0" --json --map "$1.svg" "$1" > "$1.json"' "$build/gcrprobe"
    find "$work/disks" -name '*.svg' -delete -o -name '*.json' -delete
}
script() { GCRPROBE="$build/gcrprobe" "$repo/scripts/scan-folder" "$work/disks" "$jobs"; }
script_json() { GCRPROBE="$build/gcrprobe" "$repo/scripts/scan-folder" -o "$work/out" "$work/disks" "$jobs"; }

report() {  # report NAME PLAIN SCRIPT
    awk -v n="$1" -v p="$2" -v s="$3" -v c="$count" \
        'BEGIN { printf "%-22s %5d images  xargs %.2f s  scan-folder %.2f s  overhead %+.1f %%  (%.0f images/s)\n", n, c, p, s, 100 * (s - p) / p, c / s }'
}
report "one line per image" "$(best plain)" "$(best script)"
report "collection (-o)" "$(best plain_json)" "$(best script_json)"
