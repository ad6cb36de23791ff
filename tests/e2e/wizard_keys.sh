#!/usr/bin/env bash
# End to end under Wine with real X input: the title bar's theme toggle
# switches the palette; an install is completed with the keyboard alone (Tab
# to move, Space to switch a feature off and on, Enter to press); while the
# files are copied neither the close button nor Alt+F4 ends the setup. Runs
# inside the Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/product.sh"
source "$(dirname "$0")/lib/window.sh"
e2e_cleanup() {
  pkill -f "Programs.Lumio.Lumio.exe" >/dev/null 2>&1 || true
  if [[ -n $ui_pid ]]; then kill "$ui_pid" 2>/dev/null || true; fi
}

product_reset
"$root/scripts/make-sample-app.sh" "$win" "$work/app"
# Enough data that copying takes a few seconds.
head -c $((384 << 20)) /dev/urandom >"$work/app/resources/media.bin"
pack_setup "$work/app" "$work/Setup.exe" 1.0.0

brightness() { local r g b; read -r r g b <<<"$(ui_pixel 280 644)"; echo $((r + g + b)); }

step "the theme toggle switches the palette"
ui_start "$work/Setup.exe"
ui_wait screen-install-ready 60
sleep 0.5
before=$(brightness)
ui_shot 0-before-toggle
ui_click theme-toggle
sleep 0.6  # the cross-fade takes 180 ms
after=$(brightness)
ui_shot 0-after-toggle
echo "e2e: background brightness $before → $after (sum of R, G, B)"
if ((before < 384)); then
  ((after > 600)) || fail "dark did not turn light ($before → $after)"
else
  ((after < 150)) || fail "light did not turn dark ($before → $after)"
fi

step "keyboard only: Space switches a feature off and on, Enter starts the install"
ui_tab_to feat-hongguo
ui_keys space
ui_until_checked feat-hongguo false
ui_keys space
ui_until_checked feat-hongguo true
ui_tab_to start-install
ui_keys Return
ui_wait screen-installing 30

step "while copying, the close button and Alt+F4 are refused"
ui_shot 2-installing
ui_click win-close
xdotool windowfocus --sync "$(window_id)" key alt+F4 2>/dev/null || xdotool key alt+F4
sleep 0.5
kill -0 "$ui_pid" 2>/dev/null || fail "the setup ended during the install"
key_query has screen-installing || key_query has screen-install-done || fail "the screen changed unexpectedly"

step "the install completes; Enter on 完成 ends the setup with exit code 0"
ui_wait screen-install-done 300
ui_shot 3-done
ui_tab_to done-close
ui_keys Return
ui_exit 30
[[ $ui_rc == 0 ]] || fail "the setup exited with $ui_rc"
[[ -f $inst/Lumio.exe && -f $inst/resources/media.bin ]] || fail "the install is incomplete"
cmp -s "$work/app/resources/media.bin" "$inst/resources/media.bin" || fail "media.bin differs"
[[ -f $startmenu ]] || fail "no Start-menu shortcut"
app_running && fail "完成 started the application"
ui_fit_check
step "passed"
