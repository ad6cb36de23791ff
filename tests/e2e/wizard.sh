#!/usr/bin/env bash
# End to end under Wine: the setup file started without arguments opens the
# wizard's window (its title, its 560 × 648 size, shown on screen), draws it
# with the default renderer, Direct3D (its frame statistics say so), and the
# program ends with exit code 0 when the window is closed. Runs inside the
# Wine session that ./dev test starts (WINEPREFIX, DISPLAY, wineserver).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

"$root/scripts/make-sample-app.sh" "$win" "$work/app"
pack_setup "$work/app" "$work/Setup.exe" 1.0.0

step "the wizard opens its window and ends when it is closed"
wine "$win/internal/installer/lumio-close-dialog.exe" 60 "Z:$work/window.txt" "Lumio " &
closer=$!
rc=0
WEFT_FRAME_STATS=all timeout 90 wine "$work/Setup.exe" 2>"$work/setup-err.txt" || rc=$?
wait $closer || fail "no wizard window appeared"
cat "$work/window.txt"
grep -q "^title=Lumio 安装程序$" "$work/window.txt" || fail "window title"
grep -q "^client=560x648$" "$work/window.txt" || fail "window size"
[[ $rc == 0 ]] || fail "the setup exited with $rc after its window closed"
grep -q "^weft: frame .*(drawn on the GPU" "$work/setup-err.txt" ||
  { cat "$work/setup-err.txt" >&2; fail "no frame of the wizard was drawn on the GPU"; }
step "passed"
