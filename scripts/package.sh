#!/usr/bin/env bash
# Builds the Debian package from what is committed (HEAD), in a temporary
# directory so that the checkout stays clean; checks it with lintian and the
# desktop-entry and AppStream validators; installs it, runs the installed
# program, checks where each file landed, and purges it again (also when a
# step fails). Prints the time the build took and the installed size.
#
#   scripts/package.sh [OUT-DIR]     OUT-DIR keeps the .deb and the logs
#
# The build runs with DEB_BUILD_OPTIONS=nocheck: scripts/test.sh runs it right
# after every test has run in the normal and the sanitizer build.
# `dpkg-buildpackage -us -uc -b` without nocheck runs them in dh_auto_test too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

fail() {
  echo "package: $*" >&2
  exit 1
}

for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli git python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
if dpkg-query -W -f='${Status}' drune 2>/dev/null | grep -q 'install ok installed'; then
  fail "a drune package is installed already; this script installs and purges its own, so remove that one first"
fi

git -C "$root" rev-parse -q --verify HEAD >/dev/null || fail "$root is not a git checkout with a commit"

work="$(mktemp -d "${TMPDIR:-/tmp}/drune-package.XXXXXX")"
installed=0
cleanup() {
  status=$?
  if [ "$installed" -eq 1 ]; then
    $sudo dpkg --purge drune >"$work/purge.log" 2>&1 || {
      echo "package: purging drune failed:" >&2
      cat "$work/purge.log" >&2
    }
  fi
  if [ -n "${1:-}" ]; then cp "$work"/*.deb "$work"/*.log "$1"/ 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$status"
}
trap 'cleanup "${out:-}"' EXIT
trap 'exit 130' INT TERM HUP PIPE
out=""
if [ $# -gt 0 ]; then
  mkdir -p "$1"
  out="$(cd "$1" && pwd)"
fi

# The package is made of what is committed: HEAD, as a clean clone would have it.
mkdir "$work/source"
git -C "$root" archive --format=tar HEAD | tar -xf - -C "$work/source"
version="$(sed -n 's/^project(drune VERSION \([^ )]*\).*/\1/p' "$work/source/CMakeLists.txt")"
[ -n "$version" ] || fail "no project(drune VERSION ...) in CMakeLists.txt"
changelog="$(sed -n '1s/^drune (\([^)]*\)).*/\1/p' "$work/source/debian/changelog")"
[ "$changelog" = "$version" ] ||
  fail "debian/changelog's version ($changelog) is not project()'s ($version)"

src="$work/drune-$version"
mv "$work/source" "$src"
# The source package too, for lintian's checks of debian/.
(cd "$work" && dpkg-source -b "$(basename "$src")") >"$work/source.log" 2>&1 ||
  { cat "$work/source.log" >&2; fail "dpkg-source -b failed"; }

echo "package: building drune $version (nocheck)"
start="$(date +%s%N)"
if ! (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" \
      dpkg-buildpackage -us -uc -b -Pnocheck) >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log" | cut -c1-400 >&2
  fail "dpkg-buildpackage failed (the lines above end its log)"
fi
build_ms=$((($(date +%s%N) - start) / 1000000))
deb="$work/drune_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "dpkg-buildpackage made no $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"

# Lintian: errors and warnings fail unless debian/drune.lintian-overrides says why not.
lintian --fail-on error,warning --display-info --show-overrides "$work/drune_$version.dsc" "$deb" \
  >"$work/lintian.log" 2>&1 ||
  lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" | sed 's/^/lintian: /' || true
[ "${lintian_status:-0}" -eq 0 ] || fail "lintian found errors or warnings"

echo "package: installing"
installed=1
$sudo dpkg -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "dpkg -i failed"; }

desktop=/usr/share/applications/drune-settings.desktop
metainfo=/usr/share/metainfo/org.drune.drune.metainfo.xml
report="$(desktop-file-validate "$desktop" 2>&1)" || true
[ -z "$report" ] || { echo "$report" >&2; fail "desktop-file-validate finds fault with $desktop"; }
report="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || true
if ! grep -q 'Validation was successful' <<<"$report" || grep -q '^[EWI]: ' <<<"$report"; then
  echo "$report" >&2
  fail "appstreamcli finds fault with $metainfo"
fi

# The installed program, run away from the checkout with a home of its own.
mkdir "$work/run" "$work/home"
got="$(cd "$work/run" && /usr/bin/drune --version)"
[ "$got" = "drune $version" ] || fail "/usr/bin/drune --version says \"$got\""
set +e
(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" /usr/bin/drune --headless \
  --max-ms=500 --windir="$work/run/win" --shot="$work/run/s.png" /s) >"$work/run.log" 2>&1
run_status=$?
set -e
[ "$run_status" -eq 3 ] || { cat "$work/run.log" >&2; fail "the headless run ended with $run_status, not 3"; }
[ "$(head -c 8 "$work/run/s.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "the headless run wrote no PNG screenshot"

# Every file where it belongs, and nothing else in the package.
expected=(
  /usr/bin/drune
  /etc/pam.d/drune
  /usr/share/man/man1/drune.1.gz
  /usr/share/xscreensaver/config/drune.xml
  "$desktop"
  "$metainfo"
  /usr/share/doc/drune/copyright
  /usr/share/doc/drune/changelog.gz
)
for size in 16 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/drune.png")
done
mapfile -t files < <(dpkg -L drune | while read -r f; do [ -d "$f" ] || echo "$f"; done | sort)
mapfile -t want < <(printf '%s\n' "${expected[@]}" | sort)
if [ "${files[*]}" != "${want[*]}" ]; then
  diff <(printf '%s\n' "${want[@]}") <(printf '%s\n' "${files[@]}") | sed 's/^/package: /' >&2
  fail "the package's files are not the expected ones (< expected, > in the package)"
fi
# The icons: 8-bit RGBA of their sizes, each the 32 px one scaled nearest-neighbour
# (pixel x, y is pixel x * 32 / size, y * 32 / size), its mask as alpha.
icon_args=()
for size in 16 32 48 64 128 256; do
  icon_args+=("$size=/usr/share/icons/hicolor/${size}x${size}/apps/drune.png")
done
python3 - "${icon_args[@]}" <<'EOF' || fail "the installed icons are not right"
import struct, sys, zlib

def read_rgba(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit(f'{path}: not a PNG file')
    pos, idat, ihdr = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            ihdr = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + n
    w, h, depth, colour, _, _, interlace = ihdr
    if (depth, colour, interlace) != (8, 6, 0):
        sys.exit(f'{path}: not 8-bit RGBA without interlace')
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, [[bytes(r[x * 4:x * 4 + 4]) for x in range(w)] for r in rows]

icons = {int(a.split('=')[0]): read_rgba(a.split('=')[1]) for a in sys.argv[1:]}
w32, _, base = icons[32]
for size, (w, h, px) in icons.items():
    if (w, h) != (size, size):
        sys.exit(f'the {size} px icon is {w}x{h}')
    for y in range(size):
        for x in range(size):
            if px[y][x] != base[y * 32 // size][x * 32 // size]:
                sys.exit(f'the {size} px icon at {x},{y} is not the 32 px one scaled nearest-neighbour')
if base[0][0][3] != 0 or base[16][16][3] != 255:
    sys.exit('the icon\'s corners are not transparent or its middle is not opaque')
EOF
[ "$(stat -c %a /usr/bin/drune)" = 755 ] || fail "/usr/bin/drune is not mode 755"
# The lock's PAM service: a conffile, so that a local edit survives upgrades.
dpkg-query -W -f='${Conffiles}\n' drune | grep -q '^ /etc/pam\.d/drune ' ||
  fail "/etc/pam.d/drune is not a conffile of the package"
grep -qx '@include common-auth' /etc/pam.d/drune || fail "/etc/pam.d/drune does not include common-auth"

installed_size="$(dpkg-deb -f "$deb" Installed-Size)"
du_kib="$(du -ck "${files[@]}" | tail -1 | cut -f1)"
du_bytes="$(du -cb "${files[@]}" | tail -1 | cut -f1)"
deb_bytes="$(stat -c %s "$deb")"

$sudo dpkg --purge drune >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "dpkg --purge failed"; }
installed=0
[ ! -e /usr/bin/drune ] || fail "/usr/bin/drune is still there after the purge"
[ ! -e /etc/pam.d/drune ] || fail "/etc/pam.d/drune is still there after the purge"

printf 'package: %s built in %d.%d s (nocheck), %s bytes\n' "$(basename "$deb")" \
  $((build_ms / 1000)) $((build_ms % 1000 / 100)) "$deb_bytes"
echo "package: installed size: Installed-Size $installed_size KiB; du of its ${#files[@]} files $du_kib KiB ($du_bytes bytes)"
echo "package: lintian, desktop-file-validate and appstreamcli clean; installed, ran and purged"
