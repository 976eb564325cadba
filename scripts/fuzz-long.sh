#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target (or those named) for RUNS executions each, with ASan and UBSan, starting
# from the checked-in corpus, and prints executions, time and findings per target. New inputs
# that reach new code are merged back into tests/fuzz/corpus/<name>, where `make test` replays
# them; a crash is kept there too, after it is fixed, under the name it was found with.
#
#   scripts/fuzz-long.sh [target...]        RUNS=10000000 by default; needs `make fuzz` first
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10000000}
build=${FUZZ_BUILD:-build-fuzz}
work=${FUZZ_WORK:-$(mktemp -d)}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(avi version registry proc_text sim_fixture desktop_entry)

for name in "${targets[@]}"; do
  target="$build/tests/fuzz/${name}_fuzz"
  [ -x "$target" ] || { echo "$name: $target is not built (make fuzz)" >&2; continue; }
  corpus="tests/fuzz/corpus/$name"
  scratch="$work/$name"
  mkdir -p "$scratch/corpus" "$scratch/artifacts"
  cp "$corpus"/* "$scratch/corpus/"
  start=$(date +%s)
  "$target" -runs="$runs" -max_len=65536 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" >"$scratch/log" 2>&1
  status=$?
  seconds=$(( $(date +%s) - start ))
  executions=$(awk '/stat::number_of_executed_units/ { print $2 }' "$scratch/log")
  findings=$(find "$scratch/artifacts" -type f | wc -l)
  # Keep the inputs that reach code the checked-in corpus does not.
  "$target" -merge=1 "$corpus" "$scratch/corpus" >"$scratch/merge.log" 2>&1
  echo "$name: ${executions:-?} executions in ${seconds} s, exit $status, findings $findings, corpus $(ls "$corpus" | wc -l) files (log $scratch/log)"
done
