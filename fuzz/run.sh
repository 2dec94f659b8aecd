#!/bin/sh
# fuzz/run.sh BUILD_DIR SECONDS [HARNESS...]
#
# Runs libFuzzer harnesses built in BUILD_DIR (configured with -DGCR_FUZZ=ON) for
# SECONDS each, one after the other: first over the seeds (written afresh by
# BUILD_DIR/fuzz/fuzz_seeds), the committed regression inputs and the shared sample
# images and the corpus kept in fuzz/corpus/HARNESS, then on new inputs. HARNESS
# names: zub zu2 g64 d64 scp compare repair track options zip (default: all). Every run
# uses the dictionary fuzz/gcr.dict.
# Inputs that fail go to BUILD_DIR/fuzz-artifacts/HARNESS, each harness's output to
# BUILD_DIR/fuzz-HARNESS.log. The new inputs a run finds are kept in
# BUILD_DIR/fuzz-corpus/HARNESS, and a later run starts from them too. With
# FUZZ_MERGE set, they are merged afterwards into fuzz/corpus/HARNESS (only inputs
# that reach code the kept corpus does not).
# One process fuzzes each harness, so the found corpus is never read again during a run
# (-reload=0): with the largest inputs (ZU2) rereading it took a sixth of the time.
# Every input has FUZZ_TIMEOUT seconds (default 2): a slower one is a fault, kept as
# an artifact like a crash; inputs slower than FUZZ_SLOW seconds (default 1) are
# reported in the log ("Slowest unit"). An input found slow belongs in
# fuzz/regressions/HARNESS once fixed. -max_len is fitted to each format, so that no
# time goes into inputs longer than a reader looks at.
# Exit status: 0 when no harness found a crash, leak, timeout or memory blow-up;
# 1 otherwise (the end of each failing harness's log is printed); 2 on a usage error.
set -u
. "$(dirname "$0")/common.sh"

need_arguments 2 "fuzz/run.sh BUILD_DIR SECONDS [HARNESS...]" "$@"
build=$1
seconds=$2
shift 2
harnesses=${*:-zub zu2 g64 d64 scp compare repair track options zip}
seeds="$build/fuzz-seeds"

if [ -d "$corpus" ]; then
    "$build/fuzz/fuzz_seeds" "$seeds" "$corpus" || exit 2
else
    echo "fuzz: no shared sample images at $corpus; running on the generated seeds only"
    "$build/fuzz/fuzz_seeds" "$seeds" || exit 2
fi

failed=0
clean=0
for harness in $harnesses; do
    program=$(harness_program "$build" "$harness") || exit 2
    # ZUB: header and 42 whole-track captures (halftrack images are explored in
    # their first half); G64: 84 tracks of at most 7928 bytes and their tables; D64:
    # 42 tracks with error bytes. ZU2: header, ID pass and 4 stored tracks of 128 KiB
    # (fuzz/zu2_input.h). Two images for the comparison. ZIP: the layout bytes, a name
    # and a member as large as the largest D64 (the readers get whole images of every
    # kind in their own harnesses; larger members only make each run longer). The track harness: five
    # parameter bytes and one capture.
    case $harness in
        zub) max_len=344320 ;;
        g64) max_len=700000 ;;
        d64) max_len=206114 ;;
        zu2) max_len=532736 ;;
        compare) max_len=1200000 ;;
        track) max_len=8197 ;;
        zip) max_len=206200 ;;
        *) max_len=700000 ;;
    esac
    inputs=$(harness_inputs "$seeds" "$harness")
    kept="$repo/fuzz/corpus/$harness"
    found="$build/fuzz-corpus/$harness"
    mkdir -p "$found" "$build/fuzz-artifacts/$harness"
    log="$build/fuzz-$harness.log"

    # shellcheck disable=SC2086  # $inputs is a list of directories
    "$program" -max_total_time="$seconds" -max_len="$max_len" -timeout="${FUZZ_TIMEOUT:-2}" \
        -report_slow_units="${FUZZ_SLOW:-1}" -rss_limit_mb=4096 -dict="$repo/fuzz/gcr.dict" \
        -print_final_stats=1 -reload=0 -artifact_prefix="$build/fuzz-artifacts/$harness/" \
        "$found" $inputs > "$log" 2>&1
    status=$?
    if [ -n "${FUZZ_MERGE:-}" ] && [ "$status" -eq 0 ]; then
        # The kept corpus stays small: whole-image inputs are kept as their first
        # 64 KiB (the large seeds are generated again by fuzz_seeds).
        case $harness in
            track | options | zip) kept_len=$max_len ;;
            *) kept_len=65536 ;;
        esac
        mkdir -p "$kept"
        "$program" -merge=1 -use_counters=0 -max_len="$kept_len" "$kept" "$found" \
            >> "$log" 2>&1
    fi
    if [ "$status" -ne 0 ]; then
        echo "fuzz_$harness: FAULT (exit status $status), log $log:"
        grep -v '^Cannot find directory sector\.$' "$log" | tail -n 80
        failed=$((failed + 1))
    else
        echo "fuzz_$harness: no fault; $(grep -a 'DONE' "$log" | tail -n 1)"
        grep -a 'Slowest unit' "$log" | tail -n 1
        clean=$((clean + 1))
    fi
done
echo "fuzz: $clean passed, $failed failed"
[ "$failed" -eq 0 ]
