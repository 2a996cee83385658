#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test.
# Tests that open windows need an X display: without one, a private Xvfb is started for the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
build="${BUILD_DIR:-$here/build}"

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # -displayfd makes Xvfb pick a free display and report it once it accepts clients; -noreset keeps the
  # server from resetting whenever its last client leaves, which would refuse the next test's connection.
  exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1200x24 -nolisten tcp -noreset 2>/dev/null)
  xvfb_pid=$!
  read -r -t 30 display_number <&3
  export DISPLAY=":$display_number"
fi

cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
