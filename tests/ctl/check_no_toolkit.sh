#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command-line program links no part of the window toolkit, not even Qt Core (which alone
# would take most of the resident memory it may use): neither directly (NEEDED) nor through the
# libraries it loads (ldd). The window's program is checked the other way round, so a check that
# could no longer see the toolkit fails too.
#
#   check_no_toolkit.sh <quenvaryctl> <quenvary>
set -euo pipefail
ctl=$1
window=$2
fail() { echo "check_no_toolkit: $*" >&2; exit 1; }

toolkit() { ldd "$1" | grep -E 'libQt6(Core|Gui|Widgets)\.so' || true; }

# grep reads the whole list: with -q it could stop early, and ldd's broken pipe would fail the
# pipeline under pipefail.
ldd "$ctl" | grep 'libc\.so' >/dev/null || fail "ldd gives no libraries for $ctl"
found=$(toolkit "$ctl")
[ -z "$found" ] || fail "$ctl loads the toolkit:"$'\n'"$found"
! objdump -p "$ctl" | grep -E 'NEEDED +libQt6(Core|Gui|Widgets)' || fail "$ctl names the toolkit as NEEDED"
[ -n "$(toolkit "$window")" ] || fail "the check does not see the toolkit even in $window"
echo "check_no_toolkit: $(basename "$ctl") loads no Qt library"
