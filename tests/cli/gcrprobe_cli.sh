#!/usr/bin/env bash
# Runs gcrprobe from the build directory given as $1 and checks exit statuses, the
# banner, the usage text and the lines that matter. Test images are D64 files of
# zero bytes; their checksums are computed here with md5sum and gzip's CRC-32.
set -u

build_dir=${1:?usage: gcrprobe_cli.sh BUILD_DIR}
gcrprobe="$build_dir/gcrprobe"
[ -x "$gcrprobe" ] || { echo "FAIL: $gcrprobe is missing" >&2; exit 1; }
# The version's one home is the project() line of CMakeLists.txt.
cmake_lists=$(cd "$(dirname "$0")/../.." && pwd)/CMakeLists.txt
project_version=$(sed -n 's/^project(gcrtools VERSION \([0-9.]*\).*/\1/p' "$cmake_lists")
. "$(dirname "$0")/lib.sh"
cd "$work" || exit 1

run() {  # run ARGS...: sets status, out, err (outputs kept whole, trailing newlines too)
    "$gcrprobe" "$@" < /dev/null > "$work/out.txt" 2> "$work/err.txt"
    status=$?
    out=$(cat "$work/out.txt"; printf x)
    out=${out%x}
    err=$(cat "$work/err.txt"; printf x)
    err=${err%x}
}

contains() { [[ "$1" == *"$2"* ]]; }
lacks() { [[ "$1" != *"$2"* ]]; }
has_line() { grep -qxF -- "$2" <<< "$1"; }
equals() { [ "$1" = "$2" ]; }

# The usage text, kept in a file (the trailing x keeps its last line end).
usage_text=$(cat "$(dirname "$0")/../expected/gcrprobe_usage.txt"; printf x)
usage_text=${usage_text%x}

# The banner: a blank line, the title, the version with the build's date and time, a
# blank line. Prints what follows it, or fails.
version_pattern='^Version '"${project_version//./\\.}"' \(Built [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\)$'
banner_ok() {
    local line1 line2 line3 line4
    { IFS= read -r line1; IFS= read -r line2; IFS= read -r line3; IFS= read -r line4; } <<< "$1"
    [ -z "$line1" ] && [ "$line2" = "gcrprobe - Commodore disk image scanner / comparator" ] &&
        [[ "$line3" =~ $version_pattern ]] && [ -z "$line4" ]
}
after_banner() { printf '%s' "$1" | tail -n +5; }

make_zero_d64() { head -c 174848 /dev/zero > "$1"; }
md5_of_zeros() { head -c "$1" /dev/zero | md5sum | cut -d' ' -f1; }
# gzip's trailer ends with the CRC-32 of the data, least significant byte first.
crc_of_zeros() {
    local hex
    hex=$(head -c "$1" /dev/zero | gzip -c | tail -c 8 | od -An -tx4 -N4 | tr -d ' ')
    printf '0x%X' "0x$hex"
}

check_name="no arguments: banner, usage on stderr, status 1"
run
check equals "$status" 1
check banner_ok "$out"
check equals "$(after_banner "$out")" ""
check equals "$err" "$usage_text"

check_name="only -v: banner, confirmation, usage, status 1"
run -v
check equals "$status" 1
check banner_ok "$out"
check equals "$(after_banner "$out")" "* Verbose mode on"
check equals "$err" "$usage_text"

check_name="unknown option: usage, status 1, nothing loaded"
make_zero_d64 a.d64
run -x a.d64
check equals "$status" 1
check banner_ok "$out"
check equals "$(after_banner "$out")" ""
check equals "$err" "$usage_text"

check_name="missing option argument: usage, status 1"
run -S a.d64
check equals "$status" 1
check equals "$err" "$usage_text"

check_name="--help: usage text and the long options on stdout, status 0, nothing else"
run --help
check equals "$status" 0
check equals "$err" ""
check equals "${out:0:${#usage_text}}" "$usage_text"
check has_line "$out" " --json: Print the report as one JSON document"
check has_line "$out" " --version: Print the program's name and version"
check lacks "$out" "Commodore disk image scanner"

