#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-liberation
  xvfb xdotool x11-utils x11-xserver-utils x11-xkb-utils xkb-data imagemagick libx11-dev
  libxext-dev libxfixes-dev
  libxss-dev libxinerama-dev libxrandr-dev groff-base libxml2-utils
  xscreensaver xserver-xephyr
  clang libclang-rt-14-dev
  libwayland-dev wayland-protocols libxkbcommon-dev
  sway wtype grim foot
  # GNOME and KDE run headless for the Wayland tests, with private buses and
  # python3-dbusmock's mocks (below; GDBus and gdbus are the tests' clients);
  # mutter's screencasts go through PipeWire and are read with GStreamer.
  mutter gnome-shell kwin-wayland libglib2.0-dev libglib2.0-bin
  pipewire wireplumber gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-base
  openbox wmctrl
  libgif-dev
  libsystemd-dev dbus-daemon python3-dbusmock python3-gi gir1.2-glib-2.0
  libpam0g-dev
  debhelper lintian desktop-file-utils appstream python3-pil
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Wayland tests need a sway that can lock the session (1.8.1, built once a
# machine from the release tarballs in shared/third_party); Debian's 1.7 tests
# the fallback.
build_sway="$(cd "$(dirname "$0")/.." && pwd)/../shared/tools/build-sway.sh"
if [ -x "$build_sway" ] || [ -r "$build_sway" ]; then
  bash "$build_sway" >/tmp/drune-build-sway.log 2>&1 || {
    echo "setup: building sway 1.8.1 failed (log: /tmp/drune-build-sway.log)" >&2
    tail -20 /tmp/drune-build-sway.log >&2
    exit 1
  }
else
  echo "setup: $build_sway not found; the Wayland lock tests will skip" >&2
fi
