#!/usr/bin/env bash
# Soak benchmark (not a test): the monitor runs for MINUTES on a private Xvfb with its shortest
# intervals (every sampler each second, a mail check every 10 s against a local POP3 server, the
# connectivity watch probing 127.0.0.1 every second) while traffic flows on the loopback
# interface it shows. Every SAMPLE seconds it prints the monitor's resident memory, open
# descriptors and threads; at the end the slope of the resident memory per hour, fitted over the
# samples after the first minute.
# Usage: bench/soak.sh [MINUTES [SAMPLE]]   (default 10 minutes, a sample every 10 s; after a
# build into build/, or BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES=${1:-10}
SAMPLE=${2:-10}
EXE=${BUILD_DIR:-build}/tarvex-monitor
[ -x "$EXE" ] || { echo "build first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
seconds=$((MINUTES * 60))

disp=""
for n in $(seq "$(( ${TARVEX_DISPLAY_BASE:-90} + 60 ))" "$(( ${TARVEX_DISPLAY_BASE:-90} + 99 ))"); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then disp=":$n"; break; fi
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.1; done

python3 bench/soak_peers.py "$((seconds + 30))" "$work/port" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

cp "$EXE" "$work/tarvex-monitor"
cat >"$work/tarvex-monitor.ini" <<INI
[Zelko]
iEncripted = int32 0
iMailEnabled = int32 1
iMailInterval = int32 10
iMailBeep = int32 1
cMailServ = "127.0.0.1" size 262
cMailPort = "$port" size 262
cMailUser = "soak" size 262
cMailPass = "soak" size 262
iCPUInterval = int32 1
iCPUGraph = int32 2
iIPInterval = int32 1
iIPGraphEnabled = int32 2
iIPTotals = int32 2
iIPCurrent = int32 0
iRAMInterval = int32 1
iRAMUptime = int32 1
iRAMClock = int32 1
iConnInterval = int32 1
cConnSites = "127.0.0.1\n\0"
INI

DISPLAY=$disp "$work/tarvex-monitor" &
mon=$!
pids+=("$mon")
echo "soak: ${MINUTES} min on $disp, POP3 on 127.0.0.1:$port, a sample every ${SAMPLE} s"
printf '%8s %10s %5s %8s\n' seconds rss_kb fds threads
start=$SECONDS
samples="$work/samples"
: >"$samples"
while [ $((SECONDS - start)) -le "$seconds" ]; do
  [ -d "/proc/$mon" ] || { echo "the monitor ended early" >&2; exit 1; }
  t=$((SECONDS - start))
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$mon/status")
  thr=$(awk '/^Threads:/ {print $2}' "/proc/$mon/status")
  fds=$(ls "/proc/$mon/fd" | wc -l)
  printf '%8d %10d %5d %8d\n' "$t" "$rss" "$fds" "$thr"
  echo "$t $rss $fds $thr" >>"$samples"
  sleep "$SAMPLE"
done
kill -TERM "$mon"
wait "$mon" || true
echo "mail checks answered: $(cat "$work/port.checks" 2>/dev/null || echo 0)"
awk '$1 >= 60 {
       n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2; last = $2; if (n == 1) first = $2
       if (n == 1 || $3 < fmin) fmin = $3; if (n == 1 || $3 > fmax) fmax = $3
       if (n == 1 || $4 < tmin) tmin = $4; if (n == 1 || $4 > tmax) tmax = $4
     }
     END {
       if (n < 2) { print "too few samples after the first minute for a slope"; exit }
       slope = (n * sxy - sx * sy) / (n * sxx - sx * sx) * 3600
       printf "after the first minute (%d samples): RSS %d kB to %d kB, slope %.1f kB per hour; descriptors %d to %d; threads %d to %d\n", n, first, last, slope, fmin, fmax, tmin, tmax
     }' "$samples"
