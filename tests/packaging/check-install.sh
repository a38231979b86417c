#!/bin/bash
# check-install.sh <build dir> <source dir>: installs the build into a scratch DESTDIR with
# prefix /usr and checks what the desktop needs: the binary, a valid desktop entry, the icon
# in every hicolor size and as SVG, valid AppStream metainfo; then starts the program the
# way a menu does, from the entry's Exec line, and the way "Open with" does, with a song for
# its %F, and reads line 1 through the accessibility bus.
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

# "Open with Tandeck" from a file manager: the Exec line with %F replaced by the song's path
# (a space in its name, as songs have). Line 1 must show the song loaded, waiting for Start,
# as read through the accessibility bus the way the e2e tests read the window.
songs=$root/songs
mkdir -p "$songs"
song="$songs/first song.mp3"
gst-launch-1.0 -q audiotestsrc num-buffers=40 ! audioconvert ! lamemp3enc ! filesink location="$song" \
  || fail "could not make a song with gst-launch-1.0"
printf 'TAG%-30.30s%-30.30s%-30.30s%-4.4s%-28.28s\000\001\021' \
  'Opened from its entry' Tandeck Packaging 2026 '' >>"$song"
read -ra exec_words <<<"$exec_line"
argv=()
for word in "${exec_words[@]}"; do
  if [ "$word" = %F ]; then argv+=("$song"); else argv+=("$word"); fi
done
PATH=$usr/bin:$PATH /usr/bin/python3 - "$source/tests/e2e" "$song" "Opened from its entry" "${argv[@]}" <<'PY' \
  || fail "the song on the Exec line was not loaded on line 1"
import os, subprocess, sys, tempfile, time

e2e, song, title, *argv = sys.argv[1:]
sys.path.insert(0, e2e)
run = tempfile.mkdtemp(prefix="tandeck-open-")
os.chmod(run, 0o700)
children = []


def spawn(args, env=None, **kw):
    p = subprocess.Popen(args, env=env, **kw)
    children.append(p)
    return p


def ready_line(args, env=None):
    """Starts a server that writes one line (its display, its address) on the pipe it gets."""
    r, w = os.pipe()
    spawn([a.replace("{fd}", str(w)) for a in args], env=env, pass_fds=(w,),
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        return f.readline().strip()


def until(what, probe, timeout=20):
    deadline = time.monotonic() + timeout
    while not probe():
        if time.monotonic() > deadline:
            raise SystemExit(f"timed out waiting for {what}")
        time.sleep(0.1)


class Session:
    """What screen.Screen needs of the e2e desktop: the display, the bus, the program."""
    display = None
    bus_address = None
    program = None

    def program_alive(self):
        return self.program.poll() is None

    def program_log(self):
        with open(os.path.join(run, "program.log"), errors="replace") as f:
            return f.read()


try:
    session = Session()
    session.display = ":" + ready_line(["Xvfb", "-displayfd", "{fd}", "-screen", "0",
                                        "1024x768x24", "-nolisten", "tcp"])
    session.bus_address = ready_line(["dbus-daemon", "--session", "--nofork",
                                      f"--address=unix:dir={run}", "--print-address={fd}"])
    env = {k: v for k, v in os.environ.items()
           if k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS")}
    # No sound server in this runtime folder: the players fall back to silence.
    env.update(DISPLAY=session.display, DBUS_SESSION_BUS_ADDRESS=session.bus_address,
               XDG_RUNTIME_DIR=run, LC_ALL="C.UTF-8")
    spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"], env=env,
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    until("the accessibility bus", lambda: "boolean true" in subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
        env=env, capture_output=True, text=True).stdout)
    env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    with open(os.path.join(run, "program.log"), "w") as log:
        session.program = spawn(argv, env=env, cwd="/", stdout=log, stderr=log)

    from screen import Screen
    screen = Screen(session)
    screen.attach(session.program.pid)
    Atspi = screen.Atspi

    def selected_file():
        for row in screen.find("Line 1 files").descendants()[1:]:
            if row.role == "list item" and row.acc.get_state_set().contains(Atspi.StateType.SELECTED):
                return row.name
        return None

    name = os.path.basename(song)
    # Loaded before the window is shown; a player that gave the song up would clear Start.
    until(f"'{name}' selected on line 1", lambda: selected_file() == name, 10)
    time.sleep(1)
    problems = []
    if selected_file() != name:
        problems.append(f"line 1's selected file is {selected_file()!r}, not {name!r}")
    if screen.find("Line 1 title").text.strip() != title:
        problems.append(f"line 1's title shows {screen.find('Line 1 title').text!r}")
    if not screen.find("Line 1 Start").enabled:
        problems.append("line 1's Start is disabled: the song is not loaded")
    if screen.find("Line 1 Pause").enabled:
        problems.append("line 1's Pause is enabled: the song started by itself")
    if screen.find("Line 2 Start").enabled:
        problems.append("line 2 has a song too")
    if "tandeck:" in session.program_log():
        problems.append("the program complained: " + session.program_log())
    for p in problems:
        print("FAIL:", p)
    if not problems:
        print(f"'{name}' loaded on line 1 from the Exec line: {' '.join(argv)}")
    sys.exit(1 if problems else 0)
finally:
    for p in reversed(children):
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    subprocess.run(["rm", "-rf", run])
PY

exit $failed
