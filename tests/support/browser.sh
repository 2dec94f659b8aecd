# Headless Chromium for the script tests that look at a page or a picture, sourced by
# them. Every run gets a fresh profile directory and no network, sync or updates.
#   browser_available             true when a Chromium can be run
#   browser_screenshot URL PNG W H  saves a W x H screenshot (1 CSS pixel = 1 pixel)
#   browser_dom URL [WAIT_MS]     prints the DOM after the page's scripts ran, laid out
#                                 in a 1400 x 1000 window
#   browser_test_start PURPOSE BUILD_DIR
#                                 the start of a script in tests/cli: sets build_dir to
#                                 BUILD_DIR made absolute, sources tests/cli/lib.sh, and
#                                 fails the script when no Chromium can be run (PURPOSE
#                                 says what for)
browser_program() {
    for name in chromium chromium-browser; do
        command -v "$name" > /dev/null && { command -v "$name"; return 0; }
    done
    return 1
}

browser_available() { browser_program > /dev/null; }

browser_run() {
    local profile
    profile=$(mktemp -d) || return 1
    timeout 120 "$(browser_program)" --headless --no-sandbox --disable-gpu --disable-quic \
        --no-first-run --disable-background-networking --disable-component-update \
        --disable-sync --user-data-dir="$profile" --hide-scrollbars \
        --force-device-scale-factor=1 "$@" 2> "$profile.log"
    local status=$?
    [ "$status" -eq 0 ] || cat "$profile.log" >&2
    rm -rf "$profile" "$profile.log"
    return "$status"
}

browser_screenshot() {
    browser_run --window-size="$3,$4" --screenshot="$2" "$1" > /dev/null && [ -s "$2" ]
}

browser_test_start() {
    [ -n "${2:-}" ] || { echo "usage: $(basename "$0") BUILD_DIR" >&2; exit 2; }
    build_dir=$(cd "$2" && pwd) || exit 2
    . "$(dirname "${BASH_SOURCE[0]}")/../cli/lib.sh"
    browser_available || { echo "FAIL: no chromium to $1 (scripts/install-deps)" >&2; exit 1; }
}

browser_dom() {
    browser_run --window-size=1400,1000 --virtual-time-budget="${2:-2000}" --dump-dom "$1"
}
