#!/bin/sh
# Screenshots of the main window and of the about box on a virtual screen, to look at the
# layout as a person would: screenshot.sh [build directory] [output directory]
# Needs xvfb, imagemagick and xdotool (the test packages). No window manager runs, so the
# windows have no frame; the main window sits centred on a 1024 x 768 screen.
set -e
BUILD=${1:-build}
OUT=${2:-.}
DISPLAY_NUMBER=:$(( 50 + $$ % 50 ))
mkdir -p "$OUT"

Xvfb "$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp & XVFB=$!
trap 'kill $APP $XVFB 2>/dev/null' EXIT
sleep 1
DISPLAY=$DISPLAY_NUMBER "$BUILD/src/app/tandeck" & APP=$!
sleep 2
DISPLAY=$DISPLAY_NUMBER import -window root "$OUT/main.png"

# "Info" sits at 5400, 7200 twips (360, 480 pixels) in the window's client area.
WINDOW=$(DISPLAY=$DISPLAY_NUMBER xdotool search --name "Tandeck Version 1.0" | head -n 1)
DISPLAY=$DISPLAY_NUMBER xdotool mousemove --window "$WINDOW" 380 488 click 1
sleep 1
DISPLAY=$DISPLAY_NUMBER import -window root "$OUT/about.png"
echo "$OUT/main.png $OUT/about.png"
