#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test, then
#  - runs each fuzz target over its seed corpus for a few seconds (scripts/fuzz.sh, in ./build-fuzz), and
#  - builds everything once more with the address and undefined-behaviour sanitizers (GCC, in
#    ./build-sanitize) and runs the whole suite there.
# Tests that open windows need an X display: without one, a private Xvfb is started for the run.
# The first run's tests see a German desktop (a locale made in the build tree), the sanitizer run's the
# machine's own, so that no test depends on the language of the system's texts.
# Every bound of the tests is stretched by ORVELLE_TEST_TIME_FACTOR (default 1), and by 4 more in the
# sanitizer run; after each run, its ten slowest tests are printed against their bounds.
# Arguments are passed on to both ctest runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
factor="${ORVELLE_TEST_TIME_FACTOR:-1}"
if ! [[ "$factor" =~ ^[1-9][0-9]*$ ]]; then
  echo "ORVELLE_TEST_TIME_FACTOR must be a whole number from 1 up (it is \"$factor\")" >&2
  exit 2
fi
"$here/scripts/deps.sh"
"$here/scripts/build.sh" -DORVELLE_TEST_TIME_FACTOR="$factor"
build="${BUILD_DIR:-$here/build}"
sanitize="${SANITIZE_BUILD_DIR:-$here/build-sanitize}"

# Runs the suite of build tree $1 with the ctest arguments that follow, then prints its slowest tests.
run_suite() {
  local tree="$1"
  shift
  local status=0
  (cd "$tree" && ctest --output-on-failure --parallel "$(nproc)" "$@") || status=$?
  cmake -DBUILD="$tree" -P "$here/tests/slowest.cmake" || true
  return "$status"
}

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

locales="$build/locale"
if [ ! -e "$locales/de_DE.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8"
fi
LOCPATH="$locales" LC_ALL=de_DE.UTF-8 LANGUAGE=de run_suite "$build" --timeout $((300 * factor)) "$@"

"$here/scripts/fuzz.sh" 5

# Without optimisation: at -O1 and above GCC 12 takes members inside libstdc++'s <regex> for
# uninitialised when the sanitizers instrument it, a false warning.
BUILD_DIR="$sanitize" BUILD_TYPE=Debug "$here/scripts/build.sh" \
  -DORVELLE_SANITIZE=address,undefined,float-cast-overflow -DORVELLE_BUILD_BENCHMARKS=OFF \
  -DORVELLE_TEST_TIME_FACTOR="$factor"
run_suite "$sanitize" --timeout $((1200 * factor)) "$@"
# The web engine's own processes report into the output of the test that started them, which no test
# reads: a report there fails the run all the same.
if grep -E '^==[0-9]+==ERROR: |: runtime error: ' "$sanitize/Testing/Temporary/LastTest.log"; then
  echo "sanitizer reports in $sanitize/Testing/Temporary/LastTest.log" >&2
  exit 1
fi
