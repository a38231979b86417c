#!/bin/bash
# show-window.sh <command...>: starts the command on a private Xvfb screen and passes when it
# shows a Tandeck window within 10 s and is still running one second later. Stops both.
set -u
scratch=$(mktemp -d)
xvfb_pid= app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# -displayfd picks a free display itself, so parallel tests never race for a number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
# The number is complete once its newline is there.
has_display() { [ "$(wc -l <"$scratch/display")" -ge 1 ]; }
for _ in $(seq 100); do has_display && break; sleep 0.1; done
has_display || { echo "Xvfb did not start"; cat "$scratch/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$scratch/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# A runtime folder of its own: no sound server there, so the players fall back to silence.
export XDG_RUNTIME_DIR=$scratch/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$@" >"$scratch/app.log" 2>&1 &
app_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --class '^tandeck$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "no Tandeck window appeared for: $*"; cat "$scratch/app.log"; exit 1
fi
sleep 1
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "the window appeared, but the program ended within a second: $*"; cat "$scratch/app.log"; exit 1
fi
echo "window $window shown and running: $*"
