#!/usr/bin/env bash
# End to end under Wine with real X input: an install into a folder that
# cannot be made (a file stands where its parent folder should be) ends on
# the error screen with the engine's message; 重试 returns to screen 0 with
# the choices made before intact (a feature switched off, the desktop
# shortcut unchecked, the custom panel open); closing the window ends the
# setup. Runs inside the Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/product.sh"
source "$(dirname "$0")/lib/window.sh"
e2e_cleanup() { if [[ -n $ui_pid ]]; then kill "$ui_pid" 2>/dev/null || true; fi; }

product_reset
"$root/scripts/make-sample-app.sh" "$win" "$work/app"
pack_setup "$work/app" "$work/Setup.exe" 1.0.0
echo "not a folder" >"$WINEPREFIX/drive_c/blocker"

step "screen 0: one feature off, the custom panel open, the desktop shortcut unchecked"
ui_start "$work/Setup.exe" --dir 'C:\blocker\Lumio'
ui_wait screen-install-ready 60
ui_until_checked feat-netease true
ui_click feat-netease
ui_until_checked feat-netease false
[[ $(ui_text feature-status) == "已选 3/4 项 · 后续可随时增减" ]] || fail "counter reads '$(ui_text feature-status)'"
ui_click toggle-custom
ui_wait opt-desktop
ui_until_checked opt-desktop true
ui_click opt-desktop
ui_until_checked opt-desktop false
[[ $(ui_text install-dir-input) == 'C:\blocker\Lumio' ]] || fail "directory reads '$(ui_text install-dir-input)'"
ui_shot 0-choices

step "立即安装 → the error screen with the engine's message"
ui_click start-install
ui_wait screen-error 120
msg=$(ui_text err-message)
ui_shot 7-error
[[ -n $msg ]] || fail "the error screen shows no message"
[[ $msg == *blocker* ]] || fail "the message does not name the folder: $msg"
[[ -e "$WINEPREFIX/drive_c/blocker" && ! -d "$WINEPREFIX/drive_c/blocker" ]] || fail "the blocking file was touched"

step "重试 → screen 0 with the choices intact"
ui_click err-retry
ui_wait screen-install-ready 30
[[ $(key_query checked feat-netease) == false ]] || fail "the feature switched off came back"
[[ $(ui_text feature-status) == "已选 3/4 项 · 后续可随时增减" ]] || fail "counter reads '$(ui_text feature-status)'"
ui_wait opt-desktop
[[ $(key_query checked opt-desktop) == false ]] || fail "the desktop shortcut choice was lost"
[[ $(ui_text install-dir-input) == 'C:\blocker\Lumio' ]] || fail "the directory changed"
ui_shot 0-after-retry

step "the title bar's close button ends the setup with exit code 0"
ui_click win-close
ui_exit 30
[[ $ui_rc == 0 ]] || fail "the setup exited with $ui_rc"
[[ -e $inst/Lumio.exe ]] && fail "something was installed"
rm -f "$WINEPREFIX/drive_c/blocker"
ui_fit_check
step "passed"
