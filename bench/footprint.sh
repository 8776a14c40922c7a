#!/usr/bin/env bash
# The monitor's footprint beside its peers, as a user's desktop has it: one private Xvfb with
# openbox managing the windows, every client pinned to the same processor, side by side in the
# same run: the monitor (and, when given, an older build of it), xosview, gkrellm, conky and a
# plain Xlib client that repaints once a second (the floor).
# Phases, each SECS seconds (default 60):
#   idle      nothing else happens on the desktop;
#   dragging  a window is moved 20 times a second, each move flushed and seen made by reading
#             the window's place back from the server;
#   windows   N more windows (default 500) are open; then they close again.
# Per client and phase: CPU from the scheduler's nanosecond counts of every thread
# (/proc/PID/task/*/schedstat), wakeups from the voluntary context switches, and after the idle
# phase and after the windows closed, PSS and USS from /proc/PID/smaps_rollup. RUNS runs
# (default 3), each on a fresh server; min/median/max of the runs, the medians as ratios to
# xosview and to the floor, and the monitor's targets.
# Needs the benchmark packages (scripts/install-deps bench) and a build into build/ (the load
# helper is build/bench_xload).
# Usage: bench/footprint.sh [SECS [RUNS [EXECUTABLE [OLDER-EXECUTABLE]]]]
#        WINDOWS=N for another count of windows
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
RUNS=${2:-3}
EXE=${3:-build/tarvex-monitor}
OLD=${4:-}
WINDOWS=${WINDOWS:-500}
XLOAD=build/bench_xload
for f in "$EXE" "$XLOAD" ${OLD:+"$OLD"}; do
  [ -x "$f" ] || { echo "no $f: build first (cmake -S . -B build && cmake --build build)" >&2; exit 1; }
done
for tool in Xvfb openbox conky xosview gkrellm xprop xdpyinfo taskset python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps bench" >&2; exit 1; }
done

# The processor every client runs on: the last one this script may use.
CPU=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')

free_display() {
  local base=${TARVEX_DISPLAY_BASE:-150}
  for n in $(seq "$((base + 5))" "$((base + 49))"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then echo "$n"; return; fi
  done
}
cpuus() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }
# Wakeups: the voluntary context switches of every thread, each the end of one sleep (a
# preemption by a busy machine is no wakeup).
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }'
}
# PSS and USS (private clean + private dirty) in kB.
memkb() {
  awk '/^Pss:/ { p = $2 } /^Private_(Clean|Dirty):/ { u += $2 } END { printf "%d %d", p, u }' "/proc/$1/smaps_rollup"
}

work=$(mktemp -d)
results="$work/results"
: > "$results"
pids=()
stop_all() {  # the clients first, the window manager and the server last
  local i p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    p=${pids[$i]}
    kill -TERM "$p" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  pids=()
}
cleanup() { stop_all; rm -rf "$work"; }
trap cleanup EXIT

iface=$(awk 'NR > 1 && $2 == "00000000" { print $1; exit }' /proc/net/route 2>/dev/null || true)
iface=${iface:-lo}
cat > "$work/conky.conf" <<EOF
conky.config = {
  out_to_x = true, out_to_console = false, own_window = true, own_window_type = 'normal',
  own_window_title = 'conky', update_interval = 1, double_buffer = false, background = false,
  alignment = 'top_left', gap_x = 500, gap_y = 60, use_xft = true, font = 'DejaVu Sans Mono:size=8',
  minimum_width = 300, total_run_times = 0,
};
conky.text = [[CPU \${cpu}%  Mem free \${memfree}  Up \${uptime_short}  \${time %H:%M:%S}
Net \${downspeed $iface} in  \${upspeed $iface} out]]
EOF

# names[i] runs as pid clients[i]
names=()
clients=()
start_client() {
  local name=$1; shift
  taskset -c "$CPU" "$@" >/dev/null 2>&1 &
  pids+=("$!")
  names+=("$name")
  clients+=("$!")
}

