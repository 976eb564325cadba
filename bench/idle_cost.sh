#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The running program's cost at idle. First in the tray: started minimized (`quenvary s`) with a
# notification area, its processor time over 60 s with no window shown. Then on the memory page,
# with both graphs ticking, against `htop -d 1` (a refresh every tenth of a second) in a terminal
# over the same interval, and its resident memory against a bare Qt 6 window's; then whether it
# grows: resident memory at 1 minute and at 10 minutes.
#
#   bench/idle_cost.sh [build folder, default build-bench] [minutes, default 10]
#
# The tray minute comes first and adds 70 s to the run.
#
# Runs under its own Xvfb display with openbox and trayer (a notification area, so the text icon
# shows); needs the Release program and bare_window of `make bench`. Installs htop, tmux, Xvfb,
# openbox, xdotool and trayer when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
minutes=${2:-10}
program=$build/quenvary
bare=$build/bench/bare_window
[ -x "$program" ] && [ -x "$bare" ] || { echo "idle_cost: build $program and $bare first (make bench)" >&2; exit 2; }

missing=()
for p in htop tmux xvfb openbox xdotool trayer; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
pids=()
cleanup() {
  tmux -L idlecost kill-server 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & pids+=($!)
sleep 1
# A notification area, so the free-memory text icon is shown and drawn as it is on a desktop.
DISPLAY=$display trayer >/dev/null 2>&1 & pids+=($!)
sleep 1

# Processor time of a process in clock ticks (utime + stime of /proc/<pid>/stat).
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

# In the tray: started minimized, 10 s to settle, then a minute with no window shown.
DISPLAY=$display QUENVARY_REGISTRY_DIR=$work/registry "$program" s >/dev/null 2>&1 & trayqpid=$!; pids+=($trayqpid)
sleep 10
tq0=$(ticks "$trayqpid"); tt0=$(date +%s.%N)
sleep 60
tq1=$(ticks "$trayqpid"); tt1=$(date +%s.%N)
tray_rss=$(rss_kib "$trayqpid")
kill "$trayqpid"; wait "$trayqpid" 2>/dev/null || true
awk -v q=$((tq1 - tq0)) -v hz="$hz" -v t0="$tt0" -v t1="$tt1" -v r="$tray_rss" 'BEGIN {
  s = t1 - t0
  printf "in the tray (started minimized, %.1f s): quenvary %.3f%% of one processor (%d ticks); resident %.1f MiB\n",
         s, 100 * q / hz / s, q, r / 1024
}'

DISPLAY=$display "$bare" >/dev/null 2>&1 & barepid=$!; pids+=($barepid)
DISPLAY=$display QUENVARY_REGISTRY_DIR=$work/registry "$program" >/dev/null 2>&1 & qpid=$!; pids+=($qpid)
sleep 5
# The memory page, where both graphs tick.
window=$(DISPLAY=$display xdotool search --name '^Quenvary$' | head -1)
DISPLAY=$display xdotool windowactivate "$window" >/dev/null 2>&1 || true
sleep 0.5
DISPLAY=$display xdotool key ctrl+1
tmux -L idlecost new-session -d -x 200 -y 50 "htop -d 1"
hpid=$(pgrep -n -x htop)

sleep 55 # one minute after the start
rss1=$(rss_kib "$qpid"); bare_rss=$(rss_kib "$barepid")
q0=$(ticks "$qpid"); h0=$(ticks "$hpid"); t0=$(date +%s.%N)
sleep 60
q1=$(ticks "$qpid"); h1=$(ticks "$hpid"); t1=$(date +%s.%N)
if [ "$minutes" -gt 2 ]; then sleep $(( (minutes - 2) * 60 )); fi
rssN=$(rss_kib "$qpid")

awk -v q=$((q1 - q0)) -v h=$((h1 - h0)) -v hz="$hz" -v t0="$t0" -v t1="$t1" \
    -v r1="$rss1" -v rn="$rssN" -v b="$bare_rss" -v m="$minutes" 'BEGIN {
  s = t1 - t0
  printf "interval %.1f s: quenvary %.2f%% of one processor (%d ticks), htop -d 1 %.2f%% (%d ticks), ratio %s\n",
         s, 100 * q / hz / s, q, 100 * h / hz / s, h, (h > 0 ? sprintf("%.2f", q / h) : "n/a")
  printf "resident memory: quenvary %.1f MiB at 1 min, %.1f MiB at %d min (growth %+.2f MiB); bare Qt window %.1f MiB; ratio %.2f\n",
         r1 / 1024, rn / 1024, m, (rn - r1) / 1024, b / 1024, r1 / b
}'
