#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the program icon's PNG sizes from its SVG (needs rsvg-convert, Debian librsvg2-bin).
# The PNGs are kept in the repository, so a build does not need this.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" quenvary.svg -o "quenvary-$size.png"
done
