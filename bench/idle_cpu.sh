#!/usr/bin/env bash
# The monitor's own CPU use while idle, with docking on (the default) and off, each run for
# SECONDS seconds (default 60) on a private Xvfb with no desktop bar present.
# Usage: bench/idle_cpu.sh [SECONDS]   (after scripts/test or a build into build/)
set -euo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
EXE=build/tarvex-monitor
[ -x "$EXE" ] || { echo "build first: cmake -S . -B build && cmake --build build" >&2; exit 1; }
disp=""
for n in $(seq "$(( ${TARVEX_DISPLAY_BASE:-90} + 60 ))" "$(( ${TARVEX_DISPLAY_BASE:-90} + 99 ))"); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then disp=":$n"; break; fi
done
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.1; done
tick=$(getconf CLK_TCK)

run() {  # $1 = iAttach value
  local dir="$work/attach$1"
  mkdir -p "$dir"
  cp "$EXE" "$dir/tarvex-monitor"
  if [ "$1" = 0 ]; then
    # A first run writes the profile; then docking is switched off in it.
    DISPLAY=$disp "$dir/tarvex-monitor" & local p=$!
    sleep 2; kill -TERM $p 2>/dev/null || true; wait $p 2>/dev/null || true
    if [ ! -f "$dir/tarvex-monitor.ini" ]; then
      printf '[Zelko]\niAttach = int32 0\n' > "$dir/tarvex-monitor.ini"
    else
      sed -i 's/^iAttach = int32 .*/iAttach = int32 0/' "$dir/tarvex-monitor.ini"
    fi
  fi
  DISPLAY=$disp "$dir/tarvex-monitor" & local pid=$!
  sleep 2
  local a b
  a=$(awk '{print $14 + $15}' /proc/$pid/stat)
  sleep "$SECS"
  b=$(awk '{print $14 + $15}' /proc/$pid/stat)
  kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true
  awk -v t=$((b - a)) -v hz="$tick" -v s="$SECS" -v at="$1" \
    'BEGIN { printf "iAttach %d: %.2f s CPU in %d s (%.3f %%)\n", at, t / hz, s, 100 * t / hz / s }'
}
run 1
run 0
