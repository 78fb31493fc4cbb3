#!/usr/bin/env bash
# The saver as the session's lock on a private headless sway (pixman renderer),
# or with DRUNE_COMPOSITOR=mutter full screen on a private headless mutter
# (which cannot lock): its tick rate, presents per second, CPU use and
# start-up time, beside a plain wl_shm presenter of whole frames on the same
# kind of surfaces:
#   tools/measure_wayland.sh [SECONDS [WxH[@RATEHz] [ROUNDS]]]
# defaults: 10 seconds a run, one 1920x1080 output, 2 rounds. DRUNE, WL_SHM_PRESENTER
# and DRUNE_SWAY may name the programs (default: build/platform/drune,
# build/tools/wl_shm_presenter, /opt/drune-test/sway-1.8.1/bin/sway).
#
# Each round runs both, one after the other (the order alternates):
#   drune   drune --fps --trace --trace-gdi /s; after a second to settle, the
#           CPU of drune and of sway over SECONDS (percent of one core, from
#           /proc), then SIGTERM. Ticks and presents per second come from the
#           rate display's once-a-second trace lines (their median); ticks also
#           from the blits, as tools/measure_tick_rate.sh counts them.
#           Start-up: the wall time from the spawn to the trace's "locked" line,
#           and the ms that line itself gives.
#   yard    wl_shm_presenter: the same CPU figures over the same window.
# The figures printed are the medians of the rounds; ratio is (drune+sway) over
# (yardstick+sway), each round's run beside the other's, median of the rounds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/trace_figures.sh"
drune="${DRUNE:-$root/build/platform/drune}"
presenter="${WL_SHM_PRESENTER:-$root/build/tools/wl_shm_presenter}"
sway="${DRUNE_SWAY:-/opt/drune-test/sway-1.8.1/bin/sway}"
seconds="${1:-10}"
size="${2:-1920x1080}"
rounds="${3:-2}"
compositor="${DRUNE_COMPOSITOR:-sway}"

fail() { echo "measure_wayland: $*" >&2; exit 2; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || fail "SECONDS must be a whole number above 0"
[[ "$size" =~ ^[1-9][0-9]*x[1-9][0-9]*(@[0-9.]+Hz)?$ ]] || fail "bad size '$size' (WxH or WxH@RATEHz)"
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS must be a whole number above 0"
for tool in awk sort setpriv; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
[ -x "$drune" ] || fail "no drune at $drune (build first)"
[ -x "$presenter" ] || fail "no wl_shm_presenter at $presenter (build first)"
case "$compositor" in
  sway) [ -x "$sway" ] || fail "no sway at $sway (scripts/setup.sh builds sway 1.8.1)" ;;
  mutter) command -v mutter >/dev/null && command -v dbus-run-session >/dev/null ||
            fail "mutter or dbus-run-session is missing" ;;
  *) fail "DRUNE_COMPOSITOR must be sway or mutter, not '$compositor'" ;;
esac

tmpbase=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && tmpbase=/dev/shm
work="$(mktemp -d "$tmpbase/drune-wl.XXXXXX")"
chmod 755 "$work"            # sway runs as another user and must reach its runtime dir
sway_pid=""
child=""
stop_sway() {
  if [ -n "$sway_pid" ]; then kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true; fi
  sway_pid=""
}
cleanup() {
  if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; wait "$child" 2>/dev/null || true; fi
  stop_sway
  rm -rf "$work"
}
trap cleanup EXIT
hz="$(getconf CLK_TCK)"

# A private headless sway with one output of the size; sway refuses root, so
# as root it runs as nobody and the clients connect as root.
start_sway() {
  local run="$work/run"
  mkdir -m 700 "$run"
  printf 'output HEADLESS-1 mode %s pos 0 0\n' "$size" >"$work/sway.conf"
  local as=()
  if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$run"
    chmod 644 "$work/sway.conf"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 "${as[@]}" "$sway" -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  local socket="" path
  for _ in $(seq 100); do
    for path in "$run"/wayland-*; do
      [ -S "$path" ] && { socket="${path##*/}"; break; }
    done
    [ -n "$socket" ] && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$socket" ]; then
    echo "measure_wayland: sway could not start:" >&2
    tail -5 "$work/sway.log" >&2
    exit 2
  fi
  export XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$socket"
  unset DISPLAY
  sleep 0.5                  # the output is configured before the first client
}

# A private headless mutter (under its own session bus) with one virtual
# monitor of the size; the CPU counted is mutter's own.
start_mutter() {
  local run="$work/run"
  mkdir -m 700 "$run"
  env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$run" dbus-run-session -- \
    mutter --headless --wayland --no-x11 --virtual-monitor "${size%@*}" --wayland-display drune-measure \
    >"$work/sway.log" 2>&1 &
  local session=$!
  for _ in $(seq 100); do
    sway_pid=$(pgrep -n -x mutter -P "$session" 2>/dev/null || true)
    [ -n "$sway_pid" ] && [ -S "$run/drune-measure" ] && break
    sleep 0.05
  done
  if [ -z "$sway_pid" ] || [ ! -S "$run/drune-measure" ]; then
    echo "measure_wayland: mutter could not start:" >&2
    tail -5 "$work/sway.log" >&2
    exit 2
  fi
  export XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY=drune-measure
  unset DISPLAY
  sleep 0.5
}

now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }

