#!/usr/bin/env bash
# Runs two drune programs through the same headless runs and compares what
# they write, byte for byte: shots, traces (with drawing), dumps and standard
# output, at 640x480, 1920x1080 and 333x201. For a change that must not change
# behaviour (a restructuring):
#   tools/compare_outputs.sh OLD_DRUNE [NEW_DRUNE]     (NEW: build/platform/drune)
# Prints one line a run and exits 1 when any output differs (the files stay in
# the directory it names).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old="${1:?usage: tools/compare_outputs.sh OLD_DRUNE [NEW_DRUNE]}"
new="${2:-$root/build/platform/drune}"
work="$(mktemp -d)"
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT

# name|command text|CONTROL.INI (\n for new lines)|script (\n for new lines; shot @N: a shot)
runs=(
  "saver|/s||wait 500\nshot @0\nwait 2500\nshot @1\nwait 4700\nshot @2\nwait 1300\nshot @3\nwait 3000\nshot @4\nwait 19000\nshot @5"
  "saver-mid-ticks|/s||wait 7\nshot @0\nwait 13\nshot @1\nwait 1\nshot @2\nwait 10290\nshot @3"
  "prompt|/s|[ScreenSaver.Drune!]\nPWProtected=1\nPassword=SECREQ|wait 100\nkey X\nwait 100\nshot @0\ntype nope\nshot @1\nkey ENTER\nwait 100\nshot @2\nkey ENTER\nwait 100\nkey X\nwait 100\ntype secret\nkey ENTER\nwait 500"
  "config|/c||wait 50\nshot @0\nkey SHIFT+TAB\nkey SPACE\nshot @1\nkey SHIFT+TAB\nkey SPACE\nshot @2\ntype Secret\nkey TAB\ntype Secret\nshot @3\nkey ENTER\nshot @4\nkey F1\nshot @5\nkey ENTER\nkey ESCAPE\nkey ALT+F4\nkey SHIFT+TAB\nkey ENTER"
  "config-old|/c|[ScreenSaver.Drune!]\nPWProtected=1\nPassword=SECREQ|key TAB\nkey SPACE\nshot @0\ntype wrong\nkey TAB\ntype a\nkey TAB\ntype b\nkey ENTER\nshot @1\nkey ENTER\nkey ESCAPE\nkey ENTER"
  "pen|/s||wait 300\nmoveby 10 0\nwait 50"
)

status=0
for size in 640x480 1920x1080 333x201; do
  for run in "${runs[@]}"; do
    IFS='|' read -r name command ini script <<<"$run"
    for which in old new; do
      dir="$work/$size/$name/$which"
      mkdir -p "$dir/w"
      [ -z "$ini" ] || printf '%b\n' "$ini" >"$dir/w/CONTROL.INI"
      printf '%b\n' "$script" | sed "s|^shot @\([0-9]\)|shot $dir/shot-\1.png|" >"$dir/script.txt"
      bin="$old"; [ "$which" = new ] && bin="$new"
      extra=(); [ "$name" = pen ] && extra=(--pen)
      set +e
      (cd "$dir" && "$bin" --headless --screen="$size" --windir="$dir/w" --script="$dir/script.txt" \
        --trace="$dir/trace.txt" --trace-gdi --dump --shot="$dir/end.png" "${extra[@]}" "$command" \
        >"$dir/stdout.txt" 2>"$dir/stderr.txt")
      echo $? >"$dir/status.txt"
      set -e
      # The same paths in both: the run's own directory named alike.
      sed -i "s|$dir|DIR|g" "$dir/trace.txt" "$dir/stdout.txt" "$dir/stderr.txt"
      rm -f "$dir/script.txt"
    done
    a="$work/$size/$name/old" b="$work/$size/$name/new"
    if diff -r "$a" "$b" >/dev/null; then
      echo "same      $size $name ($(ls "$a" | wc -l) files, status $(cat "$a/status.txt"))"
    else
      echo "DIFFERENT $size $name: $(diff -rq "$a" "$b" | tr '\n' ' ')"
      status=1
      keep=1
    fi
  done
done
[ "$keep" = 1 ] && echo "outputs kept in $work"
exit $status
