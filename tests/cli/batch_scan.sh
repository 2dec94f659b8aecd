#!/usr/bin/env bash
# Runs scripts/scan-folder with the gcrprobe of the build directory given as $1 over
# the fuzz seed images (built from the test fixtures), a few damaged files and the
# shared sample images, and checks that every image is scanned and none crashes. A
# stand-in program that kills itself then checks that a crash is reported and fails
# the batch.
set -u

build_dir=${1:?usage: batch_scan.sh BUILD_DIR}
build_dir=$(cd "$build_dir" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
scan_folder="$repo/scripts/scan-folder"
corpus="$repo/../shared/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
passes=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
check() { if "$@"; then pass; else fail "$check_name"; fi; }
lines_starting() { grep -c "^$1 " "$2"; }

images="$work/images"
mkdir -p "$images"
"$build_dir/fuzz/fuzz_seeds" "$work/seeds" > /dev/null || { echo "FAIL: fuzz_seeds" >&2; exit 1; }
for format in zub zu2 g64 d64; do cp -r "$work/seeds/$format" "$images/"; done
if [ -d "$corpus" ]; then
    mkdir -p "$images/corpus"
    cp "$corpus"/*.[dDgG]64 "$images/corpus/"
fi
# Damaged files: empty, a wrong signature, a D64 of a wrong size.
: > "$images/empty.zub"
printf 'GCR-1571' > "$images/magic.G64"
head -c 1000 /dev/zero > "$images/short.d64"
image_count=$(find "$images" -type f | wc -l)

check_name="a batch of fixture and sample images: every one scanned, none crashed"
GCRPROBE="$build_dir/gcrprobe" SCAN_OUTPUT_DIR="$work/out" "$scan_folder" "$images" 2 > "$work/batch.txt"
status=$?
check [ "$status" -eq 0 ]
check [ "$(lines_starting ok "$work/batch.txt")" -ge 1 ]
check [ "$(lines_starting CRASH "$work/batch.txt")" -eq 0 ]
check [ "$(lines_starting HUNG "$work/batch.txt")" -eq 0 ]
scanned=$(( $(lines_starting ok "$work/batch.txt") + $(lines_starting failed "$work/batch.txt") ))
check [ "$scanned" -eq "$image_count" ]
check [ "$(find "$work/out" -type f | wc -l)" -eq "$image_count" ]
check grep -qx "ok $images/zub/aligned.zub" "$work/batch.txt"
check grep -qx "failed 2 $images/empty.zub" "$work/batch.txt"
check grep -qx "failed 2 $images/magic.G64" "$work/batch.txt"
check grep -q "Bad d64 image size." "$work/out/short.d64.txt"
check grep -q "^Full CRC:" "$work/out/zub_aligned.zub.txt"
check grep -qx "scan-folder: $image_count images, .* 0 crashed, 0 hung" "$work/batch.txt"

check_name="a crashing scan is reported and fails the batch"
mkdir -p "$work/crash"
printf 'x' > "$work/crash/bad.d64"
printf 'x' > "$work/crash/good.d64"
cat > "$work/fake_probe" <<'FAKE'
#!/bin/sh
case ${1##*/} in bad.d64) kill -SEGV $$ ;; esac
exit 0
FAKE
chmod +x "$work/fake_probe"
GCRPROBE="$work/fake_probe" "$scan_folder" "$work/crash" 2 > "$work/crash.txt"
status=$?
check [ "$status" -eq 1 ]
check grep -qx "CRASH 139 $work/crash/bad.d64" "$work/crash.txt"
check grep -qx "ok $work/crash/good.d64" "$work/crash.txt"

check_name="usage errors"
"$scan_folder" > /dev/null 2>&1
check [ $? -eq 2 ]
"$scan_folder" "$work/no such folder" > /dev/null 2>&1
check [ $? -eq 2 ]
GCRPROBE="$build_dir/gcrprobe" "$scan_folder" "$images" 0 > /dev/null 2>&1
check [ $? -eq 2 ]

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
