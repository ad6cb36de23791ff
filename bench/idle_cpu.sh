#!/usr/bin/env bash
# idle_cpu_percent: CPU time the weft demo's process uses over 5 s once its
# animation has stopped (Wine + Xvfb), as a percentage of one core. Nothing
# moves, so no frames should be drawn: the goal is at most 1 %.
# Builds the demo (Windows preset) and runs it in a throwaway Wine session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
results=${LUMIO_BENCH_RESULTS:-$root/dist/bench/results.jsonl}
mkdir -p "$(dirname "$results")"

LUMIO_MINGW_DEPS=$("$root/scripts/mingw-deps.sh" | tail -1)
export LUMIO_MINGW_DEPS
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release --target weft-demo >/dev/null
demo=$root/build/windows-release/weft/examples/weft-demo.exe

template=$(ls -d "$HOME"/.cache/lumio/wine-template-* 2>/dev/null | head -1)
[[ -f $template/.complete ]] || { echo "idle_cpu: no Wine template (run ./dev setup)" >&2; exit 1; }
session=$(mktemp -d "${TMPDIR:-/tmp}/lumio-idle.XXXXXX")
export WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export HOME=$session/home XDG_CACHE_HOME=$session/home/.cache WINEPREFIX=$session/prefix
mkdir -p "$HOME"
cp -a "$template" "$WINEPREFIX"
n=$((500 + RANDOM % 400))
while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill $xvfb >/dev/null 2>&1 || true
  rm -rf "$session"
}
trap cleanup EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
wineserver -p

log=$session/demo.log
wine "$demo" --animate 2 --seconds 20 2>"$log" &
for _ in $(seq 300); do
  grep -q "^weft demo: animation stopped" "$log" 2>/dev/null && break
  sleep 0.1
done
grep -q "^weft demo: animation stopped" "$log" || { cat "$log" >&2; exit 1; }
pid=$(pgrep -f 'weft-demo\.exe' | head -1)
[[ -n $pid ]] || { echo "idle_cpu: demo process not found" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
sleep 0.5
t0=$(ticks)
start=$(date +%s.%N)
sleep 5
t1=$(ticks)
end=$(date +%s.%N)
percent=$(awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$start" -v e="$end" \
  'BEGIN { printf "%.2f", 100 * (b - a) / hz / (e - s) }')
echo "idle_cpu_percent: $percent % of one core over 5 s (goal <= 1)"
printf '{"name":"idle_cpu_percent","value":%s,"unit":"%%"}\n' "$percent" >>"$results"
