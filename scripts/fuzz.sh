#!/usr/bin/env bash
# Builds the fuzz targets with clang 19 and the address and undefined-behaviour sanitizers into
# ./build-fuzz, then runs every target for the given number of seconds (default 60), several at once.
# Each starts from its seed corpus in fuzz/corpus/<target>/ and keeps what it finds in
# build-fuzz/corpus/<target>/; an input that fails is written to build-fuzz/crashes/.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds]" >&2
  exit 2
fi
if ! command -v clang++-19 >/dev/null; then
  echo "fuzzing needs clang-19 and libclang-rt-19-dev; scripts/deps.sh installs them" >&2
  exit 1
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DORVELLE_BUILD_FUZZERS=ON -DORVELLE_SANITIZE=address,undefined,float-cast-overflow \
  -DORVELLE_BUILD_TESTS=OFF -DORVELLE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzzers

mapfile -t targets < "$build/fuzz-targets.txt"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
mkdir -p "$build/crashes" "$build/logs"
run() {
  local name="$1"
  mkdir -p "$build/corpus/$name"
  # The first corpus folder receives new inputs; the seeds in the source tree are only read.
  if "$build/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$name-" "$build/corpus/$name" "$here/fuzz/corpus/$name" \
      >"$build/logs/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" |
      grep -o '[0-9]*$') runs in ${seconds}s, no failure"
  else
    echo "fuzz $name: FAILED, see $build/logs/$name.log" >&2
    tail -n 40 "$build/logs/$name.log" >&2
    return 1
  fi
}

# At most one target per core at a time; every target runs even when one fails.
jobs="$(nproc)"
failed=0
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
