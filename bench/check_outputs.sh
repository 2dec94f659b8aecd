#!/bin/sh
# Runs gcrprobe and gcrmend over a set of images with several option sets and keeps
# everything they print and write, one file per run, so that two builds can be
# compared byte for byte: run it once per build into two directories, then
#   diff -r OUT_BEFORE OUT_AFTER
# The banner's build date and time are left out, and the scratch directory's name is
# replaced by WORK.
#
# usage: check_outputs.sh BUILD_DIR IMAGE_DIR OUT_DIR [EXTRA_IMAGE...]
#   BUILD_DIR  holds gcrprobe and gcrmend
#   IMAGE_DIR  holds the images written by make_bench_images
#   OUT_DIR    is created; one .out file per run, and the repaired G64 files
#   EXTRA_IMAGE  further images scanned alone (the bundled sample, a corpus ...)
set -eu

if [ $# -lt 3 ]; then
    echo "usage: $0 BUILD_DIR IMAGE_DIR OUT_DIR [EXTRA_IMAGE...]" >&2
    exit 1
fi
build=$(cd "$1" && pwd)
images=$(cd "$2" && pwd)
out=$3
shift 3
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The runs happen in a scratch directory, so the extra images are named by absolute
# paths; a relative name would fail to open there and the comparison would see nothing.
extra=""
for image in "$@"; do
    case $image in
        /*) ;;
        *) image="$(pwd)/$image" ;;
    esac
    extra="$extra
$image"
done
set -f
IFS='
'
# shellcheck disable=SC2086
set -- $extra
unset IFS
set +f

# A scratch directory to run in: the scan would dump tracks into a raw/ found there.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# run NAME PROGRAM ARGS...: status, standard output and standard error of one run,
# with no input.
run() {
    name=$1
    shift
    {
        set +e
        "$@" </dev/null 2>"$work/stderr"
        echo "== status $?"
        set -e
        echo "== stderr"
        cat "$work/stderr"
    } | LC_ALL=C sed -e '/^Version .* (Built /d' -e "s#$work#WORK#g" >"$out/$name.out"
}

# repair NAME IMAGE ANSWERS OPTIONS...: gcrmend on a copy of IMAGE with ANSWERS on
# standard input; keeps the report and the G64 it writes.
repair() {
    name=$1
    image=$2
    answers=$3
    shift 3
    base=$(basename "$image")
    cp "$image" "$work/$base"
    {
        set +e
        printf '%b' "$answers" | "$build/gcrmend" "$@" "$work/$base" 2>"$work/stderr"
        echo "== status $?"
        set -e
        echo "== stderr"
        cat "$work/stderr"
    } | LC_ALL=C sed -e '/^Version .* (Built /d' -e "s#$work#WORK#g" >"$out/$name.out"
    written="$work/${base%.*}_repaired.g64"
    if [ -f "$written" ]; then
        mv "$written" "$out/$name.g64"
    fi
    rm -f "$work/$base"
}

scan_options="-v -f -f0 -f2 -f3 -G3 -G12 -c -a0 -ag -aw -as -aa -an -h -S5 -E20"

for image in "$images"/*; do
    base=$(basename "$image")
    run "scan_$base" "$build/gcrprobe" "$image"
done

for image in "$images"/faults.zub "$images"/faults_half.zub "$images"/faults.g64 \
             "$images"/faults.zu2 "$images"/faults.d64; do
    base=$(basename "$image")
    for option in $scan_options; do
        run "scan_${base}_$option" "$build/gcrprobe" "$option" "$image"
    done
done
for option in -v -h -G3 -c -as -aw; do
    run "scan_halftrack.zub_$option" "$build/gcrprobe" "$option" "$images/halftrack.zub"
done

# Comparisons: the same disk captured twice, a disk against a damaged one, and one
# disk in different formats.
pairs="standard.zub:second.zub standard.zub:damaged.zub faults.zub:faults.g64
faults.zub:faults.d64 faults.g64:faults.d64 faults.zub:faults_half.zub
faults.zu2:faults.zub random40.d64:random40.g64 halftrack.zub:standard.zub
worstcase.zub:standard.zub"
for pair in $pairs; do
    first=${pair%%:*}
    second=${pair##*:}
    run "compare_${first}_$second" "$build/gcrprobe" "$images/$first" "$images/$second"
    run "compare_${first}_${second}_-v" "$build/gcrprobe" -v "$images/$first" "$images/$second"
done

repair repair_damaged_yes "$images/damaged.zub" 'y\ny\ny\ny\ny\ny\ny\ny\ny\ny\n'
repair repair_damaged_no "$images/damaged.zub" 'n\nn\nn\nn\nn\nn\nn\nn\nn\nn\n'
repair repair_faults_zub "$images/faults.zub" 'y\nn\ny\nn\ny\nn\ny\nn\n'
repair repair_faults_g64 "$images/faults.g64" 'y\ny\ny\ny\ny\ny\ny\ny\n'
repair repair_faults_zu2 "$images/faults.zu2" 'n\ny\nn\ny\nn\ny\n'
repair repair_faults_zub_-g "$images/faults.zub" 'y\ny\ny\ny\ny\ny\ny\ny\n' -g -0 -r3

for image in "$@"; do
    base=$(basename "$image")
    run "extra_$base" "$build/gcrprobe" "$image"
    run "extra_${base}_-v" "$build/gcrprobe" -v "$image"
done

# Same-disk pairs among the extra images: every pair of names that differ only in
# their extension.
for image in "$@"; do
    stem=${image%.*}
    for other in "$@"; do
        [ "$other" = "$image" ] && continue
        [ "${other%.*}" = "$stem" ] || continue
        run "extra_compare_$(basename "$image")_$(basename "$other")" \
            "$build/gcrprobe" "$image" "$other"
    done
done

ls "$out" | wc -l | sed 's/^/runs: /'
