#!/usr/bin/env bash
# Runs gcrmend from the build directory given as $1 and checks exit statuses, key
# lines and written files. The disk is an all-zero D64 with an error table that gives
# track 1 sector 0 a wrong data checksum (error code 5).
set -u

build_dir=${1:?usage: gcrmend_cli.sh BUILD_DIR}
gcrmend="$build_dir/gcrmend"
# The version's one home is the project() line of CMakeLists.txt.
cmake_lists=$(cd "$(dirname "$0")/../.." && pwd)/CMakeLists.txt
. "$(dirname "$0")/lib.sh"
cd "$work" || exit 1

# 683 sectors of 256 zero bytes, then one error byte per sector: 5 for T1S0, 1 for the rest.
make_d64() {
    { head -c 174848 /dev/zero; printf '\005'; head -c 682 /dev/zero | tr '\0' '\001'; } > "$1"
}

run() {  # run INPUT_TEXT ARGS...: sets status, out, err
    local input=$1
    shift
    printf '%s' "$input" > stdin.txt
    "$gcrmend" "$@" < stdin.txt > out.txt 2> err.txt
    status=$?
    out=$(cat out.txt)
    err=$(cat err.txt)
}

contains() { [[ "$1" == *"$2"* ]]; }

prompt='T1S0 Bad Data Checksum $00 != $ff - Repair (Y/n)? '
whole_track_g64_size=333744

check_name="no arguments: usage, status 1"
run ""
check [ "$status" -eq 1 ]
check contains "$err" "usage: gcrmend [options] <infile>"

check_name="only options: usage, status 1"
run "" -v
check [ "$status" -eq 1 ]
check contains "$out" "* Verbose mode on"
check contains "$err" "supported file types for repair:"

check_name="--help, --version: status 0 on stdout; unknown long options: usage, status 1"
project_version=$(sed -n 's/^project(gcrtools VERSION \([0-9.]*\).*/\1/p' "$cmake_lists")
run "" --help
check [ "$status" -eq 0 ]
check contains "$out" "usage: gcrmend [options] <infile>"
check contains "$out" " --version: Print the program's name and version"
check [ -z "$err" ]
run "" --version
check [ "$status" -eq 0 ]
check [ "$out" = "gcrmend $project_version" ]
make_d64 long.d64
for option in --bogus --json --map=x.svg; do
    run "" "$option" long.d64
    check [ "$status" -eq 1 ]
    check contains "$err" "usage: gcrmend [options] <infile>"
    check [ ! -e long_repaired.g64 ]
done

check_name="repair accepted with Enter"
make_d64 disk.old.d64
before=$(md5sum < disk.old.d64)
run $'\n' disk.old.d64
check [ "$status" -eq 0 ]
check contains "$out" "disk.old.d64 -> disk.old_repaired.g64"
check contains "$out" "${prompt}Repaired"
check [ -f disk.old_repaired.g64 ]
check [ "$(stat -c %s disk.old_repaired.g64)" -eq "$whole_track_g64_size" ]
check [ "$(md5sum < disk.old.d64)" = "$before" ]

check_name="the repaired image has nothing left to repair"
run "" disk.old_repaired.g64
check [ "$status" -eq 0 ]
check contains "$out" "disk.old_repaired.g64 -> disk.old_repaired_repaired.g64"
check contains "$out" "Scanning for errors..."
check eval '! contains "$out" "Repair (Y/n)?"'

check_name="repair declined with n, upper-case extension"
make_d64 DISK.D64
run $'n\n' DISK.D64
check [ "$status" -eq 0 ]
check contains "$out" "${prompt}Not repaired"
run "" DISK_repaired.g64
check contains "$out" "${prompt}Repaired"

check_name="unknown type: status 2, nothing written"
cp disk.old.d64 disk.img
run "" disk.img
check [ "$status" -eq 2 ]
check contains "$out" "Unknown input file type"
check [ ! -e disk_repaired.g64 ]

check_name="missing file: status 2"
run "" absent.g64
check [ "$status" -eq 2 ]
check [ ! -e absent_repaired.g64 ]

check_name="both streams to one file: a reader's refusal follows its opening text"
head -c 1000 /dev/zero > short.d64
"$gcrmend" short.d64 < /dev/null > both.txt 2>&1
status=$?
check [ "$status" -eq 2 ]
check [ "$(tail -n 3 both.txt)" = "$(printf 'short.d64 -> short_repaired.g64\n\nReading D64 file...Bad d64 image size.')" ]

check_name="input without line ends (/dev/zero): every question answered yes, the run ends"
make_d64 endless.d64
timeout 60 "$gcrmend" endless.d64 < /dev/zero > out.txt 2> err.txt
status=$?
check [ "$status" -eq 0 ]
check contains "$(cat out.txt)" "${prompt}Repaired"
check [ -f endless_repaired.g64 ]

finish
