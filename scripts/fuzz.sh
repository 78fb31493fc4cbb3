#!/usr/bin/env bash
# Builds the libFuzzer targets in their own tree (build-fuzz/, clang, address
# and undefined-behaviour sanitizers) and runs each for a while:
#   scripts/fuzz.sh [SECONDS [TARGET...]]
# SECONDS defaults to 60 per target; FUZZ_JOBS (default 2) targets run at once;
# FUZZ_DIR names another tree.
# Each target starts from its seeds (fuzz/seeds/NAME) and the corpus it grew
# before (build-fuzz/corpus/NAME); a crash is saved in build-fuzz/artifacts/NAME
# and fails the run. Ends with "fuzz: N passed, N failed".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(profile dib script options)
jobs="${FUZZ_JOBS:-2}"
dir="${FUZZ_DIR:-$root/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DDRUNE_FUZZ=ON -DDRUNE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

run_one() {
  local name="$1"
  local corpus="$dir/corpus/$name" artifacts="$dir/artifacts/$name/" log="$dir/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # The settings target writes real files: a tmpfs keeps its fsyncs cheap.
  local tmp=/tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
  if TMPDIR="$tmp" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$root/fuzz/seeds/$name" \
       >"$log" 2>&1; then
    echo "fuzz: $name ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds}s)"
  else
    echo "fuzz: $name FAILED (log: $log)"
    tail -n 40 "$log"
    return 1
  fi
}

passed=0
failed=0
pids=()
names=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
  pids+=("$!")
  names+=("$name")
done
for pid in "${pids[@]}"; do
  if wait "$pid"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
