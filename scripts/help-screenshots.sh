#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the help's pictures of the four pages from the real program on the simulated Windows XP
# machine, so they show the same machine on every run:
#
#   scripts/help-screenshots.sh [build folder, default build]
#
# Runs under its own Xvfb display with openbox (from scripts/setup.sh) and writes
# data/help/page-{process,memory,options,tuning}.png. Re-run it whenever the window changes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$build/quenvary
[ -x "$program" ] || { echo "help-screenshots: build $program first (make build)" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: Xvfb refuses one that has a lock file.
number=90
while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
export DISPLAY=:$number
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
sleep 1

QUENVARY_PLATFORM=sim QUENVARY_SIM_FIXTURE=data/fixtures/winxp.json QUENVARY_REGISTRY_DIR="$work/registry" \
  "$program" >/dev/null 2>&1 & pids+=($!)
window=
for _ in $(seq 50); do
  window=$(xdotool search --onlyvisible --name '^Quenvary$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "help-screenshots: the window did not open" >&2; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 2

mkdir -p data/help
for page in 3:process 1:memory 2:options 4:tuning; do
  xdotool key "ctrl+${page%%:*}"
  # The graphs draw a few samples before the picture is taken.
  sleep 2
  import -window "$window" "$work/shot.png"
  # No time stamps in the file, so an unchanged page gives an unchanged picture.
  convert "$work/shot.png" -strip -define png:exclude-chunks=date,time "data/help/page-${page#*:}.png"
  echo "data/help/page-${page#*:}.png"
done
