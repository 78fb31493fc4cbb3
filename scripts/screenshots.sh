#!/usr/bin/env bash
# Remakes the pictures in docs/screenshots from headless runs: scripts/screenshots.sh [BUILD-DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
drune="${1:-$root/build}/platform/drune"
out="$root/docs/screenshots"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {  # run NAME COMMAND-TEXT [INI-TEXT]; the script comes on standard input
  local name="$1" command="$2" ini="${3:-}"
  local dir="$work/$name"
  mkdir -p "$dir"
  [ -n "$ini" ] && printf '%b' "$ini" > "$dir/CONTROL.INI"
  "$drune" --headless --windir="$dir" --script=- -- "$command" >/dev/null || true
}

stored='[ScreenSaver.Drune!]\nPWProtected=1\nPassword=SECREQ\n'

# From a fresh directory: "Use Password" on, then "Change Password".
open_change() { printf 'wait 20\nkey TAB\nkey SPACE\nkey SHIFT+TAB\nkey SPACE\nwait 20\n'; }

run config /c <<EOS
wait 300
shot $out/config.png
EOS

{ open_change; cat <<EOS
type abc
wait 300
shot $out/change-password-new.png
EOS
} | run change-new /c

run change-old /c "$stored" <<EOS
wait 20
key TAB
key SPACE
wait 20
type wrong
wait 300
shot $out/change-password-old.png
key ENTER
wait 300
shot $out/old-password-incorrect.png
EOS

{ open_change; cat <<EOS
type abc
key TAB
type abd
key ENTER
wait 300
shot $out/retyped-password-incorrect.png
EOS
} | run change-retype /c

{ open_change; cat <<EOS
key F1
wait 300
shot $out/help-failure.png
EOS
} | run help /c

run prompt /s "$stored" <<EOS
wait 3000
key A
wait 20
type guess
wait 300
shot $out/password-prompt.png
key ENTER
wait 300
shot $out/wrong-password-notice.png
EOS

run tiles /s <<EOS
wait 2500
shot $out/saver-tiles.png
wait 5200
shot $out/saver-picture.png
EOS
# The first picture of the README: six seconds of the saver's zooming tiles.
mkdir -p "$work/record"
status=0
"$drune" --headless --windir="$work/record" --screen=320x240 --max-ms=6000 \
  --record="$out/saver.gif" /s >/dev/null || status=$?
[ "$status" -eq 3 ] || { echo "the recording failed (status $status)" >&2; exit 1; }
echo "screenshots in $out"
