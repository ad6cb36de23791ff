#!/usr/bin/env bash
# End to end under Wine + Xvfb: the weft demo window at 96 and 144 DPI, drawn
# by the default (Direct3D) renderer, which the frame statistics must name. A
# screenshot of the X screen over the window equals the demo's own Capture()
# of the same (still) frame, which the CPU rasteriser draws: at most 0.5 % of
# the pixels may differ by more than 3 % in a channel. The margin covers the
# two renderers' rounding and the copy to the screen, not drift (a missing or
# misplaced element changes far more pixels). That the window stays hidden until its first frame is checked
# by the window tests (the X window's map is too coarse to time from here).
# Runs inside the Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

demo=$win/weft/examples/weft-demo.exe
[[ -f $demo ]] || fail "no demo at $demo (build the windows-release preset)"
title="Weft 演示"
shots=$root/dist/e2e
mkdir -p "$shots"
pid=
e2e_cleanup() { [[ -z $pid ]] || kill "$pid" 2>/dev/null || true; }

for dpi in 96 144; do
  step "at $dpi DPI: the window shows what Capture() gives"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  capture=$work/capture-$dpi.png
  log=$work/demo-$dpi.log
  : >"$log"
  WEFT_FRAME_STATS=all wine "$demo" --animate 1 --seconds 60 --capture "Z:$capture" 2>"$log" &
  pid=$!
  for _ in $(seq 600); do
    grep -qE "^weft demo: (captured|nothing to capture|capture failed)" "$log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  grep -q "^weft demo: captured" "$log" || { cat "$log" >&2; fail "the demo wrote no capture"; }
  grep -q "^weft demo: first frame ready" "$log" || { cat "$log" >&2; fail "no first frame ready"; }
  last=$(grep "^weft: frame .* took" "$log" | tail -1)
  [[ $last == *"(drawn on the GPU"* ]] || { cat "$log" >&2; fail "the last frame was not drawn on the GPU: $last"; }
  wid=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
  [[ -n $wid ]] || fail "no visible X window named $title"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  import -window root "$work/screen-$dpi.png"
  convert "$work/screen-$dpi.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/window-$dpi.png"
  read -r cw ch < <(identify -format '%w %h\n' "$capture")
  [[ "$cw $ch" == "$WIDTH $HEIGHT" ]] || fail "capture is ${cw}x${ch}, the window ${WIDTH}x${HEIGHT}"
  differing=$(compare -metric AE -fuzz 3% "$capture" "$work/window-$dpi.png" null: 2>&1 || true)
  total=$((WIDTH * HEIGHT))
  echo "  window ${WIDTH}x${HEIGHT} at ${X},${Y}; pixels differing: $differing of $total"
  cp "$work/window-$dpi.png" "$shots/weft_demo-$dpi.png"
  (( ${differing%.*} * 200 <= total )) || fail "screenshot and capture differ in $differing pixels"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  pid=
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
step "passed"
