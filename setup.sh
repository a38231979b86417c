#!/usr/bin/env bash
# The two set-up commands:
#   ./setup.sh run    install what is missing, build optimised, start Tandeck
#   ./setup.sh test   install what is missing, build, run every test through CTest
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

mode=${1:-}
case "$mode" in
  run) groups="run" ;;
  test) groups="run test" ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

# The time of each phase, printed at the end whatever the verdict (a failed phase last), so
# that a run near CI's limit shows where its time went.
phases=()
current=""
phase_began=$SECONDS
phase() { # phase <name>: the phase under way ends, <name> begins
  [ -n "$current" ] && phases+=("$(printf '%-16s %5d s' "$current" $((SECONDS - phase_began)))")
  current=$1
  phase_began=$SECONDS
}
print_phases() {
  local status=$?
  phase ""
  echo "Phase times:"
  printf '  %s\n' "${phases[@]}"
  printf '  %-16s %5d s (exit status %d)\n' total "$SECONDS" "$status"
}
trap print_phases EXIT
phase install

# Install the missing Debian packages of the wanted groups, and nothing else.
wanted=()
for g in $groups; do
  while read -r group pkg; do
    [ "$group" = "$g" ] && wanted+=("$pkg")
  done < <(grep -v '^#' debian-packages.txt | grep -v '^$')
done
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

jobs=$(nproc)
build() { # build <dir> [cmake options...] [-- build targets...]
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift && targets=(--target "$@")
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

if [ "$mode" = run ]; then
  build build -DBUILD_TESTING=OFF -- tandeck
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Tandeck needs a display: none is set (DISPLAY, WAYLAND_DISPLAY). Without a desktop, run: xvfb-run -a $0 run" >&2
    exit 1
  fi
  exec ./build/src/app/tandeck
fi

phase build
build build -DBUILD_TESTING=ON
phase tests
(cd build && ctest --output-on-failure -j "$jobs")

# The same unit and integration tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run. The end-to-end test is left out
# (it drives the optimised build above).
phase "sanitizer build"
build build-sanitize -DBUILD_TESTING=ON -DTANDECK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
phase "sanitizer tests"
supp="$here/tests/sanitizers"
(cd build-sanitize &&
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp" \
  ctest --output-on-failure -j "$jobs" -LE e2e)
