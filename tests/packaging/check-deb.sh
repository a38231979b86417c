#!/bin/bash
# check-deb.sh <build dir>: builds the .deb with CPack, checks its declared dependencies,
# unpacks it (dpkg -x) and starts the unpacked program on a virtual screen.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$scratch"/out/tandeck_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack wrote no tandeck_*.deb"; ls "$scratch/out"; exit 1; }
deb=${debs[0]}

dpkg-deb --info "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
# Run-time plugins and the font, declared by hand, and libraries dpkg-shlibdeps found in
# the binary (with a version: proof they came from the real shared objects).
for pkg in gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly \
           gstreamer1.0-libav gstreamer1.0-pulseaudio fonts-liberation; do
  grep -Eq "(^|, )$pkg(,|$| )" <<<"$depends" || fail "Depends lacks $pkg"
done
for lib in libc6 libqt6widgets6 libqt6core6 libgstreamer1.0-0 'libstdc\+\+6'; do
  grep -Eq "(^|, )$lib \(>= [^)]+\)" <<<"$depends" || fail "Depends lacks $lib with a version (shlibdeps)"
done
[ "$(dpkg-deb --field "$deb" Package)" = tandeck ] || fail "package name"

dpkg -x "$deb" "$scratch/root"
for f in usr/bin/tandeck usr/share/applications/org.example.tandeck.desktop \
         usr/share/metainfo/org.example.tandeck.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/tandeck.png usr/share/icons/hicolor/scalable/apps/tandeck.svg; do
  [ -e "$scratch/root/$f" ] || fail "the package lacks /$f"
done
"$here/show-window.sh" "$scratch/root/usr/bin/tandeck" || fail "the unpacked program did not start"

exit $failed
