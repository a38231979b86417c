#!/bin/sh
# Redraws the desktop icons in the hicolor sizes (ImageMagick). The PNGs are committed, so
# building needs no image tools; run this only when the program icon changes.
#
# The drawing is the window icon's (src/ui/resources/draw-artwork.sh) on the same 256-pixel
# grid, and tandeck.svg beside this script is that drawing as a vector; the packaging tests
# compare the 64-pixel result with the window icon so the two cannot drift apart unnoticed.
set -e
cd "$(dirname "$0")"
IM=/usr/bin/convert
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

"$(pwd)/../../src/ui/resources/draw-artwork.sh" --master "$master"
$IM "$master" -strip tandeck-256.png
for s in 16 22 24 32 48 64 128; do
  $IM "$master" -filter Lanczos -resize ${s}x${s} -strip tandeck-$s.png
done
