#!/usr/bin/env bash
# End to end under Wine with real X input: the installed Uninstall.exe started
# without arguments shows screen 4; switching on user-data removal and
# confirming removes the application, its shortcuts, its uninstall entry and
# the user's data; screen 6's 完成 ends it with exit code 0. Runs inside the
# Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/product.sh"
source "$(dirname "$0")/lib/window.sh"
e2e_cleanup() { if [[ -n $ui_pid ]]; then kill "$ui_pid" 2>/dev/null || true; fi; }

product_reset
"$root/scripts/make-sample-app.sh" "$win" "$work/app"
pack_setup "$work/app" "$work/Setup.exe" 1.0.0

step "installed silently, with user data"
wine "$work/Setup.exe" /S || fail "install exited with $?"
[[ -f $inst/Uninstall.exe && -f $startmenu ]] || fail "the install is incomplete"
mkdir -p "$(dirname "$settings")" "$(dirname "$log")"
echo '{"e2e": true}' >"$settings"
echo "cache" >"$(dirname "$log")/cache.bin"

step "screen 4; user-data removal switched on"
ui_start "$inst_win\\Uninstall.exe"
ui_wait screen-uninstall-ready 60
[[ $(key_query checked opt-userdata) == false ]] || fail "user-data removal is on by default"
ui_shot 4-ready
ui_click opt-userdata
ui_until_checked opt-userdata true
ui_shot 4-userdata-on

step "确认卸载 → screen 6 → 完成"
ui_click uninst-confirm
ui_wait screen-uninstall-done 120
ui_shot 6-done
ui_click ud-close
ui_exit 60
[[ $ui_rc == 0 ]] || fail "the uninstaller exited with $ui_rc"

step "files, shortcuts, uninstall entry and user data are gone"
# The install folder itself goes shortly after the uninstaller ends.
for _ in $(seq 100); do [[ -e $inst/Lumio.exe ]] || break; sleep 0.2; done
[[ -e $inst/Lumio.exe ]] && fail "application files left in $inst"
[[ -e $startmenu ]] && fail "Start-menu shortcut left"
[[ -e $desktop_link ]] && fail "desktop shortcut left"
wine reg query "$key" >/dev/null 2>&1 && fail "uninstall entry left"
[[ -e $(dirname "$settings") ]] && fail "roaming user data left"
[[ -e $(dirname "$log") ]] && fail "local user data left"
ui_fit_check
step "passed"