check_name="--version: name and version, status 0, even after other options"
for args in "--version" "-v --version" "--version --bogus"; do
    run $args
    check equals "$status" 0
    check equals "$out" "gcrprobe $project_version"$'\n'
    check equals "$err" ""
done

check_name="unknown or malformed long options: usage on stderr, status 1"
for args in "--bogus a.d64" "--json=1 a.d64" "--map" "--map= a.d64" "-- a.d64" "--help=x"; do
    run $args
    check equals "$status" 1
    check equals "$err" "$usage_text"
done

check_name="unknown extension: status 2"
run x.abc
check equals "$status" 2
check banner_ok "$out"
check has_line "$out" "Unknown image type = x.abc!"
check lacks "$out" "1: x.abc"
check equals "$err" ""

check_name="missing file: status 2, no report"
for name in missing.d64 missing.g64 missing.zub missing.zu2; do
    run "$name"
    check equals "$status" 2
    check lacks "$out" "1: $name"
    check lacks "$out" "CRC"
done

check_name="both streams to one file: a reader's refusal follows its opening text"
head -c 1000 /dev/zero > short.d64
"$gcrprobe" short.d64 < /dev/null > "$work/both.txt" 2>&1
status=$?
both=$(cat "$work/both.txt")
check equals "$status" 2
check banner_ok "$both"
check equals "$(after_banner "$both")" "$(printf '\n\nReading D64 file...Bad d64 image size.')"

check_name="-w: waits for keys, confirmed"
run -w x.abc
check equals "$status" 2
check has_line "$out" "* Wait for a keypress upon errors or compare differences"

check_name="scan of a D64: name line, four checksums, no match lines, status 0"
run a.d64
check equals "$status" 0
check has_line "$out" "1: a.d64"
check has_line "$out" "$(printf 'BAM/DIR CRC:\t%s' "$(crc_of_zeros 512)")"
check has_line "$out" "$(printf 'Full CRC:\t%s (683 blocks)' "$(crc_of_zeros 174848)")"
check has_line "$out" "$(printf 'BAM/DIR MD5:\t0x%s' "$(md5_of_zeros 512)")"
check has_line "$out" "$(printf 'Full MD5:\t0x%s (683 blocks)' "$(md5_of_zeros 174848)")"
check lacks "$out" "MATCH"
check lacks "$out" "no match"

check_name="three names: the first two are compared, the third is ignored"
make_zero_d64 b.d64
run a.d64 b.d64 c.d64
check equals "$status" 0
check has_line "$out" "1: a.d64"
check has_line "$out" "2: b.d64"
check lacks "$out" "c.d64"
check equals "$(grep -cxF '*MATCH*' <<< "$out")" 4

check_name="compare with a second image that cannot be loaded: status 2"
run a.d64 missing.d64
check equals "$status" 2
check lacks "$out" "2: missing.d64"

if command -v zip > /dev/null && command -v unzip > /dev/null; then
    check_name="ZIP name with a blank and a semicolon: loaded, nothing else run"
    mkdir zipcase
    image='my disk;touch injected.d64'
    make_zero_d64 "zipcase/$image"
    (cd zipcase && zip -q "$image.zip" "$image" && rm "$image")
    (cd zipcase && "$gcrprobe" "$image.zip" < /dev/null > "$work/out.txt" 2> "$work/err.txt")
    status=$?
    out=$(cat "$work/out.txt")
    check equals "$status" 0
    check has_line "$out" "Unzipping image..."
    check has_line "$out" "Temporary file deleted ($image)"
    check has_line "$out" "1: $image"
    check equals "$(ls -A zipcase)" "$image.zip"
    check [ ! -e injected ]
else
    echo "zip or unzip missing: ZIP check skipped"
fi

finish "gcrprobe cli"
