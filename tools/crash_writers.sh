#!/usr/bin/env bash
# Crash safety of the settings file: runs configuration writers (drune /c with
# a script that turns "Use Password" over and presses OK) and kills each at a
# random moment, N times:
#   tools/crash_writers.sh [N [PAD_KB]]     (defaults: 2000 kills, 256 KB)
# After each kill the file must be the old version or the new one, byte for
# byte; a temporary file left by a kill must be gone after the next write that
# completes. PAD_KB of comment lines make the file large, so that kills land
# inside the write. DRUNE may name the drune binary. Exit status 1 when any
# check failed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
drune="${DRUNE:-$root/build/platform/drune}"
kills="${1:-2000}"
pad_kb="${2:-256}"
[ -x "$drune" ] || { echo "crash_writers: no drune at $drune (build first)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
windir="$work/windir"
mkdir -p "$windir"
ini="$windir/CONTROL.INI"
printf 'wait 20\nkey SHIFT+TAB\nkey SPACE\nkey TAB\nkey ENTER\n' >"$work/toggle.txt"

# The two versions the file may hold: the flag 0 or 1, the padding the same.
{
  echo "[Padding]"
  head -c $(( pad_kb * 1024 )) /dev/zero | tr '\0' 'x' | fold -w 100 | sed 's/^/; /'
  echo
  echo "[ScreenSaver.Drune!]"
  echo "Password=SECRET"
} >"$work/base"
sed '$a PWProtected=0' "$work/base" >"$work/v0"
sed '$a PWProtected=1' "$work/base" >"$work/v1"
cp "$work/v0" "$ini"

writer() { "$drune" --headless --windir="$windir" --script="$work/toggle.txt" /c >/dev/null 2>&1; }
temporaries() { find "$windir" -maxdepth 1 -name '.CONTROL.INI.??????' -type f -printf '%f\n' | sort; }
now_us() { date +%s%6N; }

# How long one writer runs from start to end: kills are spread over 0..1.2 times that.
t0=$(now_us)
for _ in 1 2 3 4 5; do writer || true; done
run_us=$(( ($(now_us) - t0) / 5 ))
cp "$work/v0" "$ini"

failures=0 old=0 new=0 left=0 outlived=0
for (( i = 1; i <= kills; i++ )); do
  if cmp -s "$ini" "$work/v0"; then before=v0 after=v1; else before=v1 after=v0; fi
  earlier="$(temporaries)"
  delay_us=$(( (RANDOM * 32768 + RANDOM) % (run_us * 6 / 5 + 1) ))
  "$drune" --headless --windir="$windir" --script="$work/toggle.txt" /c >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '0.%06d' "$delay_us")"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  bad=0
  if cmp -s "$ini" "$work/$before"; then
    old=$(( old + 1 ))
  elif cmp -s "$ini" "$work/$after"; then
    new=$(( new + 1 ))
  else
    bad=1
    echo "crash_writers: kill $i after ${delay_us} us left a file that is neither version" >&2
    cp "$work/v0" "$ini"
  fi

  # The temporaries this kill left; then the next write, run to its end, must clear them.
  stale="$(comm -13 <(echo "$earlier") <(temporaries) | sed '/^$/d')"
  if [ -n "$stale" ]; then
    left=$(( left + $(wc -l <<<"$stale") ))
    writer || true
    for name in $stale; do
      if [ -e "$windir/$name" ]; then
        outlived=$(( outlived + 1 ))
        bad=1
      fi
    done
  fi
  failures=$(( failures + bad ))
done

echo "crash_writers: $kills kills (one writer run takes about ${run_us} us; file $(stat -c %s "$ini") bytes)"
echo "crash_writers: file old after $old, new after $new, neither after $(( kills - old - new ))"
echo "crash_writers: temporary files left by kills: $left; outlived the next write: $outlived"
echo "crash_writers: $(( kills - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]
