#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh [DIR [CMAKE-ARGS...]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
# Developer builds treat warnings as errors.
cmake -S "$root" -B "$dir" -G Ninja -DDRUNE_WERROR=ON "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
