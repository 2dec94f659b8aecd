#!/bin/sh
# Peak memory of gcrprobe comparing two disks (and scanning one), measured from the
# outside with /usr/bin/time -v (Debian package time) and, where it is installed, the
# peak heap with heaptrack. The images are written by make_bench_images.
#
# usage: measure_memory.sh BUILD_DIR
#   BUILD_DIR  a build with gcrprobe and bench/make_bench_images
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 1
fi
build=$(cd "$1" && pwd)
if [ ! -x /usr/bin/time ]; then
    echo "needs /usr/bin/time (apt-get install time)" >&2
    exit 1
fi

images=$(mktemp -d)
trap 'rm -rf "$images"' EXIT
"$build/bench/make_bench_images" "$images"
cd "$images"

# peak_rss ARGS...: the largest resident set of one gcrprobe run, in KiB.
peak_rss() {
    /usr/bin/time -v "$build/gcrprobe" "$@" 2>&1 >/dev/null </dev/null |
        sed -n 's/.*Maximum resident set size (kbytes): *//p'
}

printf '%-40s %12s\n' "gcrprobe run" "peak RSS KiB"
for run in "standard.zub second.zub" "halftrack.zub standard.zub" "faults.zu2 faults.zub" \
           "faults.g64 faults.d64" "standard.zub" "-h worstcase.zub"; do
    # shellcheck disable=SC2086
    printf '%-40s %12s\n' "$run" "$(peak_rss $run)"
done

if command -v heaptrack >/dev/null 2>&1; then
    heaptrack -o "$images/heap" "$build/gcrprobe" standard.zub second.zub >/dev/null 2>&1 </dev/null
    echo
    echo "heaptrack, gcrprobe standard.zub second.zub:"
    heaptrack_print "$images"/heap.* 2>/dev/null | grep -E 'peak heap memory consumption|peak RSS'
fi