# Runs the command, lets it settle a second (or until its trace's "locked"
# line, if later, at most 3 s), then writes to $work/result the CPU percent of
# one core of the command and of sway over $seconds, its exit status after
# SIGTERM ("early:N" if it ended before the window did) and, with a trace file
# as $1, the wall ms from the spawn to the trace's "locked" line (nan if none).
window() {
  local trace="$1"; shift
  local t0 locked=nan c0 s0 c1 s1 status
  t0=$(now_ms)
  "$@" >"$work/out" 2>"$work/err" &
  child=$!
  if [ -n "$trace" ]; then
    while [ $(( $(now_ms) - t0 )) -lt 3000 ] && kill -0 "$child" 2>/dev/null; do
      if [ -f "$trace" ] && grep -qm1 -E '^[0-9]+ locked' "$trace"; then locked=$(( $(now_ms) - t0 )); break; fi
      sleep 0.002
    done
  fi
  sleep "$(awk -v t=$(( $(now_ms) - t0 )) 'BEGIN { s = (1000 - t) / 1000; print (s > 0 ? s : 0) }')"
  c0=$(ticks_of "$child"); s0=$(ticks_of "$sway_pid")
  sleep "$seconds"
  c1=$(ticks_of "$child"); s1=$(ticks_of "$sway_pid")
  status=0
  if kill -0 "$child" 2>/dev/null; then
    kill -TERM "$child"
    wait "$child" || status=$?
  else
    wait "$child" || status=$?
    status="early:$status"
  fi
  child=""
  awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v hz="$hz" -v n="$seconds" -v st="$status" -v l="$locked" \
    'BEGIN { printf "%.1f %.1f %s %s\n", c * 100 / hz / n, s * 100 / hz / n, st, l }' >"$work/result"
}


# Ticks a second from the blits after the settling second: a tiling tick draws
# its tiles row by row, left to right, all of one edge, so a blit starts a new
# tick when its edge differs from the one before or it does not lie after it.


locked_ms() {
  [ -f "$1" ] || { echo nan; return; }
  awk '$2 == "locked" { print $1; found = 1; exit } END { if (!found) print "nan" }' "$1"
}

drune_round() {
  local trace="$work/trace.txt" windir
  windir="$(mktemp -d "$work/windir.XXXXXX")"   # fresh: no password, so SIGTERM unlocks
  rm -f "$trace"
  window "$trace" "$drune" --windir="$windir" --fps --trace="$trace" --trace-gdi /s
  read -r dc ds dstatus dwall <"$work/result"
  case "$dstatus" in
    0|143) ;;
    *) echo "  drune ended with status $dstatus: $(head -1 "$work/err")" >&2 ;;
  esac
  dticks=$(rate_field "$trace" ticks); dpresents=$(rate_field "$trace" presents)
  dblits=$(count_blits "$trace" 1000); dtrace=$(locked_ms "$trace")
  cp "$trace" "$work/last-trace.txt" 2>/dev/null || true
}

yard_round() {
  window "" "$presenter" --seconds=0
  read -r yc ys ystatus _ <"$work/result"
  case "$ystatus" in
    0) ;;
    early:4) echo "  wl_shm_presenter could not lock (is the session still locked?): $(head -1 "$work/err")" >&2 ;;
    *) echo "  wl_shm_presenter ended with status $ystatus: $(head -1 "$work/err")" >&2 ;;
  esac
  yfps=$(awk '{ for (i = 1; i <= NF; i++) if (index($i, "fps=") == 1) print substr($i, 5) }' "$work/out" | head -1)
  yfps=${yfps:-nan}
}

if [ "$compositor" = mutter ]; then
  start_mutter
  echo "drune $drune, mutter $(mutter --version 2>/dev/null | awk '{ print $NF; exit }') headless" \
    "(full screen, no lock) at $size, $seconds s a run, $rounds rounds; medians"
else
  start_sway
  echo "drune $drune, sway $("$sway" --version 2>/dev/null | awk '{ print $NF }') headless (pixman) at $size," \
    "$seconds s a run, $rounds rounds; medians"
fi
: >"$work/rounds"
for round in $(seq "$rounds"); do
  if (( round % 2 )); then drune_round; yard_round; else yard_round; drune_round; fi
  if ! kill -0 "$sway_pid" 2>/dev/null; then
    echo "measure_wayland: sway died in round $round:" >&2
    tail -5 "$work/sway.log" >&2
    exit 1
  fi
  printf '  round %d: ticks/s %s (by blits %s) presents/s %s cpu drune+'"$compositor"' %s+%s%% yardstick+'"$compositor"' %s+%s%% (%s fps) locked %s ms (trace %s)\n' \
    "$round" "$dticks" "$dblits" "$dpresents" "$dc" "$ds" "$yc" "$ys" "$yfps" "$dwall" "$dtrace"
  echo "$dc $ds $yc $ys $dticks $dpresents $dblits $dwall $dtrace $yfps" >>"$work/rounds"
done
col() { awk -v c="$1" '$c != "nan" { print $c }' "$work/rounds" | median; }
ratio=$(awk '{ p = $3 + $4; if (p > 0) print ($1 + $2) / p }' "$work/rounds" | median)
printf '%-10s ticks/s %s (by blits %s)  presents/s %s  cpu drune+'"$compositor"' %s+%s%%  yardstick+'"$compositor"' %s+%s%% (%s fps)  ratio %.2f\n' \
  "$size" "$(col 5)" "$(col 7)" "$(col 6)" "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)" "$(col 10)" "$ratio"
if [ "$(col 8)" = nan ]; then
  echo "start-up   no 'locked' line in drune's trace within 3 s: start-up not measured"
else
  printf 'start-up   spawn to locked %s ms (the trace says %s ms)\n' "$(col 8)" "$(col 9)"
fi
