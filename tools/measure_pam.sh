#!/usr/bin/env bash
# Measures the round trip of a wrong (and a right) password through the
# password check's child beside PAM's own time for the same check, as a
# throwaway user with a known password. Root only: it makes the user and a
# PAM service like the package's, and removes both at the end.
#
#   tools/measure_pam.sh [BUILD-DIR [ROUNDS]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-8}"
tool="$build/tools/pam_round_trip"
[ "$(id -u)" -eq 0 ] || { echo "measure_pam: needs root (useradd, /etc/pam.d)" >&2; exit 2; }
[ -x "$tool" ] || { echo "measure_pam: no $tool (built with the benchmarks)" >&2; exit 2; }

user="drunemeasure$$"
service="drune-measure-$$"
right="Dune-7-Oasis-$RANDOM"
cleanup() {
  rm -f "/etc/pam.d/$service"
  userdel -f "$user" >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

useradd -M -N -s /usr/sbin/nologin -c "drune measure" "$user"
printf '%s:%s\n' "$user" "$right" | chpasswd
cp "$root/share/pam.d/drune" "/etc/pam.d/$service"
printf '%s\n%s\n' "$right" "not-$right" |
  USER="$user" setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
    "$tool" "$service" "$rounds"
