#!/usr/bin/env bash
# End to end under Wine + Xvfb: the weft demo window at 96 and 144 DPI. The
# content reports its first frame ready, and a screenshot of the X screen over
# the window equals the demo's own Capture() of the same (still) frame: at most
# 0.5 % of the pixels may differ by more than 3 % in a channel (the two come
# from the same rasteriser; the margin covers GDI's presentation, not drift).
# Runs inside the Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

demo=$win/weft/examples/weft-demo.exe
[[ -f $demo ]] || fail "no demo at $demo (build the windows-release preset)"
title="Weft 演示"

for dpi in 96 144; do
  step "at $dpi DPI: the window shows what Capture() gives"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  capture=$work/capture-$dpi.png
  log=$work/demo-$dpi.log
  wine "$demo" --animate 1 --seconds 30 --capture "Z:$capture" 2>"$log" &
  pid=$!
  for _ in $(seq 200); do
    grep -qE "^weft demo: (captured|nothing to capture)" "$log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  grep -q "^weft demo: captured" "$log" || { cat "$log" >&2; fail "the demo wrote no capture"; }
  wid=$(xdotool search --name "^$title\$" | head -1)
  [[ -n $wid ]] || fail "no X window named $title"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  import -window root "$work/screen-$dpi.png"
  convert "$work/screen-$dpi.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/window-$dpi.png"
  read -r cw ch < <(identify -format '%w %h\n' "$capture")
  [[ "$cw $ch" == "$WIDTH $HEIGHT" ]] || fail "capture is ${cw}x${ch}, the window ${WIDTH}x${HEIGHT}"
  differing=$(compare -metric AE -fuzz 3% "$capture" "$work/window-$dpi.png" null: 2>&1 || true)
  total=$((WIDTH * HEIGHT))
  echo "  window ${WIDTH}x${HEIGHT} at ${X},${Y}; pixels differing: $differing of $total"
  (( ${differing%.*} * 200 <= total )) || fail "screenshot and capture differ in $differing pixels"
  # The content told the window its first frame was ready. (Wine ignores the
  # DWM cloak that keeps the window hidden until then on Windows, so the
  # reveal itself cannot be watched here.)
  grep -q "^weft demo: first frame ready" "$log" || { cat "$log" >&2; fail "no first frame ready"; }
  if [[ -n ${LUMIO_E2E_KEEP:-} ]]; then cp "$capture" "$work/window-$dpi.png" "$LUMIO_E2E_KEEP/"; fi
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
step "passed"
