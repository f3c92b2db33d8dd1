#!/usr/bin/env bash
# Renders the program's icon (resources/linux/icons/quarnel.svg) into the PNG sizes the icon theme gets.
# The PNGs are committed; run this after changing the picture (needs rsvg-convert, package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/linux/icons"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}"
  rsvg-convert -w "$size" -h "$size" quarnel.svg -o "${size}x${size}/quarnel.png"
done
