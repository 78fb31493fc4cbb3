#!/usr/bin/env bash
# The saver on a real X display (a private Xvfb): its tick rate, presents per
# second and CPU use, beside a plain shared-memory presenter of frames of the
# same size on the same display:
#   tools/measure_tick_rate.sh [SECONDS [WxH[,WxH...] [ROUNDS]]]
# defaults: 10 seconds a run, 1920x1080,3840x2160, 3 rounds. DRUNE and
# SHM_PRESENTER may name the programs (default: build/platform/drune and
# build/tools/shm_presenter); DRUNE_PRESENT=gl measures SDL's renderer.
#
# Each round runs, one after another on the size's display:
#   cpu     drune /s; CPU of drune plus the X server over SECONDS, after a
#           second to settle (percent of one core, from /proc)
#   yard    tools/shm_presenter at 60 frames a second: the same CPU figure
#   rate    drune --fps /s; the rate display's once-a-second trace lines give
#           ticks and presents per second (their median over the run)
#   blits   drune --trace-gdi /s; ticks counted from the blits: a tiling tick
#           draws its tiles row by row, left to right, all of one edge, so a
#           blit starts a new tick when its edge differs from the one before or
#           it does not lie after it (tracing costs time itself: a little low)
# The figures printed are the median of the rounds; ratio is drune's CPU over
# the presenter's, each round's run beside the other's, median of the rounds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/trace_figures.sh"
drune="${DRUNE:-$root/build/platform/drune}"
presenter="${SHM_PRESENTER:-$root/build/tools/shm_presenter}"
seconds="${1:-10}"
sizes="${2:-1920x1080,3840x2160}"
rounds="${3:-3}"

for tool in Xvfb xdpyinfo timeout awk sort; do
  command -v "$tool" >/dev/null || { echo "measure_tick_rate: $tool is missing" >&2; exit 2; }
done
[ -x "$drune" ] || { echo "measure_tick_rate: no drune at $drune (build first)" >&2; exit 2; }
[ -x "$presenter" ] || { echo "measure_tick_rate: no shm_presenter at $presenter (build first)" >&2; exit 2; }

tmpbase=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmpbase=/dev/shm
work="$(mktemp -d "$tmpbase/drune-rate.XXXXXX")"
me=measure_tick_rate
. "$root/tools/servers.sh"
trap 'stop_xvfb; rm -rf "$work"' EXIT
hz="$(getconf CLK_TCK)"

# CPU percent of one core of the command and the server over $seconds.
cpu_of() {
  "$@" >/dev/null 2>&1 &
  local pid=$! d0 x0 d1 x1
  sleep 1
  d0=$(ticks_of "$pid"); x0=$(ticks_of "$xvfb_pid")
  sleep "$seconds"
  d1=$(ticks_of "$pid"); x1=$(ticks_of "$xvfb_pid")
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  awk -v d=$((d1 - d0)) -v x=$((x1 - x0)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%.1f %.1f\n", d * 100 / hz / s, x * 100 / hz / s }'
}




echo "drune $drune, present path ${DRUNE_PRESENT:-auto}, $seconds s a run, $rounds rounds; medians"
IFS=, read -r -a size_list <<<"$sizes"
for size in "${size_list[@]}"; do
  start_xvfb "$size"
  : >"$work/rounds"
  for round in $(seq "$rounds"); do
    windir="$work/windir"
    read -r dc dx < <(cpu_of env DISPLAY="$display" "$drune" --backend=sdl --windir="$windir" /s)
    read -r pc px < <(cpu_of env DISPLAY="$display" "$presenter")
    rm -f "$work/rate.txt" "$work/blits.txt"
    env DISPLAY="$display" timeout -s TERM "$((seconds + 1))" "$drune" --backend=sdl --windir="$windir" \
      --fps --trace="$work/rate.txt" /s >/dev/null 2>&1 || true
    env DISPLAY="$display" timeout -s TERM "$seconds" "$drune" --backend=sdl --windir="$windir" \
      --trace="$work/blits.txt" --trace-gdi /s >/dev/null 2>&1 || true
    echo "$dc $dx $pc $px $(rate_field "$work/rate.txt" ticks) $(rate_field "$work/rate.txt" presents) $(count_blits "$work/blits.txt")" >>"$work/rounds"
  done
  col() { awk -v c="$1" '{ print $c }' "$work/rounds" | median; }
  ratio=$(awk '{ p = $3 + $4; if (p > 0) print ($1 + $2) / p }' "$work/rounds" | median)
  printf '%-10s ticks/s %s (by blits %s)  presents/s %s  cpu drune+X %s+%s%%  presenter+X %s+%s%%  ratio %.2f\n' \
    "$size" "$(col 5)" "$(col 7)" "$(col 6)" "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)" "$ratio"
  stop_xvfb
done
