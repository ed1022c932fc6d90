#!/usr/bin/env bash
# Draws the PNG sizes of the icon from its SVG into hicolor/SIZExSIZE/apps/. The PNGs are
# committed, so a build needs no SVG renderer; run this after changing the SVG (rsvg-convert comes
# with librsvg2-bin, which scripts/install-deps.sh installs). The sizes are NARU_ICON_SIZES in
# CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" naru-configurator.svg -o "hicolor/${size}x${size}/apps/naru-configurator.png"
done
