#!/usr/bin/env bash
# End to end under Wine with real X input: a fresh install by clicks. A feature
# is switched off and on, the custom panel opened, the directory replaced by
# typing one with spaces and Chinese characters in it (typed when Wine's X
# input delivers them, else pasted from the X clipboard), the desktop shortcut
# unchecked; 立即安装 leads to the done screen, and 立即启动 Lumio starts the
# application from the typed folder and ends the setup with exit code 0.
# Runs inside the Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/product.sh"
source "$(dirname "$0")/lib/window.sh"
e2e_cleanup() {
  pkill -f "Lumio Apps" >/dev/null 2>&1 || true
  if [[ -n $ui_pid ]]; then kill "$ui_pid" 2>/dev/null || true; fi
}

product_reset
"$root/scripts/make-sample-app.sh" "$win" "$work/app"
pack_setup "$work/app" "$work/Setup.exe" 1.0.0
head_win='C:\Lumio Apps\'
tail_cjk='影音 应用'
target_win="$head_win$tail_cjk"
target="$WINEPREFIX/drive_c/Lumio Apps/$tail_cjk"
rm -rf "$WINEPREFIX/drive_c/Lumio Apps"

until_text() {
  for _ in $(seq 30); do [[ $(ui_text "$1") == "$2" ]] && return 0; sleep 0.1; done
  return 1
}

step "a feature off and on"
ui_start "$work/Setup.exe"
ui_wait screen-install-ready 60
ui_click feat-bilibili
ui_until_checked feat-bilibili false
ui_click feat-bilibili
ui_until_checked feat-bilibili true

step "the custom panel: the directory typed, the desktop shortcut unchecked"
ui_click toggle-custom
ui_click install-dir-input
ui_keys ctrl+a BackSpace
until_text install-dir-input "" || fail "the field was not emptied: '$(ui_text install-dir-input)'"
xdotool type --delay 60 "$head_win"
until_text install-dir-input "$head_win" || fail "typed '$head_win', the field reads '$(ui_text install-dir-input)'"
xdotool type --delay 120 "$tail_cjk"
if until_text install-dir-input "$target_win"; then
  step "the Chinese characters were typed"
else
  step "Wine's X input did not deliver the Chinese characters ('$(ui_text install-dir-input)'); pasting them"
  ui_click install-dir-input
  ui_keys End
  while [[ $(ui_text install-dir-input) != "$head_win" && $(ui_text install-dir-input) == "$head_win"* ]]; do
    ui_keys BackSpace
  done
  printf '%s' "$tail_cjk" | xclip -selection clipboard
  ui_keys ctrl+v
  until_text install-dir-input "$target_win" || fail "the field reads '$(ui_text install-dir-input)'"
fi
ui_click opt-desktop
ui_until_checked opt-desktop false
ui_until_checked opt-startmenu true
ui_shot 0-custom

step "立即安装 → done → 立即启动 Lumio"
ui_click start-install
ui_wait screen-install-done 120
ui_shot 3-done
ui_click done-launch
ui_exit 30
[[ $ui_rc == 0 ]] || fail "the setup exited with $ui_rc"

step "the application runs from the typed folder; shortcuts as chosen"
[[ -f $target/Lumio.exe && -f $target/Uninstall.exe ]] || fail "files missing in $target"
for _ in $(seq 50); do pgrep -f 'Lumio Apps.*Lumio\.exe' >/dev/null && break; sleep 0.2; done
pgrep -f 'Lumio Apps.*Lumio\.exe' >/dev/null || fail "the application is not running from $target_win"
[[ -f $startmenu ]] || fail "no Start-menu shortcut"
[[ -e $desktop_link ]] && fail "a desktop shortcut was made although unchecked"
wine reg query "$key" /v InstallLocation 2>/dev/null | grep -q 'Lumio Apps' || fail "the uninstall entry does not name the typed folder"
pkill -f 'Lumio Apps.*Lumio\.exe' || true
wine "$target_win\\Uninstall.exe" /S >/dev/null 2>&1 || true
ui_fit_check
step "passed"
