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

$IM -size 256x256 xc:none \
  -fill '#000000' -stroke '#00c000' -strokewidth 8 -draw "roundrectangle 6,6 249,249 36,36" \
  -stroke '#00ff00' -strokewidth 6 -fill '#202020' -draw "circle 74,104 74,48" -draw "circle 182,104 182,48" \
  -stroke none -fill '#00ff00' -draw "circle 74,104 74,86" -draw "circle 182,104 182,86" \
  -fill '#000000' -draw "circle 74,104 74,98" -draw "circle 182,104 182,98" \
  -stroke '#00ff00' -strokewidth 8 -draw "line 44,200 212,200" \
  -stroke none -fill '#0000ff' -draw "roundrectangle 112,176 144,224 6,6" \
  "$master"
$IM "$master" -strip tandeck-256.png
for s in 16 22 24 32 48 64 128; do
  $IM "$master" -filter Lanczos -resize ${s}x${s} -strip tandeck-$s.png
done
