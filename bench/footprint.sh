#!/usr/bin/env bash
# The monitor's footprint beside a light peer (conky), on one private Xvfb:
#   1. both idle over the same SECS seconds (default 60): CPU time, resident memory, wakeups;
#   2. the monitor's CPU while a second program drags a window 20 times a second (SECS/2);
#   3. the monitor's X traffic while idle (SECS/2), counted by a relay between it and the server.
# Then the targets: idle CPU at most conky's, CPU while dragging at most 1.3 x idle, X traffic at
# most 4 KB/s, at most 12 wakeups a second, RSS at most 8 MB.
# Needs the benchmark packages: scripts/install-deps bench (conky, xdotool).
# Usage: bench/footprint.sh [SECS [EXECUTABLE]]   (after scripts/test or a build into build/;
#        another executable, an older build say, for a comparison)
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
HALF=$((SECS / 2))
EXE=${2:-build/tarvex-monitor}
[ -x "$EXE" ] || { echo "build first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
for tool in conky xdotool Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps bench" >&2; exit 1; }
done

free_display() {
  local base=${TARVEX_DISPLAY_BASE:-150}
  for n in $(seq "$((base + 5))" "$((base + 60))"); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] && [ "$n" != "${1:-}" ]; then echo "$n"; return; fi
  done
}
dnum=$(free_display)
disp=":$dnum"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 50); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.1; done

# CPU time in microseconds, summed over the threads from the scheduler's own nanosecond count
# (the tick-based times in /proc/PID/stat are too coarse for a light process).
cpuus() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s / 1000 }'; }
# Wakeups: the voluntary context switches of every thread, each the end of one sleep (a preemption
# by a busy machine is no wakeup).
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }'
}
rsskb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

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

mkdir -p "$work/mon"
cp "$EXE" "$work/mon/tarvex-monitor"
DISPLAY=$disp "$work/mon/tarvex-monitor" &
mon=$!
pids+=("$mon")
DISPLAY=$disp conky -q -c "$work/conky.conf" >/dev/null 2>&1 &
conky=$!
pids+=("$conky")
sleep 3  # both started, fonts loaded, first samples taken

# ---- 1. idle, side by side ----
m0=$(cpuus $mon); c0=$(cpuus $conky); mw0=$(switches $mon); cw0=$(switches $conky)
sleep "$SECS"
m1=$(cpuus $mon); c1=$(cpuus $conky); mw1=$(switches $mon); cw1=$(switches $conky)
mrss=$(rsskb $mon); crss=$(rsskb $conky)
idle_ms=$(( (m1 - m0) * 60 / SECS / 1000 ))
conky_ms=$(( (c1 - c0) * 60 / SECS / 1000 ))
echo "idle over $SECS s:"
awk -v a="$idle_ms" -v w="$((mw1 - mw0))" -v r="$mrss" -v s="$SECS" \
  'BEGIN { printf "  tarvex  CPU %5d ms/min  RSS %6.1f MB  wakeups %5.1f/s\n", a, r / 1024, w / s }'
awk -v a="$conky_ms" -v w="$((cw1 - cw0))" -v r="$crss" -v s="$SECS" \
  'BEGIN { printf "  conky   CPU %5d ms/min  RSS %6.1f MB  wakeups %5.1f/s\n", a, r / 1024, w / s }'
mwake=$(awk -v w="$((mw1 - mw0))" -v s="$SECS" 'BEGIN { printf "%.1f", w / s }')

# ---- 2. a window dragged 20 times a second ----
xmessage -display "$disp" -geometry +300+300 "dragged" >/dev/null 2>&1 &
pids+=("$!")
sleep 1
dragged=$(DISPLAY=$disp xdotool search --name '^xmessage$' | head -1)
# One xdotool process for the whole drag, a move every 50 ms: the dragging program's own start-up
# costs stay out of the machine's load.
chain=()
x=300
for _ in $(seq $(( (HALF + 3) * 20 ))); do
  x=$(( x >= 700 ? 300 : x + 4 ))
  chain+=(windowmove "$dragged" "$x" 300 sleep 0.05)
