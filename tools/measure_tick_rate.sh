#!/usr/bin/env bash
# The saver's achieved tick rate on a real X display (a private Xvfb):
#   tools/measure_tick_rate.sh [SECONDS [WxH [RENDERER...]]]
# defaults: 10 seconds, 1920x1080, renderers "default opengl opengles2 software"
# ("default" leaves SDL_RENDER_DRIVER unset). DRUNE may name the drune binary.
#
# How ticks are counted: drune runs with --trace-gdi, which traces every blit
# to the saver window. A tiling tick draws its tiles row by row, left to
# right, all of one edge, and the edge changes by 2 on every tick; so a blit
# starts a new tick when its edge differs from the one before or it does not
# lie after it in that order. The picture tick (its blit is wider than any
# tile, 465) is counted too; the 256 hold ticks after it draw nothing, so
# counting stops there. The rate is (ticks - 1) over the time from the first counted tick
# to the last. Tracing costs some time itself (one line a blit), so the
# figure is a little low; the trace goes to a file in a tmpfs when there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
drune="${DRUNE:-$root/build/platform/drune}"
seconds="${1:-10}"
size="${2:-1920x1080}"
shift $(( $# > 2 ? 2 : $# ))
renderers=("$@")
[ ${#renderers[@]} -gt 0 ] || renderers=(default opengl opengles2 software)

for tool in Xvfb xdpyinfo timeout awk; do
  command -v "$tool" >/dev/null || { echo "measure_tick_rate: $tool is missing" >&2; exit 2; }
done
[ -x "$drune" ] || { echo "measure_tick_rate: no drune at $drune (build first)" >&2; exit 2; }

tmpbase=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmpbase=/dev/shm
work="$(mktemp -d "$tmpbase/drune-rate.XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display: no lock file, and the server must answer.
display=""
for n in $(seq 160 199); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then display=":$n"; break; fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=""
done
[ -n "$display" ] || { echo "measure_tick_rate: Xvfb could not start" >&2; exit 2; }

count_ticks() {
  awk '
    function field(name,   i) { for (i = 3; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0; return 0 }
    function tick() { n++; if (n == 1) first = $1; last = $1 }
    done { next }
    $2 == "blt" {
      x = field("x"); y = field("y"); w = field("w")
      if (w > 250) { tick(); picture = done = 1; next }   # the picture; holding follows
      if (n == 0 || w != pw || y < py || (y == py && x <= px)) tick()
      px = x; py = y; pw = w
    }
    END {
      span = last - first
      if (n < 2 || span <= 0) { printf "ticks=%d (too few to measure)\n", n; exit }
      printf "ticks=%d span_ms=%d rate=%.1f/s%s\n", n, span, (n - 1) * 1000 / span, picture ? " (to the picture tick)" : ""
    }' "$1"
}

echo "display $display ${size}, ${seconds} s a run, drune $drune"
for r in "${renderers[@]}"; do
  trace="$work/trace-$r.txt"
  windir="$work/windir-$r"
  env_args=(DISPLAY="$display")
  [ "$r" = default ] || env_args+=(SDL_RENDER_DRIVER="$r")
  # SIGTERM ends drune at once; every trace line is already written.
  status=0
  env "${env_args[@]}" timeout -s TERM "$seconds" "$drune" --backend=sdl --windir="$windir" \
    --trace="$trace" --trace-gdi /s >"$work/out-$r.txt" 2>&1 || status=$?
  if [ "$status" -ne 124 ]; then
    echo "$r: drune ended early with status $status: $(head -c 300 "$work/out-$r.txt")"
    continue
  fi
  printf '%-10s %s\n' "$r:" "$(count_ticks "$trace")"
done
