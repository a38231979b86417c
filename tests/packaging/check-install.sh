#!/bin/bash
# check-install.sh <build dir> <source dir>: installs the build into a scratch DESTDIR with
# prefix /usr and checks what the desktop needs: the binary, a valid desktop entry, the icon
# in every hicolor size and as SVG, valid AppStream metainfo; then starts the program the
# way a menu does, from the entry's Exec line.
set -euo pipefail
build=$1 source=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
share=$usr/share

[ -x "$usr/bin/tandeck" ] || fail "no executable bin/tandeck"

entries=("$share"/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry, found: ${entries[*]}"
entry=${entries[0]}
desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
grep -qx 'Categories=AudioVideo;Audio;Player;' "$entry" || fail "categories in $entry"
grep -qx 'Icon=tandeck' "$entry" || fail "Icon= in $entry"

metainfo=("$share"/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no AppStream metainfo"
appstreamcli validate --no-net "${metainfo[@]}" || fail "appstreamcli validate: ${metainfo[*]}"
# The entry, the metainfo and the icon together, as software centres read them.
appstreamcli validate-tree --no-net "$usr" || fail "appstreamcli validate-tree"
id=$(basename "$entry")
grep -q "<launchable type=\"desktop-id\">$id</launchable>" "${metainfo[0]}" \
  || fail "the metainfo does not launch $id"

for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/tandeck.png
  if [ ! -f "$png" ]; then fail "missing $png"; continue; fi
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "$png is $got"
done
svg=$share/icons/hicolor/scalable/apps/tandeck.svg
[ -f "$svg" ] && grep -q '<svg' "$svg" || fail "missing or not SVG: $svg"

# The desktop icons are drawn apart from the window's own icon; they must stay the same picture.
for size in 16 32 48 64; do
  window_icon=$source/src/ui/resources/tandeck-$size.png
  [ -f "$window_icon" ] || continue
  rmse=$(compare -metric RMSE "$share/icons/hicolor/${size}x${size}/apps/tandeck.png" "$window_icon" null: 2>&1 \
         | sed -n 's/.*(\([0-9.e-]*\)).*/\1/p')
  awk -v e="$rmse" 'BEGIN { exit !(e != "" && e < 0.02) }' \
    || fail "the ${size}px desktop icon differs from the window icon (RMSE ${rmse:-?}); run packaging/icons/draw-icons.sh"
done

# File managers offer "Open with Tandeck" for these types, and hand the files over as %F.
grep -qx 'MimeType=audio/mpeg;audio/x-ms-wma;' "$entry" || fail "MimeType= in $entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n1)
[ "$exec_line" = 'tandeck %F' ] || fail "Exec line is '$exec_line'"

# Start it as a menu would: the Exec line, found on PATH, with no files for %F.
PATH=$usr/bin:$PATH "$here/show-window.sh" ${exec_line/ %F/} || fail "the program did not start from its Exec line"

exit $failed
