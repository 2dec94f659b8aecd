#!/usr/bin/env bash
# The manual pages: both lint clean (mandoc -T lint and groff -ww), each names every
# option its program's --help lists and every exit status, and cmake --install puts
# them beside the programs.
set -u

build_dir=${1:?usage: manual_pages.sh BUILD_DIR}
build_dir=$(cd "$build_dir" && pwd)
. "$(dirname "$0")/lib.sh"

command -v mandoc > /dev/null || { echo "FAIL: mandoc is missing (scripts/install-deps)" >&2; exit 1; }
for program in gcrprobe gcrmend; do
    page="$build_dir/man/$program.1"
    check_name="$program.1 lints clean"
    check [ -s "$page" ]
    check mandoc -T lint -W warning "$page"
    check [ -z "$(groff -ww -man -z "$page" 2>&1)" ]

    check_name="$program.1 names every option of $program --help and every exit status"
    # The page as a reader sees it: hyphens and fonts rendered away.
    rendered=$(mandoc -T utf8 "$page" | sed 's/.\x08//g; s/‐/-/g')
    "$build_dir/$program" --help > "$work/help.txt"
    check [ $? -eq 0 ]
    options=$(grep -oE '^ -[-a-zA-Z0-9]+' "$work/help.txt" | sed 's/^ //')
    check [ -n "$options" ]
    for option in $options; do
        grep -qF -- "$option" <<< "$rendered" || fail "$option is not in $program.1"
    done
    for status in 0 1 2; do
        grep -qE "^ +$status +[A-Z]" <<< "$rendered" || fail "exit status $status is not in $program.1"
    done
done

check_name="cmake --install puts programs and manual pages in place"
cmake --install "$build_dir" --prefix "$work/prefix" > /dev/null
check [ $? -eq 0 ]
for program in gcrprobe gcrmend; do
    check [ -x "$work/prefix/bin/$program" ]
    check cmp -s "$build_dir/man/$program.1" "$work/prefix/share/man/man1/$program.1"
done

finish
