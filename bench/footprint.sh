#!/usr/bin/env bash
# The monitor's footprint beside its peers, as a user's desktop has it. Every measured client has
# an X server of its own (a private Xvfb with openbox managing the windows), so that the server's
# work for it can be told apart; every process runs on the same processor. Side by side in the
# same run: the monitor (and, when given, an older build of it), xosview, gkrellm, conky and a
# plain Xlib client that repaints once a second (the floor).
# Phases, each SECS seconds (default 60):
#   idle        nothing else happens on the desktops;
#   dragging    on every desktop a window is moved 20 times a second, each move flushed and seen
#               made by reading the window's place back from the server;
#   windows     N more windows (default 500) are open on every desktop; then they close again;
#   notebook    the monitor's settings notebook is opened as a user does (menu, Settings), each
#               of its pages is turned to and seen on the screen, and it is closed again;
#   namespaces  three more monitors, each in a network namespace of its own: one with the
#               shortest intervals, a POP3 mailbox on a local server and two sites pinged every
#               second ("busy"); one with 100 interfaces ("if100"); one with the loopback alone
#               ("if0"), which is what the 100 interfaces are measured against.
# Each phase checks that its load really happened, and stops the run when it did not.
# Per client and phase: CPU from the scheduler's nanosecond counts of every thread
# (/proc/PID/task/*/schedstat), wakeups from the voluntary context switches, and the CPU of the
# client's own X server. PSS and USS from /proc/PID/smaps_rollup at idle and 3 s after the windows
# and after the notebook closed. RUNS runs (default 3), each on fresh servers; min/median/max of
# the runs, the medians as ratios to xosview and to the floor, and the monitor's targets.
# Needs root (network namespaces), the benchmark packages (scripts/install-deps bench) and a build
# into build/ (the load helper is build/bench_xload).
# Usage: bench/footprint.sh [SECS [RUNS [EXECUTABLE [OLDER-EXECUTABLE]]]]
#        WINDOWS=N for another count of windows
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
RUNS=${2:-3}
EXE=${3:-build/tarvex-monitor}
OLD=${4:-}
WINDOWS=${WINDOWS:-500}
XLOAD=$PWD/build/bench_xload
POP3=$PWD/bench/tools/pop3_load.py
for f in "$EXE" "$XLOAD" ${OLD:+"$OLD"}; do
  [ -x "$f" ] || { echo "no $f: build first (cmake -S . -B build && cmake --build build)" >&2; exit 1; }
done
for tool in Xvfb openbox conky xosview gkrellm xprop xdpyinfo taskset python3 ip unshare nsenter; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps bench" >&2; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "needs root: the namespaces phase makes network namespaces" >&2; exit 1; }