sample() {  # the CPU and switch counts of every client, and of the X server, on one line
  local out=""
  for p in "${clients[@]}" "$xvfb"; do out+="$(cpuus "$p") $(switches "$p") "; done
  echo "$out"
}
record_phase() {  # phase, seconds, the samples before and after
  local phase=$1 secs=$2
  read -r -a a <<< "$3"
  read -r -a b <<< "$4"
  local i=0
  for name in "${names[@]}" xvfb; do
    local cpu=$(( (b[2*i] - a[2*i]) * 60 / secs / 1000 ))
    local wake; wake=$(awk -v w="$(( b[2*i+1] - a[2*i+1] ))" -v s="$secs" 'BEGIN { printf "%.2f", w / s }')
    echo "$run $name $phase cpu $cpu" >> "$results"
    echo "$run $name $phase wakeups $wake" >> "$results"
    i=$((i + 1))
  done
}
record_memory() {  # phase
  local i=0
  for name in "${names[@]}"; do
    read -r pss uss <<< "$(memkb "${clients[$i]}")"
    echo "$run $name $1 pss $pss" >> "$results"
    echo "$run $name $1 uss $uss" >> "$results"
    i=$((i + 1))
  done
}

for run in $(seq "$RUNS"); do
  dnum=$(free_display)
  [ -n "$dnum" ] || { echo "no free display" >&2; exit 1; }
  export DISPLAY=":$dnum"
  names=(); clients=()
  taskset -c "$CPU" Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  rm -rf "$work/mon" "$work/old" "$work/home"
  mkdir -p "$work/mon" "$work/old" "$work/home"
  HOME="$work/home" taskset -c "$CPU" openbox --sm-disable >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start" >&2; exit 1; }

  cp "$EXE" "$work/mon/tarvex-monitor"
  # each monitor keeps a fresh profile of its own, away from the user's
  start_client tarvex env XDG_CONFIG_HOME="$work/mon/config" "$work/mon/tarvex-monitor"
  if [ -n "$OLD" ]; then
    cp "$OLD" "$work/old/tarvex-monitor"
    start_client older env XDG_CONFIG_HOME="$work/old/config" "$work/old/tarvex-monitor"
  fi
  start_client xosview env HOME="$work/home" xosview -geometry 300x200+20+250
  start_client gkrellm env HOME="$work/home" gkrellm -g +900+20
  start_client conky conky -q -c "$work/conky.conf"
  start_client floor "$XLOAD" floor
  sleep 5  # all started, fonts loaded, first samples taken
  for i in "${!clients[@]}"; do
    kill -0 "${clients[$i]}" 2>/dev/null || { echo "${names[$i]} did not keep running" >&2; exit 1; }
  done

  s0=$(sample); sleep "$SECS"; s1=$(sample)
  record_phase idle "$SECS" "$s0" "$s1"
  for i in "${!clients[@]}"; do
    kill -0 "${clients[$i]}" 2>/dev/null || { echo "${names[$i]} stopped while idle" >&2; exit 1; }
  done
  record_memory idle

  taskset -c "$CPU" "$XLOAD" drag "$((SECS + 2))" > "$work/drag.out" &
  dragger=$!
  pids+=("$dragger")
  sleep 1
  s0=$(sample); sleep "$SECS"; s1=$(sample)
  wait "$dragger" || true
  record_phase dragging "$SECS" "$s0" "$s1"
  read -r _ asked _ seen < "$work/drag.out"
  # the load happened: nearly every move was seen made on the screen
  if [ "$((seen * 100))" -lt "$((asked * 90))" ]; then
    echo "the dragged window made only $seen of $asked moves" >&2; exit 1
  fi
  echo "run $run: $seen of $asked moves seen made" >&2

  taskset -c "$CPU" "$XLOAD" windows "$WINDOWS" "$((SECS + 3))" > "$work/windows.out" &
  opener=$!
  pids+=("$opener")
  for _ in $(seq 600); do [ -s "$work/windows.out" ] && break; sleep 0.1; done
  read -r _ want _ mapped < "$work/windows.out" || true
  if [ "${mapped:-0}" != "$WINDOWS" ]; then echo "only ${mapped:-0} of $WINDOWS windows mapped" >&2; exit 1; fi
  sleep 1
  s0=$(sample); sleep "$SECS"; s1=$(sample)
  record_phase windows "$SECS" "$s0" "$s1"
  wait "$opener" || true
  sleep 3  # they have closed and the clients have seen them go
  record_memory after-windows
  echo "run $run: $mapped windows mapped" >&2

  stop_all
