#!/usr/bin/env bash
# End to end under Wine with real X input: an update through the wizard while
# the application runs. Screen 0 shows the upgrade banner with the installed
# version; 立即升级 leads to the running-application screen; 关闭 Lumio 并继续
# closes the old process and installs; the done screen's 完成 ends the setup
# with exit code 0. The files are the new version's and the user's settings
# survived. Runs inside the Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/product.sh"
source "$(dirname "$0")/lib/window.sh"
e2e_cleanup() {
  pkill -f "Programs.Lumio.Lumio.exe" >/dev/null 2>&1 || true
  if [[ -n $ui_pid ]]; then kill "$ui_pid" 2>/dev/null || true; fi
}

product_reset
"$root/scripts/make-sample-app.sh" "$win" "$work/app1"
cp -R "$work/app1" "$work/app2"
echo "version 2" >"$work/app2/resources/readme.txt"
pack_setup "$work/app1" "$work/Setup-1.exe" 1.0.0
pack_setup "$work/app2" "$work/Setup-2.exe" 2.0.0

step "version 1 installed silently, its settings written, the application running"
wine "$work/Setup-1.exe" /S || fail "first install exited with $?"
mkdir -p "$(dirname "$settings")"
python3 - "$settings" <<'PY'
import json, sys
path = sys.argv[1]
try:
    data = json.load(open(path, encoding="utf-8"))
except (OSError, ValueError):
    data = {}
data["e2eMarker"] = "kept across updates"
json.dump(data, open(path, "w", encoding="utf-8"))
PY
wine "$inst_win\\Lumio.exe" >/dev/null 2>&1 &
for _ in $(seq 50); do app_running && break; sleep 0.2; done
app_running || fail "the installed application did not start"

step "screen 0 shows the upgrade banner with the installed version"
ui_start "$work/Setup-2.exe"
ui_wait screen-install-ready 60
ui_wait upgrade-banner
banner=$(ui_text upgrade-message)
[[ $banner == "检测到已安装 Lumio v1.0.0，将自动保留配置并升级" ]] || fail "banner reads '$banner'"
[[ $(ui_text start-install/label) == "立即升级" ]] || fail "the install button does not read 立即升级"
ui_shot 0-upgrade

step "立即升级 → the running-application screen → 关闭 Lumio 并继续 → done"
ui_click start-install
ui_wait screen-confirm-close
ui_shot 1-confirm-close
ui_click cc-continue
ui_wait screen-install-done 120
ui_shot 3-done
app_running && fail "the old application process is still running"
grep -q "version 2" "$inst/resources/readme.txt" || fail "readme not updated"
[[ $(reg_value DisplayVersion) == 2.0.0 ]] || fail "uninstall entry version: $(reg_value DisplayVersion)"
grep -q '"e2eMarker": *"kept across updates"' "$settings" || fail "settings lost: $(cat "$settings")"

step "完成 ends the setup with exit code 0"
ui_click done-close
ui_exit 30
[[ $ui_rc == 0 ]] || fail "the setup exited with $ui_rc"
app_running && fail "完成 started the application"
ui_fit_check
step "passed"
