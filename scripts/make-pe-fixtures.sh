#!/usr/bin/env bash
# Regenerates the small Windows executables under tests/fixtures/pe/ from their .rc sources,
# with Debian's mingw-w64 binutils (binutils-mingw-w64-x86-64, binutils-mingw-w64-i686).
# windres runs the host C preprocessor (cpp), so no mingw compiler is needed.
# The executables are committed, so a build never needs these tools.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/tests/fixtures/pe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A one-instruction program: the executables need code, their resources are what matters.
printf '.text\n.globl _start\n_start:\n  ret\n' > "$work/start.s"

# make <name> <x86_64|i686>
make() {
  local name="$1" arch="$2" tool="$2-w64-mingw32" entry=_start
  "$tool-as" -o "$work/$name-start.o" "$work/start.s"
  "$tool-windres" --preprocessor=cpp --codepage=65001 -i "$out/$name.rc" -o "$work/$name-res.o"
  # No time stamp, so the files come out the same on every run.
  "$tool-ld" --no-insert-timestamp -e "$entry" --subsystem windows -s \
    -o "$out/$name.exe" "$work/$name-start.o" "$work/$name-res.o"
}

make english64 x86_64
make german32 i686
make nocompany64 x86_64
make noversion64 x86_64
ls -l "$out"/*.exe