# The processor every process runs on: the last one this script may use.
CPU=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')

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
stop_all() {  # the clients first, the window managers and the servers last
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

# The busy monitor's profile: every interval at its shortest, the mail checked on a local POP3
# server, two sites pinged.
write_busy_profile() {
  cat > "$1" <<'EOF'
[Zelko]
iEncripted = int32 0
iCPUInterval = int32 1
iRAMInterval = int32 1
iIPInterval = int32 1
iMailEnabled = int32 1
iMailInterval = int32 10
iMailBeep = int32 0
iMailNotify = int32 0
iConnInterval = int32 1
iConnBeep = int32 0
iConnNotify = int32 0
cMailServ = "127.0.0.1" size 262
cMailPort = "11110" size 262
cMailUser = "bench" size 262
cMailPass = "bench" size 262
cConnSites = "127.0.0.1\n127.0.0.2\n\0"
EOF
}

# ---- desktops and clients ---------------------------------------------------------------------
declare -A disp xvfb pid openers
names=()

free_display() {
  local base=${TARVEX_DISPLAY_BASE:-150} n
  for n in $(seq "$((base + 5))" "$((base + 49))"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then echo "$n"; return; fi
  done
}

# A private X server with openbox for the named client.
start_desktop() {
  local name=$1 n
  n=$(free_display)
  [ -n "$n" ] || { echo "no free display" >&2; exit 1; }
  taskset -c "$CPU" Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=("$!")
  xvfb[$name]=$!
  disp[$name]=":$n"
  for _ in $(seq 100); do xdpyinfo -display ":$n" >/dev/null 2>&1 && break; sleep 0.1; done
  mkdir -p "$work/home"
  DISPLAY=":$n" HOME="$work/home" taskset -c "$CPU" openbox --sm-disable >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do
    DISPLAY=":$n" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
    sleep 0.1
  done
  echo "openbox did not start on :$n" >&2; exit 1
}

# Starts the named client on a desktop of its own.
start_client() {
  local name=$1; shift
  start_desktop "$name"
  DISPLAY=${disp[$name]} taskset -c "$CPU" "$@" >/dev/null 2>&1 &
  pids+=("$!")
  pid[$name]=$!
  names+=("$name")
}

# A copy of the monitor in a folder of its own, beside which it keeps its profile.
monitor_copy() {  # folder executable
  rm -rf "$1"
  mkdir -p "$1"
  cp "$2" "$1/tarvex-monitor"
}

sample() {  # the CPU and switch counts of the clients, and the CPU of their servers
  local out="" n
  for n in "$@"; do out+="$(cpuus "${pid[$n]}") $(switches "${pid[$n]}") $(cpuus "${xvfb[$n]}") "; done
  echo "$out"
}
record_phase() {  # phase, seconds, samples before and after, the clients
  local phase=$1 secs=$2 i=0 n
  read -r -a a <<< "$3"
  read -r -a b <<< "$4"
  shift 4
  for n in "$@"; do
    local cpu=$(( (b[3*i] - a[3*i]) * 60 / secs / 1000 ))
    local xcpu=$(( (b[3*i+2] - a[3*i+2]) * 60 / secs / 1000 ))
    local wake; wake=$(awk -v w="$(( b[3*i+1] - a[3*i+1] ))" -v s="$secs" 'BEGIN { printf "%.2f", w / s }')
    echo "$run $n $phase cpu $cpu" >> "$results"
    echo "$run $n $phase wakeups $wake" >> "$results"
    echo "$run $n $phase xcpu $xcpu" >> "$results"
    i=$((i + 1))
  done
}
record_memory() {  # phase, the clients
  local phase=$1 n; shift
  for n in "$@"; do
    read -r pss uss <<< "$(memkb "${pid[$n]}")"
    echo "$run $n $phase pss $pss" >> "$results"
    echo "$run $n $phase uss $uss" >> "$results"
  done
}
alive() {  # when, the clients
  local when=$1 n; shift
  for n in "$@"; do
    kill -0 "${pid[$n]}" 2>/dev/null || { echo "$n stopped $when" >&2; exit 1; }
  done
}

for run in $(seq "$RUNS"); do
  names=()
  monitor_copy "$work/mon" "$EXE"
  start_client tarvex "$work/mon/tarvex-monitor"
  monitors=(tarvex)
  if [ -n "$OLD" ]; then
    monitor_copy "$work/old" "$OLD"
    start_client older "$work/old/tarvex-monitor"
    monitors+=(older)
  fi
  start_client xosview env HOME="$work/home" xosview -geometry 300x200+20+250
  start_client gkrellm env HOME="$work/home" gkrellm -g +900+20
  start_client conky conky -q -c "$work/conky.conf"
  start_client floor "$XLOAD" floor
  sleep 5  # all started, fonts loaded, first samples taken
  alive "at the start" "${names[@]}"

  # ---- idle
  s0=$(sample "${names[@]}"); sleep "$SECS"; s1=$(sample "${names[@]}")
  record_phase idle "$SECS" "$s0" "$s1" "${names[@]}"
  alive "while idle" "${names[@]}"
  record_memory idle "${names[@]}"

  # ---- dragging: a window moved on every desktop
  for n in "${names[@]}"; do
    DISPLAY=${disp[$n]} taskset -c "$CPU" "$XLOAD" drag "$((SECS + 2))" > "$work/drag.$n" &
    pids+=("$!")
  done
  sleep 1
  s0=$(sample "${names[@]}"); sleep "$SECS"; s1=$(sample "${names[@]}")
  sleep 2
  record_phase dragging "$SECS" "$s0" "$s1" "${names[@]}"
  for n in "${names[@]}"; do
    read -r _ asked _ seen < "$work/drag.$n" || true
    # the load happened: nearly every move was seen made on the screen
    if [ "$((${seen:-0} * 100))" -lt "$((${asked:-1} * 90))" ]; then
      echo "the window dragged on $n's desktop made only ${seen:-0} of ${asked:-?} moves" >&2; exit 1
    fi
  done
  echo "run $run: on each desktop at least 90 % of the moves seen made ($seen of $asked on floor's)" >&2

  # ---- windows: N more on every desktop, then closed
  for n in "${names[@]}"; do
    : > "$work/windows.$n"
    DISPLAY=${disp[$n]} taskset -c "$CPU" "$XLOAD" windows "$WINDOWS" "$((SECS + 3))" > "$work/windows.$n" &
    pids+=("$!")
    openers[$n]=$!
  done
  for n in "${names[@]}"; do
    for _ in $(seq 900); do [ -s "$work/windows.$n" ] && break; sleep 0.1; done
    read -r _ _ _ mapped < "$work/windows.$n" || true
    if [ "${mapped:-0}" != "$WINDOWS" ]; then echo "only ${mapped:-0} of $WINDOWS windows mapped on $n's desktop" >&2; exit 1; fi
  done
  sleep 3  # the window managers have decorated and listed them
  s0=$(sample "${names[@]}"); sleep "$SECS"; s1=$(sample "${names[@]}")
  record_phase windows "$SECS" "$s0" "$s1" "${names[@]}"
  for n in "${names[@]}"; do wait "${openers[$n]}" || true; done
  sleep 3  # they have closed and the clients have seen them go
  alive "with the windows" "${names[@]}"
  record_memory after-windows "${monitors[@]}"
  echo "run $run: $WINDOWS windows mapped on each desktop" >&2

  # ---- notebook: opened, every page turned to, closed
  for n in "${monitors[@]}"; do
    DISPLAY=${disp[$n]} taskset -c "$CPU" "$XLOAD" notebook 10 > "$work/notebook.$n" &
    pids+=("$!")
    openers[$n]=$!
  done
  t0=$(date +%s%N); s0=$(sample "${monitors[@]}")
  for n in "${monitors[@]}"; do wait "${openers[$n]}" || true; done
  s1=$(sample "${monitors[@]}"); t1=$(date +%s%N)
  record_phase notebook "$(( (t1 - t0 + 500000000) / 1000000000 ))" "$s0" "$s1" "${monitors[@]}"
  for n in "${monitors[@]}"; do
    read -r _ _ opened _ pages _ closed < "$work/notebook.$n" || true
    if [ "${opened:-0}" != 1 ] || [ "${pages:-0}" -lt 7 ] || [ "${closed:-0}" != 1 ]; then
      echo "$n's notebook: $(cat "$work/notebook.$n") (wanted opened 1, pages 7, closed 1)" >&2; exit 1
    fi
  done
  sleep 3
  alive "after the notebook" "${monitors[@]}"
  record_memory after-notebook "${monitors[@]}"
  echo "run $run: the notebook opened, showed its 7 pages and closed" >&2
  stop_all

  # ---- namespaces: the busy monitor, and 100 interfaces against the loopback alone
  names=()
  monitor_copy "$work/busy" "$EXE"
  write_busy_profile "$work/busy/tarvex-monitor.ini"
  start_client busy unshare -n sh -c "ip link set lo up
    python3 '$POP3' 11110 '$work/pop3.count' & echo \$! > '$work/pop3.pid'
    for _ in \$(seq 50); do [ -s '$work/pop3.count' ] && break; sleep 0.1; done
    exec '$work/busy/tarvex-monitor'"
  monitor_copy "$work/if100" "$EXE"
  start_client if100 unshare -n sh -c "ip link set lo up
    for i in \$(seq 0 49); do ip link add va\$i type veth peer name vb\$i && ip link set va\$i up && ip link set vb\$i up; done
    exec '$work/if100/tarvex-monitor'"
  monitor_copy "$work/if0" "$EXE"
  start_client if0 unshare -n sh -c "ip link set lo up; exec '$work/if0/tarvex-monitor'"
  sleep 8  # the interfaces made, the first checks and pings done
  alive "at the start" "${names[@]}"
  pids+=("$(cat "$work/pop3.pid")")
  echos() { nsenter -t "${pid[busy]}" -n awk '$1 == "Icmp:" && !h { for (i = 1; i <= NF; i++) c[i] = $i; h = 1; next }
    $1 == "Icmp:" { for (i = 1; i <= NF; i++) if (c[i] == "OutEchos") print $i }' /proc/net/snmp; }
  checks0=$(cat "$work/pop3.count"); echos0=$(echos)
  s0=$(sample "${names[@]}"); sleep "$SECS"; s1=$(sample "${names[@]}")
  checks1=$(cat "$work/pop3.count"); echos1=$(echos)
  record_phase namespaces "$SECS" "$s0" "$s1" "${names[@]}"
  alive "in their namespaces" "${names[@]}"
  checks=$((checks1 - checks0)) pings=$((echos1 - echos0))
  if [ "$checks" -lt "$((SECS / 10 - 1))" ] || [ "$checks" -lt 1 ]; then
    echo "the busy monitor checked the mail $checks times in $SECS s" >&2; exit 1
  fi
  if [ "$pings" -lt "$SECS" ]; then echo "the busy monitor sent $pings echo requests in $SECS s" >&2; exit 1; fi
  listed=$(nsenter -t "${pid[if100]}" -n awk 'NR > 2' /proc/net/dev | wc -l)
  reading=$(find "/proc/${pid[if100]}/fd" -lname '*net/dev' 2>/dev/null | wc -l)
  if [ "$listed" -lt 101 ] || [ "$reading" -lt 1 ]; then
    echo "the monitor of 100 interfaces sees $listed interfaces and has the statistics open $reading times" >&2; exit 1
  fi
  echo "run $run: busy: $checks mail checks, $pings echo requests; if100: $listed interfaces listed" >&2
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
def m(n, p, k, scale=1.0): return med(rows[(n, p, k)]) / scale if rows.get((n, p, k)) else None
print("medians of %s runs [min..max]" % sys.argv[2])
phases = ["idle", "dragging", "windows", "notebook", "namespaces"]
for metric, title in (("cpu", "ms/min (CPU)"), ("wakeups", "wakeups/s"), ("xcpu", "its X server, ms/min")):
    print("\n%-8s" % title[:8] + "".join("%-22s" % p for p in phases) + "   " + title)
    for n in names:
        print("%-8s" % n + "".join("%-22s" % cell((n, p, metric)) for p in phases))
mem = [("idle", "pss"), ("idle", "uss"), ("after-windows", "uss"), ("after-notebook", "uss")]
print("\n%-8s" % "MB" + "".join("%-22s" % (p + " " + k.upper()) for p, k in mem))
for n in names:
    if rows.get((n, "idle", "pss")):
        print("%-8s" % n + "".join("%-22s" % cell((n, p, k), 1024, "{:.2f}") for p, k in mem))
print("\nratios of the medians (to xosview / to the floor):")
def r(a, b): return "%.2f" % (a / b) if a is not None and b else "-"
for n in names:
    if not rows.get((n, "idle", "cpu")) or n in ("busy", "if100", "if0"): continue
    out = []
    for p, k, label in (("idle", "cpu", "idle CPU"), ("dragging", "cpu", "dragging CPU"), ("windows", "cpu", "windows CPU"),
                        ("idle", "wakeups", "idle wakeups"), ("idle", "xcpu", "idle X server"), ("idle", "pss", "PSS")):
        out.append("%s %s / %s" % (label, r(m(n, p, k), m("xosview", p, k)), r(m(n, p, k), m("floor", p, k))))
    print("  %-8s %s" % (n, ";  ".join(out)))
idle, drag, win = m("tarvex", "idle", "cpu"), m("tarvex", "dragging", "cpu"), m("tarvex", "windows", "cpu")
wake, pss = m("tarvex", "idle", "wakeups"), m("tarvex", "idle", "pss", 1024)
uss0, ussw, ussn = m("tarvex", "idle", "uss", 1024), m("tarvex", "after-windows", "uss", 1024), m("tarvex", "after-notebook", "uss", 1024)
if100, if0, busy = m("if100", "namespaces", "cpu"), m("if0", "namespaces", "cpu"), m("busy", "namespaces", "cpu")
x = m("xosview", "idle", "cpu")
def verdict(ok): return "met" if ok else "MISSED"
print("\nthe busy monitor (shortest intervals, mail and pings): %.0f ms/min, %.2f x the loopback-only monitor beside it" % (busy, busy / if0))
print("targets (medians):")
print("  idle CPU <= xosview's (%.0f <= %.0f ms/min): %s" % (idle, x, verdict(idle <= x)))
print("  dragging <= 1.2 x idle (%.0f <= %.0f ms/min): %s" % (drag, 1.2 * idle, verdict(drag <= 1.2 * idle)))
print("  windows open <= 1.2 x idle (%.0f <= %.0f ms/min): %s" % (win, 1.2 * idle, verdict(win <= 1.2 * idle)))
print("  wakeups <= 5/s (%.1f/s): %s" % (wake, verdict(wake <= 5)))
print("  100 interfaces <= 1.2 x the loopback alone (%.0f <= %.0f ms/min): %s" % (if100, 1.2 * if0, verdict(if100 <= 1.2 * if0)))
print("  PSS <= 2 MB (%.2f MB): %s" % (pss, verdict(pss <= 2)))
print("  USS after the windows closed within 0.2 MB of idle (%.2f -> %.2f MB): %s" % (uss0, ussw, verdict(ussw - uss0 <= 0.2)))
print("  USS after the notebook closed within 0.2 MB of idle (%.2f -> %.2f MB): %s" % (uss0, ussn, verdict(ussn - uss0 <= 0.2)))
EOF
