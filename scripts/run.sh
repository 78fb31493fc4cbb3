#!/usr/bin/env bash
# Sets up, builds and runs the saver: scripts/run.sh [drune arguments...]
# With no display it runs headless for ten seconds and saves a screenshot.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
if [ $# -gt 0 ]; then
  exec "$root/build/platform/drune" "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$root/build/platform/drune" /s
fi
status=0
"$root/build/platform/drune" --headless --max-ms=10000 --shot=drune-shot.png /s || status=$?
echo "headless run ended with status $status; the screen is in drune-shot.png"
