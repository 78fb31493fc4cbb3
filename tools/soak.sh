#!/usr/bin/env bash
# Soak: runs the saver headless for many ticks of virtual time and prints its
# resident memory and live GDI objects near the start and at the end:
#   tools/soak.sh [TICKS [WxH]]      (defaults: 1000000 ticks, 640x480)
# A tick is the saver's 10 ms timer. The run is fed a script through a pipe:
# after each checkpoint it prints a dump and a marker and then waits for the
# next line, so its memory is read while it stands still. DRUNE may name the
# drune binary.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
drune="${DRUNE:-$root/build/platform/drune}"
ticks="${1:-1000000}"
size="${2:-640x480}"
[ -x "$drune" ] || { echo "soak: no drune at $drune (build first)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
start_ms=1000                        # the first checkpoint: 100 ticks in
end_ms=$(( ticks * 10 ))
[ "$end_ms" -gt "$start_ms" ] || { echo "soak: TICKS must be more than 100" >&2; exit 2; }

coproc RUN { exec "$drune" --headless --screen="$size" --windir="$work" --script=- /s 2>"$work/err"; }
pid=$RUN_PID

# Reads the run's output up to a marker; the last "gdi objects=" line before it goes to $gdi.
gdi=""
read_to() {
  local line
  while IFS= read -r line <&"${RUN[0]}"; do
    case "$line" in
      "$1") return 0 ;;
      "gdi objects="*) gdi="${line#gdi objects=}" ;;
    esac
  done
  echo "soak: the run ended early: $(cat "$work/err")" >&2
  exit 1
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

wall_start=$(date +%s)
printf 'wait %d\ndump\necho @start\n' "$start_ms" >&"${RUN[1]}"
read_to @start
rss_start=$(rss_kb)
gdi_start=$gdi
printf 'wait %d\ndump\necho @end\n' $(( end_ms - start_ms )) >&"${RUN[1]}"
read_to @end
rss_end=$(rss_kb)
gdi_end=$gdi
hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
exec {RUN[1]}>&-
wait "$pid" || true
wall=$(( $(date +%s) - wall_start ))

echo "soak: $ticks ticks ($end_ms ms of virtual time) at $size in ${wall}s"
echo "soak: resident memory at tick 100: ${rss_start} kB; at the end: ${rss_end} kB; peak ${hwm} kB"
echo "soak: live GDI objects at tick 100: ${gdi_start}; at the end: ${gdi_end}"
