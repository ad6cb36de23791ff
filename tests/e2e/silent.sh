#!/usr/bin/env bash
# End to end under Wine, driving the real setup file: silent first install,
# silent update while the application runs, a failing update with --launch
# (corrupt payload) that leaves the old version running and logs one line,
# and silent uninstall. Runs inside the Wine session that ./dev test starts
# (WINEPREFIX, DISPLAY and a persistent wineserver).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
e2e_cleanup() { pkill -f "Programs.Lumio.Lumio.exe" >/dev/null 2>&1 || true; }

source "$(dirname "$0")/lib/product.sh"

# Two versions of the sample application, and a setup whose payload is corrupt.
"$root/scripts/make-sample-app.sh" "$win" "$work/app1"
cp -R "$work/app1" "$work/app2"
echo "version 2" >"$work/app2/resources/readme.txt"
echo "added in 2" >"$work/app2/resources/new.txt"
pack_setup "$work/app1" "$work/Setup-1.exe" 1.0.0
pack_setup "$work/app2" "$work/Setup-2.exe" 2.0.0
corrupt_setup "$work/Setup-2.exe" "$work/Setup-bad.exe"

step "silent first install"
wine "$work/Setup-1.exe" /S || fail "first install exited with $?"
[[ -f $inst/Lumio.exe && -f $inst/Uninstall.exe && -f $inst/.lumio-installed-files.json ]] || fail "files missing in $inst"
grep -q "Lumio sample" "$inst/resources/readme.txt" || fail "readme not installed"
[[ -f $startmenu ]] || fail "no Start-menu shortcut"
[[ $(reg_value DisplayVersion) == 1.0.0 ]] || fail "uninstall entry version: $(reg_value DisplayVersion)"
ls "$inst"/lumio-icon-*.ico >/dev/null || fail "no icon file"

step "silent update while the application runs"
wine "$inst_win\\Lumio.exe" >/dev/null 2>&1 &
for _ in $(seq 50); do app_running && break; sleep 0.2; done
app_running || fail "the installed application did not start"
wine "$work/Setup-2.exe" /S || fail "update exited with $?"
sleep 0.5
app_running && fail "the running application was not closed"
[[ $(cat "$inst/resources/readme.txt") == "version 2" ]] || fail "readme not updated"
[[ -f $inst/resources/new.txt ]] || fail "new file missing"
[[ $(reg_value DisplayVersion) == 2.0.0 ]] || fail "version after update: $(reg_value DisplayVersion)"

step "failing update with --launch restarts the version in place"
wine "$inst_win\\Lumio.exe" >/dev/null 2>&1 &
for _ in $(seq 50); do app_running && break; sleep 0.2; done
rm -f "$log"
wine "$win/internal/installer/lumio-close-dialog.exe" 90 "Z:$work/dialog.txt" &
closer=$!
rc=0
wine "$work/Setup-bad.exe" /S --launch || rc=$?
wait $closer || fail "no message box appeared"
[[ $rc == 1 ]] || fail "failing update exited with $rc"
grep -q "title=Lumio 更新失败" "$work/dialog.txt" || fail "message box: $(cat "$work/dialog.txt")"
[[ -f $log && $(wc -l <"$log") == 1 ]] || fail "setup-error.log should hold one line"
cat "$log"
[[ $(cat "$inst/resources/readme.txt") == "version 2" ]] || fail "old files were changed"
for _ in $(seq 50); do app_running && break; sleep 0.2; done
app_running || fail "the old version was not restarted"

step "silent uninstall"
wine "$inst_win\\Uninstall.exe" /S || fail "uninstall exited with $?"
app_running && fail "uninstall left the application running"
for f in Lumio.exe icon.png resources/readme.txt resources/new.txt .lumio-installed-files.json; do
  [[ ! -e $inst/$f ]] || fail "$f was not removed"
done
ls "$inst"/lumio-icon-*.ico >/dev/null 2>&1 && fail "icon file was not removed"
[[ ! -e $startmenu ]] || fail "Start-menu shortcut was not removed"
wine reg query "$key" >/dev/null 2>&1 && fail "uninstall entry still present"
step "passed"
