#!/bin/sh
# Whole-process cost of gcrprobe on the speed images written by make_bench_images:
# instructions (valgrind --tool=callgrind), wall time against md5sum of the same file
# measured side by side (hyperfine, Debian package hyperfine; median and minimum of
# many runs), and peak resident memory (/usr/bin/time -v).
#
# usage: measure_speed.sh BUILD_DIR [RUNS]
#   BUILD_DIR  a Release build with gcrprobe and bench/make_bench_images
#   RUNS       timed runs per command (default 300)
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 1
fi
build=$(cd "$1" && pwd)
runs=${2:-300}
for tool in valgrind hyperfine /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/check" "$work/speed"
"$build/bench/make_bench_images" "$work/check" "$work/speed"
cd "$work/speed"
probe="$build/gcrprobe"

# instructions ARGS...: instructions of one gcrprobe run.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$probe" "$@" \
        2>&1 >/dev/null </dev/null | sed -n 's/.*Collected : *//p'
}

# peak_rss ARGS...: the largest resident set of one gcrprobe run, in KiB.
peak_rss() {
    /usr/bin/time -v "$probe" "$@" 2>&1 >/dev/null </dev/null |
        sed -n 's/.*Maximum resident set size (kbytes): *//p'
}

echo "== instructions (callgrind) and peak RSS (KiB)"
for job in "standard.zub" "standard.g64" "standard.d64" "standard.zu2" \
           "standard.zub second.zub" "-h syncdense_half.zub" "-h noise_half.zub" \
           "-h periodic_below_half.zub" "-h periodic_above_half.zub" "syncdense.zub"; do
    # shellcheck disable=SC2086  # a job is a list of words
    printf '%-28s %12s instructions %8s KiB\n' "$job" "$(instructions $job)" "$(peak_rss $job)"
done

# timed NAME COMMAND...: hyperfine over the commands, median and minimum in ms.
timed() {
    name=$1
    shift
    hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/$name.json" "$@" >/dev/null 2>&1
    python3 - "$work/$name.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]
for r in results:
    print("%-44s median %6.2f ms (x%.2f)  min %6.2f ms (x%.2f)" % (
        r["command"], r["median"] * 1000, r["median"] / base["median"],
        r["min"] * 1000, r["min"] / base["min"]))
PY
}

echo "== wall time, side by side (ratios to the first command)"
for image in standard.zub standard.g64 standard.d64 standard.zu2; do
    timed "${image%.*}_${image#*.}" "md5sum $image" "$probe $image"
done
timed compare "$probe standard.zub" "$probe standard.zub second.zub"
timed zu2 "$probe standard.zub" "$probe standard.zu2"
timed hostile "$probe standard.zub" "$probe -h syncdense_half.zub" "$probe -h noise_half.zub" \
    "$probe -h periodic_below_half.zub" "$probe -h periodic_above_half.zub"