done

python3 - "$results" "$RUNS" <<'EOF'
import sys, collections
rows = collections.defaultdict(list)
names = []
for line in open(sys.argv[1]):
    run, name, phase, metric, value = line.split()
    rows[(name, phase, metric)].append(float(value))
    if name not in names: names.append(name)
def med(v): s = sorted(v); return s[len(s) // 2]
def cell(k, scale=1.0, fmt="{:.1f}"):
    v = rows.get(k)
    if not v: return "-"
    s = sorted(x / scale for x in v)
    return (fmt + " [" + fmt + ".." + fmt + "]").format(med(s), s[0], s[-1])
print("medians of %s runs [min..max]" % sys.argv[2])
cols = [("idle", "cpu", "idle ms/min"), ("dragging", "cpu", "dragging ms/min"), ("windows", "cpu", "windows ms/min"),
        ("idle", "wakeups", "idle wakeups/s"), ("dragging", "wakeups", "dragging wakeups/s"),
        ("windows", "wakeups", "windows wakeups/s")]
print("%-8s" % "" + "".join("%-24s" % c[2] for c in cols))
for n in names:
    print("%-8s" % n + "".join("%-24s" % cell((n, p, m)) for p, m, _ in cols))
print("%-8s%-24s%-24s%-24s%-24s" % ("", "PSS MB idle", "USS MB idle", "PSS MB after windows", "USS MB after windows"))
for n in names:
    if n == "xvfb": continue
    print("%-8s" % n + "".join("%-24s" % cell((n, p, m), 1024, "{:.2f}")
                               for p, m in (("idle", "pss"), ("idle", "uss"), ("after-windows", "pss"), ("after-windows", "uss"))))
def m(n, p, k): return med(rows[(n, p, k)]) if rows.get((n, p, k)) else None
print("ratios of the medians (to xosview / to the floor):")
for n in names:
    if n == "xvfb": continue
    out = []
    for p, k, label in cols[:4] + [("idle", "pss", "PSS")]:
        v, x, f = m(n, p, k), m("xosview", p, k), m("floor", p, k)
        r = lambda a, b: "%.2f" % (a / b) if a is not None and b else "-"
        out.append("%s %s / %s" % (label.split()[0] + ("" if label == "PSS" else " " + k), r(v, x), r(v, f)))
    print("  %-8s %s" % (n, ";  ".join(out)))
idle, drag, win = m("tarvex", "idle", "cpu"), m("tarvex", "dragging", "cpu"), m("tarvex", "windows", "cpu")
wake, pss = m("tarvex", "idle", "wakeups"), m("tarvex", "idle", "pss") / 1024
uss0, uss1 = m("tarvex", "idle", "uss") / 1024, m("tarvex", "after-windows", "uss") / 1024
x = m("xosview", "idle", "cpu")
def verdict(ok): return "met" if ok else "MISSED"
print("targets (medians):")
print("  idle CPU <= xosview's (%.0f <= %.0f ms/min): %s" % (idle, x, verdict(idle <= x)))
print("  dragging <= 1.2 x idle (%.0f <= %.0f ms/min): %s" % (drag, 1.2 * idle, verdict(drag <= 1.2 * idle)))
print("  windows open <= 1.2 x idle (%.0f <= %.0f ms/min): %s" % (win, 1.2 * idle, verdict(win <= 1.2 * idle)))
print("  wakeups <= 5/s (%.1f/s): %s" % (wake, verdict(wake <= 5)))
print("  PSS <= 2 MB (%.2f MB): %s" % (pss, verdict(pss <= 2)))
print("  USS after the windows closed within 0.2 MB of idle (%.2f -> %.2f MB): %s" % (uss0, uss1, verdict(uss1 - uss0 <= 0.2)))
EOF
