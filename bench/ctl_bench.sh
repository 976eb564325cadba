#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quenvaryctl as a user runs it, whole processes timed by hyperfine in one run beside their
# yardsticks:
#   1. `quenvaryctl ps --tsv` against `ps -e -o pid,rss,nlwp,comm,args`, with 1000 extra
#      sleeping processes (at most 1.0 x, goal 0.7 x);
#   2. `quenvaryctl describe` of 100 PE files against pefile reading the same version strings in
#      `python3 -c` (goal: at most 0.2 x); the package index comes from its cache file, written by
#      the warm-up runs; the same describe with the cache removed before each run is timed apart;
#   3. the peak resident memory of `quenvaryctl ps` (`/usr/bin/time -v`; goal: under 8 MB);
#   4. `quenvaryctl ps --memory --tsv` against `smem -c "pid pss uss swap"` with the same children
#      (limit 0.2 x), where smem is installed.
#
#   bench/ctl_bench.sh <build folder> [runs]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
ctl=$build/quenvaryctl
[ -x "$ctl" ] || { echo "ctl_bench: no $ctl; build the quenvaryctl target first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "ctl_bench: hyperfine is not installed" >&2; exit 1; }
/usr/bin/python3 -c 'import pefile' 2>/dev/null || { echo "ctl_bench: python3-pefile is not installed (scripts/setup.sh)" >&2; exit 1; }

scratch=$(mktemp -d)
children=()
cleanup() {
  [ ${#children[@]} -eq 0 ] || kill "${children[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# The store and cache folder of a fresh user, so no settings or cache of this machine's user are
# read or written.
export QUENVARY_REGISTRY_DIR=$scratch/registry
export XDG_CACHE_HOME=$scratch/cache

ratio() { # the mean of the first command over the second's, from hyperfine's JSON
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print("%.3f" % (r[0]["mean"]/r[1]["mean"]))' "$1"
}
means() {
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print(" / ".join("%.1f ms" % (x["mean"]*1000) for x in r))' "$1"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. ps with 1000 sleeping children.
for _ in $(seq 1000); do
  sleep 3600 &
  children+=($!)
done
echo "processes in /proc: $(ls -d /proc/[0-9]* | wc -l)"
echo "rows: quenvaryctl $("$ctl" ps --tsv | tail -n +2 | wc -l), ps $(ps -e -o pid,rss,nlwp,comm,args | tail -n +2 | wc -l)"
hyperfine --warmup 3 --runs "$runs" --export-json "$scratch/ps.json" \
  -n "quenvaryctl ps --tsv" "$ctl ps --tsv" \
  -n "ps -e -o pid,rss,nlwp,comm,args" "ps -e -o pid,rss,nlwp,comm,args"
echo "ps: $(means "$scratch/ps.json"); ratio quenvaryctl / ps = $(ratio "$scratch/ps.json") (at most 1.0, goal 0.7)"

# 4. Proportional and unique memory of every process, against smem reading the same.
if command -v smem >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" --export-json "$scratch/memory.json" \
    -n "quenvaryctl ps --memory --tsv" "$ctl ps --memory --tsv" \
    -n "smem -c \"pid pss uss swap\"" "smem -c 'pid pss uss swap'"
  echo "ps --memory: $(means "$scratch/memory.json"); ratio quenvaryctl / smem = $(ratio "$scratch/memory.json") (limit 0.2)"
else
  echo "ps --memory: smem is not installed, not measured"
fi

# 3. Peak resident memory of the same listing.
/usr/bin/time -v "$ctl" ps >/dev/null 2>"$scratch/time.txt"
peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time.txt")
echo "peak resident memory of quenvaryctl ps: $peak kB (goal under 8192 kB)"
kill "${children[@]}" 2>/dev/null || true
wait 2>/dev/null || true
children=()

# 2. describe of 100 PE files: the project's fixtures, copied round-robin.
mkdir "$scratch/pe"
fixtures=("$here"/../tests/fixtures/pe/*.exe)
for i in $(seq -w 1 100); do
  cp "${fixtures[$((10#$i % ${#fixtures[@]}))]}" "$scratch/pe/file$i.exe"
done
cat >"$scratch/pefile.py" <<'PY'
import sys, pefile
for path in sys.argv[1:]:
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update(table.entries)
    print(path, strings.get(b"FileVersion", b"").decode("utf-8", "replace"))
PY
hyperfine --warmup 2 --runs "$runs" --export-json "$scratch/describe.json" \
  -n "quenvaryctl describe (100 PE files)" "$ctl describe $scratch/pe/*.exe" \
  -n "python3 -c pefile (100 PE files)" "/usr/bin/python3 -c \"\$(cat $scratch/pefile.py)\" $scratch/pe/*.exe"
echo "describe: $(means "$scratch/describe.json"); ratio quenvaryctl / pefile = $(ratio "$scratch/describe.json") (goal 0.2)"
hyperfine --warmup 1 --runs "$runs" --export-json "$scratch/describe-cold.json" --prepare "rm -rf $scratch/cache" \
  -n "quenvaryctl describe (100 PE files), no package cache" "$ctl describe $scratch/pe/*.exe"
echo "describe without the package cache: $(means "$scratch/describe-cold.json")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
