# The private display servers of the measuring scripts: an Xvfb and a headless
# sway. Sourced once the script has set `work` (its scratch directory) and
# `me` (its name, for messages); the script's exit trap stops them.

xvfb_pid=""
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}

# An Xvfb of size WxH on a free display (no lock file, and the server must
# answer); `display` names it.
start_xvfb() {
  display=""
  for n in $(seq 160 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then display=":$n"; return 0; fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    stop_xvfb
  done
  echo "$me: Xvfb could not start" >&2
  exit 2
}

sway_pid=""
stop_sway() {
  if [ -n "$sway_pid" ]; then kill "$sway_pid" 2>/dev/null || true; wait "$sway_pid" 2>/dev/null || true; fi
  sway_pid=""
}

# A headless sway (pixman) SWAY with one output of mode MODE (WxH[@RATEHz]);
# sway refuses root, so as root it runs as nobody and the clients connect as
# root. Its clients' XDG_RUNTIME_DIR, WAYLAND_DISPLAY and SWAYSOCK are exported.
start_sway() {
  local sway="$1" mode="$2" run="$work/run"
  chmod 755 "$work"            # sway runs as another user and must reach its runtime dir
  mkdir -m 700 "$run"
  printf 'output HEADLESS-1 mode %s pos 0 0\n' "$mode" >"$work/sway.conf"
  local as=()
  if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$run"
    chmod 644 "$work/sway.conf"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 "${as[@]}" "$sway" -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  local socket="" ipc="" path
  for _ in $(seq 100); do
    for path in "$run"/wayland-*; do
      [ -S "$path" ] && { socket="${path##*/}"; break; }
    done
    for path in "$run"/sway-ipc.*; do
      [ -S "$path" ] && ipc="$path"
    done
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$socket" ] || [ -z "$ipc" ]; then
    echo "$me: sway could not start:" >&2
    tail -5 "$work/sway.log" >&2
    exit 2
  fi
  export XDG_RUNTIME_DIR="$run" WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc"
  unset DISPLAY
  sleep 0.5                  # the output is configured before the first client
}
