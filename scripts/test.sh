#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer tree, runs every
# test in both, then runs each fuzz target for a short while (build-fuzz/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

jobs="$(nproc)"
"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

"$root/scripts/build.sh" "$root/build-asan" -DDRUNE_SANITIZE=ON -DDRUNE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs")

# 20 s a target, two at a time: about a minute on a 2-core machine.
FUZZ_JOBS=2 "$root/scripts/fuzz.sh" 20

"$root/scripts/package.sh"  # the Debian package, built without its tests (they ran above)
