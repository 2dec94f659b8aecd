# Shared scaffolding of the command-line test scripts, sourced at their top:
#   work          a fresh private directory, removed when the script exits
#   check_name    the check in progress, named in its failure lines
#   pass          counts a passed check
#   fail TEXT     counts a failed check and says why on standard error
#   check CMD...  runs CMD; passes when it succeeds, fails naming it otherwise
#   finish [LABEL]  prints the tally; its status is the script's result (0 = all passed)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
passes=0
check_name=""
pass() { passes=$((passes + 1)); }
fail() { echo "FAIL: ${check_name:+$check_name: }$*" >&2; failures=$((failures + 1)); }
check() { if "$@"; then pass; else fail "$*"; fi; }
finish() {
    echo "${1:+$1: }$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}
