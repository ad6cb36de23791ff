#!/usr/bin/env bash
# End to end under Wine: a silent update of some 300 files killed hard
# (SIGKILL, as a power cut or the task manager would) at a few points, each
# time followed by a run that must first bring the directory back to exactly
# one version and leave nothing of the killed run behind. The run after the
# kill is a failing update (corrupt payload), so what it leaves is what the
# recovery made; a good update then has to succeed. Runs inside the Wine
# session that ./dev test starts (WINEPREFIX, DISPLAY and a persistent wineserver).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
setup_pid=
e2e_cleanup() { if [[ -n $setup_pid ]]; then kill -9 "$setup_pid" 2>/dev/null || true; fi; }

source "$(dirname "$0")/lib/product.sh"

# Two versions with the same names, every file different.
"$root/scripts/make-sample-app.sh" "$win" "$work/app1"
mkdir -p "$work/app1/resources/many"
for i in $(seq -w 1 300); do echo "file $i, version 1" >"$work/app1/resources/many/f$i.txt"; done
cp -R "$work/app1" "$work/app2"
for i in $(seq -w 1 300); do echo "file $i, version 2" >"$work/app2/resources/many/f$i.txt"; done
echo "version 2" >"$work/app2/resources/readme.txt"
pack_setup "$work/app1" "$work/Setup-1.exe" 1.0.0
pack_setup "$work/app2" "$work/Setup-2.exe" 2.0.0
corrupt_setup "$work/Setup-2.exe" "$work/Setup-bad.exe"

# The installed application files with their content hashes (the manifest aside).
snapshot() { (cd "$inst" && find . -type f ! -name .lumio-installed-files.json -print0 | sort -z | xargs -0 md5sum); }
leftovers() { (cd "$inst" && ls -A | grep -E '^\.(lumio-stage-|lumio-backup-|lumio-swap-journal|uninstall-.*\.tmp$|lumio-installed-files\.json\..*\.tmp$)' || true); }
# Runs a setup file silently; a failure's message box is closed by the helper.
run_failing() {
  wine "$win/internal/installer/lumio-close-dialog.exe" 90 "Z:$work/dialog.txt" &
  local closer=$! rc=0
  wine "$1" /S || rc=$?
  wait $closer || fail "no message box for the failing run"
  [[ $rc == 1 ]] || fail "$1 exited with $rc"
}

step "install version 1, then update to 2 to learn both states"
wine "$work/Setup-1.exe" /S || fail "install of version 1 exited with $?"
v1=$(snapshot)
# Timed, with the moments the swap journal appears and goes, so the kills
# below can aim at the swap on a machine of any speed.
poll() {
  local t0=$EPOCHREALTIME seen=
  while :; do
    if [[ -e $inst/.lumio-swap-journal.json ]]; then
      [[ -n $seen ]] || { seen=1; echo "start $(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}')"; }
    elif [[ -n $seen ]]; then
      echo "end $(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}')"
      return
    fi
    sleep 0.02
  done
}
poll >"$work/swap-times" &
poller=$!
wine "$work/Setup-2.exe" /S || fail "update to version 2 exited with $?"
sleep 0.2
kill "$poller" 2>/dev/null || true
v2=$(snapshot)
swap_start=$(awk '$1 == "start" {print $2}' "$work/swap-times")
swap_end=$(awk '$1 == "end" {print $2}' "$work/swap-times")
[[ -n $swap_start && -n $swap_end ]] || fail "no swap journal was seen during the update"
echo "e2e:   swap from ${swap_start}s to ${swap_end}s"
[[ $v1 != "$v2" ]] || fail "the two versions look alike"
wine "$work/Setup-1.exe" /S || fail "downgrade to version 1 exited with $?"
[[ $(snapshot) == "$v1" ]] || fail "downgrade did not restore version 1"

mid_swap=0
# One kill while the archive is unpacked, the others at points spread over
# the swap, counted from the moment its journal appears.
swap=$(awk -v a="$swap_start" -v b="$swap_end" 'BEGIN {print b - a}')
for at in ${LUMIO_E2E_KILL_POINTS:-unpack 0 0.15 0.35 0.55 0.75}; do
  step "update killed at $at"
  # Under Wine the started process becomes the setup's Windows process, so
  # its id is the one to kill.
  wine "$work/Setup-2.exe" /S >/dev/null 2>&1 &
  setup_pid=$!
  if [[ $at == unpack ]]; then
    sleep "$(awk -v a="$swap_start" 'BEGIN {print a / 3}')"
  else
    for _ in $(seq 3000); do
      [[ -e $inst/.lumio-swap-journal.json ]] && break
      kill -0 "$setup_pid" 2>/dev/null || break
      sleep 0.02
    done
    sleep "$(awk -v f="$at" -v d="$swap" 'BEGIN {print f * d}')"
  fi
  kill -9 "$setup_pid" 2>/dev/null || true
  wait "$setup_pid" 2>/dev/null || true
  setup_pid=
  [[ -e $inst/.lumio-swap-journal.json ]] && { mid_swap=$((mid_swap + 1)); echo "e2e:   killed mid-swap"; }
  echo "e2e:   left behind: $(leftovers | tr '\n' ' ')"

  run_failing "$work/Setup-bad.exe"
  now=$(snapshot)
  [[ $now == "$v1" || $now == "$v2" ]] || fail "after recovery the installation is neither version 1 nor 2"
  [[ -z $(leftovers) ]] || fail "left after recovery: $(leftovers | tr '\n' ' ')"
  [[ $now == "$v1" ]] && echo "e2e:   recovered to version 1" || echo "e2e:   recovered to version 2"

  wine "$work/Setup-2.exe" /S || fail "update after the kill exited with $?"
  [[ $(snapshot) == "$v2" && -z $(leftovers) ]] || fail "update after the kill is not exactly version 2"
  wine "$work/Setup-1.exe" /S || fail "downgrade exited with $?"
  [[ $(snapshot) == "$v1" ]] || fail "downgrade did not restore version 1"
done
echo "e2e: $mid_swap kill(s) landed mid-swap"

step "uninstall after a kill leaves nothing of the setup's"
wine "$work/Setup-2.exe" /S >/dev/null 2>&1 &
setup_pid=$!
sleep 2.5
kill -9 "$setup_pid" 2>/dev/null || true
wait "$setup_pid" 2>/dev/null || true
setup_pid=
wine "C:\\users\\$user\\AppData\\Local\\Programs\\Lumio\\Uninstall.exe" /S ||
  fail "uninstall exited with $?"
left=$(cd "$inst" 2>/dev/null && find . -mindepth 1 ! -name Uninstall.exe | sort || true)
[[ -z $left ]] || fail "left after uninstall: $left"
step "passed"
