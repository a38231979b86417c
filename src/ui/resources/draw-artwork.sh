#!/bin/sh
# Redraws the program icon and the link pointer (ImageMagick). The PNGs are committed;
# run this only to change them.
set -e
IM=/usr/bin/convert

# Two decks above a crossfader, green on black like the window's displays. Drawn large and
# scaled down so the small sizes stay smooth. `draw-artwork.sh --master FILE` draws only this
# 256-pixel master, for the desktop icons (packaging/icons/draw-icons.sh).
draw_master() {
  $IM -size 256x256 xc:none \
    -fill '#000000' -stroke '#00c000' -strokewidth 8 -draw "roundrectangle 6,6 249,249 36,36" \
    -stroke '#00ff00' -strokewidth 6 -fill '#202020' -draw "circle 74,104 74,48" -draw "circle 182,104 182,48" \
    -stroke none -fill '#00ff00' -draw "circle 74,104 74,86" -draw "circle 182,104 182,86" \
    -fill '#000000' -draw "circle 74,104 74,98" -draw "circle 182,104 182,98" \
    -stroke '#00ff00' -strokewidth 8 -draw "line 44,200 212,200" \
    -stroke none -fill '#0000ff' -draw "roundrectangle 112,176 144,224 6,6" \
    "$1"
}
if [ "${1:-}" = "--master" ]; then
  draw_master "$2"
  exit 0
fi
cd "$(dirname "$0")"
draw_master /tmp/tandeck-icon-256.png
for s in 16 32 48 64; do
  $IM /tmp/tandeck-icon-256.png -filter Lanczos -resize ${s}x${s} -strip tandeck-$s.png
done
rm -f /tmp/tandeck-icon-256.png

# A pointing hand, drawn pixel by pixel (no antialiasing) as pointers are; its hot spot is
# the fingertip at (7, 0).
$IM -size 32x32 xc:none +antialias -fill white -stroke black -strokewidth 1 \
  -draw "polygon 5,1 6,0 8,0 9,1 9,7 10,6 12,6 13,7 13,8 14,7 16,7 17,8 17,9 18,8 19,8 20,9 20,16 18,20 18,23 8,23 8,20 2,14 1,12 2,11 4,11 5,12" \
  -draw "line 13,8 13,12" -draw "line 17,9 17,12" -strip link-pointer.png
