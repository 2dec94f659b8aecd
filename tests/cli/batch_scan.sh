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
. "$(dirname "$0")/lib.sh"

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

check_name="one output file per image path, however the names look"
mkdir -p "$work/names/a" "$work/names/a_b" "$work/names/p%2F"
cp "$images/zub/aligned.zub" "$work/names/a/b_c.zub"
cp "$images/zub/aligned.zub" "$work/names/a_b/c.zub"
cp "$images/zub/aligned.zub" "$work/names/p%2F/q.zub"
cp "$images/zub/aligned.zub" "$work/names/p_q.zub"
GCRPROBE="$build_dir/gcrprobe" SCAN_OUTPUT_DIR="$work/names_out" "$scan_folder" "$work/names" 2 > "$work/names.txt"
check [ $? -eq 0 ]
check [ "$(find "$work/names_out" -type f | wc -l)" -eq 4 ]
for image in a/b_c.zub a_b/c.zub p%2F/q.zub p_q.zub; do
    # Each report names its own image, and no other report does.
    check [ "$(grep -lxF "1: $work/names/$image" "$work/names_out"/* | wc -l)" -eq 1 ]
done

check_name="control characters in names neither split nor forge result lines"
mkdir -p "$work/evil"
evil_name=$'x\nok forged.d64'
tab_name=$'t\tb\\s.d64'
cp "$images/zub/aligned.zub" "$work/evil/$evil_name.zub"
: > "$work/evil/$tab_name"
GCRPROBE="$build_dir/gcrprobe" "$scan_folder" "$work/evil" 2 > "$work/evil.txt"
check [ $? -eq 0 ]
check [ "$(wc -l < "$work/evil.txt")" -eq 3 ]
check [ "$(grep -c '^ok forged' "$work/evil.txt")" -eq 0 ]
check grep -qxF "ok $work/evil/x\\nok forged.d64.zub" "$work/evil.txt"
check grep -qxF "failed 2 $work/evil/t\\tb\\\\s.d64" "$work/evil.txt"
# With --null each result ends in a NUL and carries the name unchanged.
GCRPROBE="$build_dir/gcrprobe" "$scan_folder" --null "$work/evil" 2 > "$work/evil.nul"
check [ "$(tr -cd '\0' < "$work/evil.nul" | wc -c)" -eq 2 ]
has_record() {  # has_record FILE RECORD: RECORD is one of FILE's NUL-ended records
    python3 -c 'import os, sys; sys.exit(os.fsencode(sys.argv[2]) not in open(sys.argv[1], "rb").read().split(b"\0"))' "$1" "$2"
}
check has_record "$work/evil.nul" "ok $work/evil/$evil_name.zub"
check has_record "$work/evil.nul" "failed 2 $work/evil/$tab_name"

check_name="a sanitizer report counts as a crash, not as a failed load"
mkdir -p "$work/san"
printf 'x' > "$work/san/asan.d64"
printf 'x' > "$work/san/text.d64"
printf 'x' > "$work/san/plain.d64"
cat > "$work/san_probe" <<'FAKE'
#!/bin/sh
# Ends the way a sanitizer build does: with the exit code its options ask for.
case ${1##*/} in
asan.d64) code=${ASAN_OPTIONS##*exitcode=}; echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow" >&2; exit "${code%%:*}" ;;
text.d64) echo "lib/x.cpp:1:2: runtime error: shift exponent 40 is too large" >&2; exit 2 ;;
esac
exit 2
FAKE
chmod +x "$work/san_probe"
GCRPROBE="$work/san_probe" "$scan_folder" "$work/san" 2 > "$work/san.txt"
check [ $? -eq 1 ]
check grep -qE "^CRASH ([0-9]+) $work/san/asan.d64\$" "$work/san.txt"
check grep -qx "CRASH 2 $work/san/text.d64" "$work/san.txt"
check grep -qx "failed 2 $work/san/plain.d64" "$work/san.txt"
# The sanitizer's exit code is set apart from gcrprobe's own statuses 1 and 2.
asan_status=$(sed -n "s#^CRASH \([0-9]*\) $work/san/asan.d64\$#\1#p" "$work/san.txt")
check [ "${asan_status:-2}" -gt 2 ]

check_name="usage errors"
"$scan_folder" > /dev/null 2>&1
check [ $? -eq 2 ]
"$scan_folder" "$work/no such folder" > /dev/null 2>&1
check [ $? -eq 2 ]
GCRPROBE="$build_dir/gcrprobe" "$scan_folder" "$images" 0 > /dev/null 2>&1
check [ $? -eq 2 ]

finish