done
DISPLAY=$disp xdotool "${chain[@]}" >/dev/null 2>&1 &
dragger=$!
pids+=("$dragger")
sleep 1
d0=$(cpuus $mon)
sleep "$HALF"
d1=$(cpuus $mon)
kill "$dragger" 2>/dev/null || true
drag_ms=$(( (d1 - d0) * 60 / HALF / 1000 ))
echo "while a window is dragged 20 times a second, over $HALF s:"
echo "  tarvex  CPU $drag_ms ms/min"

# ---- 3. X traffic while idle, through a counting relay ----
kill -TERM "$mon" 2>/dev/null || true
wait "$mon" 2>/dev/null || true
rnum=$(free_display "$dnum")
python3 - "$dnum" "$rnum" "$work/relay.count" <<'EOF' &
import os, selectors, socket, sys
server, relay, out = sys.argv[1], sys.argv[2], sys.argv[3]
path = "/tmp/.X11-unix/X" + relay
try: os.unlink(path)
except FileNotFoundError: pass
lst = socket.socket(socket.AF_UNIX); lst.bind(path); lst.listen(4)
sel = selectors.DefaultSelector(); sel.register(lst, selectors.EVENT_READ)
peer = {}; total = [0]
while True:
    for key, _ in sel.select(1.0):
        s = key.fileobj
        if s is lst:
            c, _ = lst.accept(); u = socket.socket(socket.AF_UNIX); u.connect("/tmp/.X11-unix/X" + server)
            peer[c] = u; peer[u] = c
            sel.register(c, selectors.EVENT_READ); sel.register(u, selectors.EVENT_READ)
            continue
        data = s.recv(65536)
        if not data:
            o = peer.pop(s); peer.pop(o, None)
            for x in (s, o): sel.unregister(x); x.close()
            continue
        peer[s].sendall(data); total[0] += len(data)
    with open(out + ".tmp", "w") as f: f.write(str(total[0]))
    os.replace(out + ".tmp", out)
EOF
relay=$!
pids+=("$relay")
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$rnum" ] && break; sleep 0.1; done
DISPLAY=":$rnum" "$work/mon/tarvex-monitor" &
mon=$!
pids+=("$mon")
sleep 4
b0=$(cat "$work/relay.count" 2>/dev/null || echo 0)
sleep "$HALF"
b1=$(cat "$work/relay.count" 2>/dev/null || echo 0)
kill -TERM "$mon" 2>/dev/null || true
wait "$mon" 2>/dev/null || true
kill "$relay" 2>/dev/null || true
rm -f "/tmp/.X11-unix/X$rnum"
xrate=$(awk -v b="$((b1 - b0))" -v s="$HALF" 'BEGIN { printf "%.2f", b / s / 1024 }')
echo "X traffic while idle, over $HALF s:"
echo "  tarvex  $xrate KB/s"

# ---- targets ----
verdict() { if [ "$1" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
echo "targets:"
echo "  idle CPU <= conky's ($idle_ms <= $conky_ms ms/min): $(verdict $((idle_ms <= conky_ms)))"
echo "  CPU while dragging <= 1.3 x idle ($drag_ms <= $((idle_ms * 13 / 10)) ms/min): $(verdict $((drag_ms * 10 <= idle_ms * 13)))"
echo "  X traffic <= 4 KB/s ($xrate KB/s): $(verdict "$(awk -v x="$xrate" 'BEGIN { print (x <= 4) }')")"
echo "  wakeups <= 12/s ($mwake/s): $(verdict "$(awk -v x="$mwake" 'BEGIN { print (x <= 12) }')")"
echo "  RSS <= 8 MB ($((mrss / 1024)).$(( (mrss % 1024) * 10 / 1024 )) MB): $(verdict $((mrss <= 8 * 1024)))"
