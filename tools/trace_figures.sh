# What the measuring scripts read off /proc and off a drune trace; sourced by
# measure_tick_rate.sh, measure_wayland.sh and measure_dark.sh.

# A process's CPU ticks so far (user + system).
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Its CPU time so far in nanoseconds, its threads together: from schedstat
# where the kernel counts it, else from its ticks.
cpu_ns_of() {
  local ns
  ns=$(cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }')
  [ "${ns:-0}" -gt 0 ] || ns=$(( $(ticks_of "$1") * 1000000000 / $(getconf CLK_TCK) ))
  echo "$ns"
}

# How often its threads went to sleep so far: each is a wake-up after.
sleeps_of() { cat "/proc/$1"/task/*/status 2>/dev/null | awk '$1 == "voluntary_ctxt_switches:" { s += $2 } END { printf "%d", s }'; }

# The median of the numbers on standard input, one a line; nan for none.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# count_blits TRACE [FROM_MS]: ticks a second by the traced blits (a tick's
# tiles go left to right, top to bottom; a new edge or a step back starts the
# next tick), from FROM_MS on, up to the picture.
count_blits() {
  awk -v from="${2:-0}" '
    function field(name,   i) { for (i = 3; i <= NF; i++) if (index($i, name "=") == 1) return substr($i, length(name) + 2) + 0; return 0 }
    function tick() { n++; if (n == 1) first = $1; last = $1 }
    done || $1 < from { next }
    $2 == "blt" {
      x = field("x"); y = field("y"); w = field("w")
      if (w > 250) { tick(); done = 1; next }   # the picture; holding follows
      if (n == 0 || w != pw || y < py || (y == py && x <= px)) tick()
      px = x; py = y; pw = w
    }
    END { span = last - first; if (n < 2 || span <= 0) print "nan"; else printf "%.1f\n", (n - 1) * 1000 / span }' "$1" 2>/dev/null || echo nan
}

# rate_field TRACE FIELD: the median of FIELD (ticks, presents) over the rate display's lines.
rate_field() {
  [ -f "$1" ] || { echo nan; return; }
  awk -v f="$2" '$2 == "rate" { for (i = 3; i <= NF; i++) if (index($i, f "=") == 1) print substr($i, length(f) + 2) }' "$1" | median; }
