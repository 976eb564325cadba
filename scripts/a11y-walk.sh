#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real window on this machine through AT-SPI, as a screen reader would: sorts, then
# terminates one of three sleeping copies of /bin/sleep, and compares the list with quenvaryctl.
# A manual check, not part of `make test`; it ends the programs it starts and nothing else.
#
#   xvfb-run -a dbus-run-session -- scripts/a11y-walk.sh [build-dir]
# Needs python3-pyatspi, at-spi2-core, xdotool and imagemagick (for the screenshots).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-test}" && pwd)
export WALK_DIR=${WALK_DIR:-$(mktemp -d)} QUENVARYCTL=$build/quenvaryctl
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 ASAN_OPTIONS=detect_leaks=0
/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
sleep 1

# One window per case: MODE, SELECT
run_case() {
    local mode=$1 select=$2 rc app w
    export QUENVARY_REGISTRY_DIR=$(mktemp -d)
    for w in walkA walkB walkC; do
        cp /bin/sleep "$WALK_DIR/$w"
        "$WALK_DIR/$w" 900 &
        echo $! >"$WALK_DIR/$w.pid"
    done
    "$build/quenvary" >"$WALK_DIR/app.log" 2>&1 &
    app=$!
    sleep 6
    echo "=== $mode ${select:+(SELECT=$select)}"
    SELECT=$select /usr/bin/python3 "$here/a11y-walk.py" "$mode" walkA,walkB,walkC walkB
    rc=$?
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    for w in walkA walkB walkC; do kill "$(cat "$WALK_DIR/$w.pid")" 2>/dev/null; done
    return $rc
}

failed=0
run_case compare "" || failed=1
run_case "Memory usage Kb+Process Name" "" || failed=1
run_case "Memory usage Kb" "" || failed=1
run_case "ID+ID" click || failed=1
run_case "Memory usage Kb" before-sort || failed=1
run_case "ID+ID" before-sort || failed=1
kill "$bus" 2>/dev/null
echo "screenshots and logs in $WALK_DIR"
[ $failed = 0 ] && echo "walk: all cases passed" || echo "walk: some cases FAILED"
exit $failed
