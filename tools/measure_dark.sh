#!/usr/bin/env bash
# drune's CPU while the display is dark, beside another build's in the same
# run: on a private Xvfb under the server's own saver (`xset s activate`),
# and as the lock on a private headless sway whose output draws no frames (a
# refresh of one frame in 1000 s: wlroots' headless outputs cannot be powered
# off):
#   tools/measure_dark.sh BEFORE [SECONDS [WxH [ROUNDS]]]
# defaults: 10 seconds a run, 1920x1080, 3 rounds. BEFORE is the other drune
# (a build from before a change); DRUNE names this one (default
# build/platform/drune) and DRUNE_SWAY the sway (default
# /opt/drune-test/sway-1.8.1/bin/sway; without one, X11 alone).
#
# Each round runs both builds, one after the other (the order alternates):
# drune /s, two seconds to settle, the display made dark, a second more, then
# over SECONDS its CPU (percent of one core, from /proc, to the nanosecond
# where the kernel counts it) and its wake-ups a second (the times it went to
# sleep); then the display lit again and SIGTERM. The figures printed are the
# medians of the rounds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/trace_figures.sh"
me=measure_dark
fail() { echo "$me: $*" >&2; exit 2; }
[ $# -ge 1 ] || fail "usage: tools/measure_dark.sh BEFORE [SECONDS [WxH [ROUNDS]]]"
before="$1"
after="${DRUNE:-$root/build/platform/drune}"
sway="${DRUNE_SWAY:-/opt/drune-test/sway-1.8.1/bin/sway}"
seconds="${2:-10}"
size="${3:-1920x1080}"
rounds="${4:-3}"
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || fail "SECONDS must be a whole number above 0"
[[ "$size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || fail "bad size '$size' (WxH)"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS must be a whole number above 0"
for tool in Xvfb xdpyinfo xset awk sort; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
for program in "$before" "$after"; do
  [ -x "$program" ] || fail "no drune at $program (build first)"
done
swaymsg="$(dirname "$sway")/swaymsg"
wayland=yes
if [ ! -x "$sway" ] || [ ! -x "$swaymsg" ] || ! command -v setpriv >/dev/null; then
  echo "$me: no sway at $sway (scripts/setup.sh builds sway 1.8.1): X11 alone" >&2
  wayland=no
fi

tmpbase=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmpbase=/dev/shm
work="$(mktemp -d "$tmpbase/drune-dark.XXXXXX")"
. "$root/tools/servers.sh"
child=""
cleanup() {
  if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  stop_xvfb
  stop_sway
  rm -rf "$work"
}
trap cleanup EXIT

# Runs the command, makes the display dark with the command line `darken`,
# measures, lights it with `lighten`; writes "CPU% WAKEUPS/s" to $work/result.
dark_window() {
  local darken="$1" lighten="$2"; shift 2
  "$@" >"$work/out" 2>"$work/err" &
  child=$!
  sleep 2
  eval "$darken"
  sleep 1
  local n0 s0 t0 n1 s1 t1
  n0=$(cpu_ns_of "$child"); s0=$(sleeps_of "$child"); t0=${EPOCHREALTIME/./}
  sleep "$seconds"
  n1=$(cpu_ns_of "$child"); s1=$(sleeps_of "$child"); t1=${EPOCHREALTIME/./}
  eval "$lighten"
  kill -0 "$child" 2>/dev/null || echo "$me: it ended early: $(head -1 "$work/err")" >&2
  kill -TERM "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  child=""
  awk -v n=$((n1 - n0)) -v s=$((s1 - s0)) -v us=$((t1 - t0)) \
    'BEGIN { printf "%.3f %.1f\n", n / 10 / us, s * 1e6 / us }' >"$work/result"
}

# measure KIND DARKEN LIGHTEN BACKEND ENV...: both builds in each round, run
# through `env ENV...` with --backend=BACKEND.
measure() {
  local display_kind="$1" darken="$2" lighten="$3" backend="$4"; shift 4
  : >"$work/rounds"
  for round in $(seq "$rounds"); do
    local order=("$before" "$after")
    (( round % 2 )) || order=("$after" "$before")
    for program in "${order[@]}"; do
      local windir
      windir="$(mktemp -d "$work/windir.XXXXXX")"   # fresh: no password, so SIGTERM ends it
      dark_window "$darken" "$lighten" env "$@" "$program" --backend="$backend" --windir="$windir" /s
      read -r cpu wakes <"$work/result"
      [ "$program" = "$before" ] && which=before || which=after
      echo "$which $cpu $wakes" >>"$work/rounds"
      printf '  %s round %d %-6s cpu %s%%  wake-ups/s %s\n' "$display_kind" "$round" "$which" "$cpu" "$wakes"
    done
  done
  for which in before after; do
    printf '%-8s %-6s cpu while dark %s%% of a core  wake-ups/s %s\n' "$display_kind" "$which" \
      "$(awk -v w="$which" '$1 == w { print $2 }' "$work/rounds" | median)" \
      "$(awk -v w="$which" '$1 == w { print $3 }' "$work/rounds" | median)"
  done
}

echo "before $before, after $after; $size, $seconds s a run, $rounds rounds; medians"
start_xvfb "$size"
measure x11 "DISPLAY=$display xset s activate" "DISPLAY=$display xset s reset" sdl \
  -u WAYLAND_DISPLAY DISPLAY="$display"
stop_xvfb
if [ "$wayland" = yes ]; then
  start_sway "$sway" "$size"
  measure wayland "'$swaymsg' output HEADLESS-1 mode '$size@0.001Hz' >/dev/null" \
    "'$swaymsg' output HEADLESS-1 mode '$size@60Hz' >/dev/null" wayland -u DISPLAY
fi
