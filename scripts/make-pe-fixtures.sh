#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
  "$tool-windres" --preprocessor=cpp --codepage=65001 -I "$out" -i "$out/$name.rc" -o "$work/$name-res.o"
  # No time stamp, so the files come out the same on every run.
  "$tool-ld" --no-insert-timestamp -e "$entry" --subsystem windows -s \
    -o "$out/$name.exe" "$work/$name-start.o" "$work/$name-res.o"
}

# The icon of iconic64: an .ico of two images written byte by byte (perl is part of every
# Debian system), see iconic64.rc for what they show.
perl -e '
  sub dib { my ($w, $h, $bpp, $colours, $xor, $and) = @_;
    pack("VVVvvVVVVVV", 40, $w, 2 * $h, 1, $bpp, 0, length($xor), 0, 0, $colours, 0) . $colours_data{$bpp} . $xor . $and }
  # 32x32, 32 bits: rows bottom-up, pixels B G R A.
  my $xor32 = "";
  for my $r (0 .. 31) { my $y = 31 - $r;
    for my $x (0 .. 31) {
      my ($b, $g, $rd, $a) = $y < 16 ? (0, 0, 255, 255) : (255, 0, 0, 255);
      $a = 0 if $x == 0 && $y == 0;
      $xor32 .= pack("CCCC", $b, $g, $rd, $a) } }
  my $and32 = "\0" x (32 * 4);
  # 16x16, 4 bits: palette index 1 (green) everywhere; the mask hides column 15.
  $colours_data{4} = pack("CCCC", 0, 0, 0, 0) . pack("CCCC", 0, 128, 0, 0) . ("\0" x (14 * 4));
  my $xor16 = ("\x11" x 8) x 16;
  my $and16 = pack("CCCC", 0, 1, 0, 0) x 16;
  my $i32 = dib(32, 32, 32, 0, $xor32, $and32);
  my $i16 = dib(16, 16, 4, 16, $xor16, $and16);
  print pack("vvv", 0, 1, 2);
  print pack("CCCCvvVV", 32, 32, 0, 0, 1, 32, length($i32), 6 + 32);
  print pack("CCCCvvVV", 16, 16, 16, 0, 1, 4, length($i16), 6 + 32 + length($i32));
  print $i32, $i16;
' > "$out/iconic64.ico"

make english64 x86_64
make german32 i686
make nocompany64 x86_64
make noversion64 x86_64
make iconic64 x86_64
ls -l "$out"/*.exe
