#!/bin/bash
# check-deb.sh <build dir>: builds the .deb with CPack, checks its declared dependencies,
# unpacks it (dpkg -x), checks what Debian keeps beside a program (copyright, changelog, man
# page) and the AppStream metainfo with its screenshot, and starts the unpacked program on a
# virtual screen.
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
# A sound server, either of Debian 12's.
recommends=$(dpkg-deb --field "$deb" Recommends)
[ "$recommends" = "pulseaudio | pipewire-pulse" ] || fail "Recommends is '$recommends', not a sound server"

dpkg -x "$deb" "$scratch/root"
for f in usr/bin/tandeck usr/share/applications/org.example.tandeck.desktop \
         usr/share/metainfo/org.example.tandeck.metainfo.xml \
         usr/share/icons/hicolor/256x256/apps/tandeck.png usr/share/icons/hicolor/scalable/apps/tandeck.svg; do
  [ -e "$scratch/root/$f" ] || fail "the package lacks /$f"
done
root=$scratch/root
doc=$root/usr/share/doc/tandeck
version=$(dpkg-deb --field "$deb" Version)

# One licence everywhere: GPL 3 or later, in the machine-readable copyright file (DEP-5).
copyright=$doc/copyright
if [ -f "$copyright" ]; then
  for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
              'Upstream-Name: Tandeck' 'Files: *' 'Copyright: 2026 The Tandeck developers' \
              'License: GPL-3+'; do
    grep -qxF "$line" "$copyright" || fail "copyright lacks the line '$line'"
  done
  head -n1 "$copyright" | grep -q '^Format: ' || fail "copyright does not start with its Format line"
  grep -q '^Source: ' "$copyright" || fail "copyright lacks Source"
  grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || fail "copyright does not point at /usr/share/common-licenses/GPL-3"
else
  fail "the package lacks /usr/share/doc/tandeck/copyright"
fi

# The changelog, compressed as Debian does (gzip -9n: no file name, no time stamp), for the
# package's own version.
changelog=$doc/changelog.Debian.gz
release_date=
if [ -f "$changelog" ] && gzip -t "$changelog"; then
  read -r -a header < <(od -An -tu1 -N8 "$changelog")
  (( (header[3] & 8) == 0 )) || fail "changelog.Debian.gz keeps a file name (not gzip -n)"
  [ "${header[*]:4:4}" = "0 0 0 0" ] || fail "changelog.Debian.gz keeps a time stamp (not gzip -n)"
  gzip -dc "$changelog" >"$scratch/changelog"
  got=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version) || fail "dpkg-parsechangelog cannot read the changelog"
  [ "$got" = "$version" ] || fail "the changelog's version is '$got', the package's '$version'"
  [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Source)" = tandeck ] || fail "the changelog is not tandeck's"
  release_date=$(date -u -d "$(dpkg-parsechangelog -l "$scratch/changelog" -S Date)" +%F)
else
  fail "the package lacks a valid /usr/share/doc/tandeck/changelog.Debian.gz"
fi

# The man page: found where man looks for section 1, rendered without a warning, with the
# synopsis, the sections a user looks for, and every option --help lists.
man_dir=$root/usr/share/man
page=$(man --manpath="$man_dir" -w 1 tandeck 2>/dev/null) || fail "man finds no tandeck(1) in the package"
if [ -n "${page:-}" ]; then
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l warns about $page: $warnings"
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES 'EXIT STATUS' 'SEE ALSO'; do
    grep -qx "$section" <<<"$rendered" || fail "the man page has no $section section"
  done
  grep -qE '^ +tandeck - ' <<<"$rendered" || fail "the man page's NAME is not 'tandeck - ...'"
  grep -qxF '       tandeck [OPTION]... [SONG1 [SONG2]]' <<<"$rendered" || fail "the man page's synopsis"
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tandeck" --help) \
    || fail "tandeck --help did not exit 0"
  grep -qF 'tandeck [OPTION]... [SONG1 [SONG2]]' <<<"$help" || fail "tandeck --help gives another synopsis"
  for option in $(grep -oE '(^| )--?[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qE "^ +(-[a-z], )?$option(,|$| )" <<<"$rendered" || fail "the man page does not describe $option"
  done
fi

# The metainfo from the package: valid without the network, the same licence, the release
# dated as in the changelog, and the screenshot it references installed with the program.
metainfo=$root/usr/share/metainfo/org.example.tandeck.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$scratch/validate.log" 2>&1 \
  || { cat "$scratch/validate.log"; fail "appstreamcli validate: the packaged metainfo"; }
/usr/bin/python3 - "$metainfo" "$root/usr/share/tandeck/screenshots" "$version" "$release_date" <<'PY' || failed=1
import subprocess, sys, xml.etree.ElementTree as ET
metainfo, shots, version, release_date = sys.argv[1:]
component = ET.parse(metainfo).getroot()
def fail(message):
    print("FAIL:", message)
    global failed
    failed = True
failed = False
if component.findtext("project_license") != "GPL-3.0-or-later":
    fail(f"the metainfo's project_license is {component.findtext('project_license')!r}")
releases = component.findall("releases/release")
if not releases or releases[0].get("version") != version:
    fail(f"the metainfo's newest release is not {version}")
elif releases[0].get("date") != release_date:
    fail(f"release {version} is dated {releases[0].get('date')} in the metainfo, {release_date} in the changelog")
images = component.findall("screenshots/screenshot/image")
if not images:
    fail("the metainfo has no screenshot")
for image in images:
    name = image.text.strip().rsplit("/", 1)[-1]
    path = f"{shots}/{name}"
    try:
        size = subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True,
                              text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        fail(f"the screenshot {image.text.strip()} is not installed as a picture at {path}")
        continue
    if size != f"{image.get('width')}x{image.get('height')}":
        fail(f"{path} is {size}, the metainfo says {image.get('width')}x{image.get('height')}")
sys.exit(1 if failed else 0)
PY

"$here/show-window.sh" "$root/usr/bin/tandeck" || fail "the unpacked program did not start"

exit $failed
