# Shared by fuzz/run.sh and fuzz/coverage.sh, sourced at their top:
#   repo                          the repository's top directory
#   corpus                        the shared sample images next to it
#   need_arguments COUNT USAGE ARG...
#                                 exits with status 2 and the usage line when fewer
#                                 than COUNT arguments follow
#   harness_program BUILD HARNESS prints the harness's path in BUILD; exits with
#                                 status 2 when it is not built
#   harness_inputs SEEDS HARNESS  prints the directories a harness starts from: its
#                                 generated seeds, the regression inputs, the kept
#                                 corpus (those that exist), and for the image readers
#                                 the shared sample images

repo=$(cd "$(dirname "$0")/.." && pwd)
corpus="$repo/../shared/corpus"

need_arguments() {
    local count=$1 usage=$2
    shift 2
    [ $# -ge "$count" ] && return 0
    echo "usage: $usage" >&2
    exit 2
}

harness_program() {
    local program="$1/fuzz/fuzz_$2"
    [ -x "$program" ] || { echo "fuzz: no harness $program" >&2; exit 2; }
    echo "$program"
}

harness_inputs() {
    local dirs="" dir
    for dir in "$1/$2" "$repo/fuzz/regressions/$2" "$repo/fuzz/corpus/$2"; do
        [ -d "$dir" ] && dirs="$dirs $dir"
    done
    # The repair, comparison, track, options and zip harnesses read a prefix before
    # the images; their seeds wrap the samples.
    case $2 in zub | zu2 | g64 | d64 | scp) [ -d "$corpus" ] && dirs="$dirs $corpus" ;; esac
    echo "${dirs# }"
}
