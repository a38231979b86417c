#!/bin/bash
# take-screenshot.sh <build dir>: remakes main-window.png, the metainfo's screenshot. Six
# generated songs in a folder of their own, Tandeck started there with one song for each
# line, the window taken by tests/ui/screenshot.sh and cut out of its 1024 x 768 screen.
# Needs the test packages (xvfb, imagemagick, xdotool, sox, lame, ffmpeg).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
# The folder shows in the browsers, so it has a plain name: /tmp/Music, made and removed here.
music=/tmp/Music
[ ! -e "$music" ] || { echo "$music exists; move it away first" >&2; exit 1; }
trap 'rm -rf "$scratch" "$music"' EXIT
mkdir "$music"
sox -n -r 44100 -c 2 -b 16 "$scratch/tone.wav" synth 3 sine 440 gain -12
while IFS='|' read -r artist title album year; do
  lame --quiet -b 128 --id3v1-only --tt "$title" --ta "$artist" --tl "$album" --ty "$year" \
    "$scratch/tone.wav" "$music/$artist - $title.mp3"
done <<'SONGS'
Ada Lind|Blue Hour|Harbour Lights|2003
Ada Lind|Sunrise Loop|Harbour Lights|2003
Mara Vos|Northern Lights|Polar|2005
The Quiet Decks|Night Drive|Late Trains|1999
The Quiet Decks|Two Rivers|Late Trains|1999
SONGS
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=3:sample_rate=44100" -ac 2 \
  -c:a wmav2 -b:a 64k "$music/Mara Vos - Ice Field.wma"

# screenshot.sh starts <build>/src/app/tandeck without arguments: a stand-in there hands it
# the two songs.
mkdir -p "$scratch/build/src/app"
cat >"$scratch/build/src/app/tandeck" <<STANDIN
#!/bin/sh
exec "$build/src/app/tandeck" "$music/Ada Lind - Blue Hour.mp3" "$music/The Quiet Decks - Night Drive.mp3"
STANDIN
chmod +x "$scratch/build/src/app/tandeck"
(cd "$music" && sh "$here/../../tests/ui/screenshot.sh" "$scratch/build" "$scratch/shots" >/dev/null)

# No window manager: the 761 x 504 window has no frame and sits centred on the screen.
/usr/bin/convert "$scratch/shots/main.png" -crop 761x504+131+132 +repage -strip \
  -define png:exclude-chunks=date,time "$here/main-window.png"
identify "$here/main-window.png"
