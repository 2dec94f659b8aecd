#!/bin/sh
# fuzz/coverage.sh COVERAGE_BUILD_DIR SEED_DIR [EXTRA_DIR...]
#
# Line and branch coverage of lib/ reached by replaying the fuzz inputs. The build
# directory holds the plain replay harnesses built by clang with source-based
# coverage:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build-cov -DGCR_BUILD_TESTS=OFF \
#     -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
#     -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate
# Each harness replays SEED_DIR/HARNESS (the output of fuzz_seeds), the kept corpus
# fuzz/corpus/HARNESS, the regression inputs, the shared sample images for the readers,
# and EXTRA_DIR/HARNESS for each EXTRA_DIR given (the corpus a long run found).
# Prints llvm-cov's summary of the lib/ files and their total; with COVERAGE_PROFILE
# set, the merged profile is kept there (for llvm-cov-14 show).
set -u
. "$(dirname "$0")/common.sh"
need_arguments 2 "fuzz/coverage.sh COVERAGE_BUILD_DIR SEED_DIR [EXTRA_DIR...]" "$@"
build=$1
seeds=$2
shift 2
profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
objects=""
for harness in zub zu2 g64 d64 scp compare repair track options zip; do
    program=$(harness_program "$build" "$harness") || exit 2
    inputs=$(harness_inputs "$seeds" "$harness")
    for extra in "$@"; do [ -d "$extra/$harness" ] && inputs="$inputs $extra/$harness"; done
    # shellcheck disable=SC2086  # $inputs is a list of directories
    LLVM_PROFILE_FILE="$profiles/$harness.profraw" "$program" $inputs > /dev/null 2>&1 < /dev/null ||
        echo "coverage: replay of $harness failed" >&2
    if [ -z "$objects" ]; then objects=$program; else objects="$objects -object $program"; fi
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata" || exit 2
[ -n "${COVERAGE_PROFILE:-}" ] && cp "$profiles/all.profdata" "$COVERAGE_PROFILE"
# shellcheck disable=SC2086
llvm-cov-14 report -instr-profile="$profiles/all.profdata" $objects |
    awk '$1 ~ /(^|\/)lib\// { print; lines += $8; missed += $9; branches += $11; bmissed += $12 }
         END { printf "lib/ total: lines %d, missed %d, %.2f%%; branches %d, missed %d, %.2f%%\n",
                      lines, missed, 100 * (lines - missed) / lines,
                      branches, bmissed, 100 * (branches - bmissed) / branches }'
