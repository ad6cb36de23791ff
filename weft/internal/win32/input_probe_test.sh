#!/usr/bin/env bash
# Real X input (xdotool) on the input probe's window, in the Wine session of
# ./dev wine-ctest: a click and a double click reach the right element, a
# hover shows and hides a tooltip, Tab moves focus and Enter / Space click
# the focused button, the wheel scrolls a scrolling column, dragging the
# title moves the window, and switching AppsUseLightTheme with a
# WM_SETTINGCHANGE "ImmersiveColorSet" broadcast re-themes it.
set -u
exe=$1
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"}
out=$(mktemp "${TMPDIR:-/tmp}/input-probe.XXXXXX")
personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
wine reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine "$exe" >"$out" 2>/dev/null </dev/null &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out"' EXIT
failed=0

# What the probe said so far (its console writes CR LF).
said() { tr -d '\r' <"$out"; }
# wait_for <regex> [times] [seconds]: until <regex> matches that many lines.
wait_for() {
  local want=${2:-1} tries=$((${3:-10} * 10))
  for ((i = 0; i < tries; i++)); do
    (($(said | grep -cE "^$1\$") >= want)) && return 0
    sleep 0.1
  done
  echo "FAIL: expected $want × '$1'; the probe said: $(said | tr '\n' '|')"
  failed=1
  return 1
}

wait_for 'ready [0-9-]+ [0-9-]+' 1 30 || exit 1
read -r ox oy < <(said | grep '^ready' | cut -d' ' -f2-3)
centre() {
  local x y w h
  read -r x y w h < <(said | grep "^box $1 " | cut -d' ' -f3-6)
  echo $((ox + x + w / 2)) $((oy + y + h / 2))
}

# A click, then a double click on another button.
xdotool mousemove $(centre a) click 1
wait_for 'click a' && echo "ok: click reaches a"
xdotool mousemove $(centre b) click --repeat 2 --delay 120 1
wait_for 'double b' && wait_for 'click b' 2 && echo "ok: double click reaches b"
(($(said | grep -c '^click a$') == 1)) || { echo "FAIL: a clicked more than once"; failed=1; }

# Hovering the tooltip's owner shows it after its delay; leaving hides it.
xdotool mousemove $(centre tip)
wait_for 'tooltip shown' && echo "ok: tooltip shown"
xdotool mousemove $((ox + 300)) $((oy + 250))
wait_for 'tooltip hidden' && echo "ok: tooltip hidden"

# Keyboard: b has focus from its click; Tab goes to tip, then wraps to a.
xdotool key Tab
wait_for 'focus tip' && echo "ok: Tab focuses tip"
xdotool key Tab
wait_for 'focus a' 2 && echo "ok: Tab wraps to a"
xdotool key Return
wait_for 'click a' 2 && echo "ok: Enter clicks a"
xdotool key space
wait_for 'click a' 3 && echo "ok: Space clicks a"

# One wheel notch down over the list: three lines of 33 pixels.
xdotool mousemove $(centre list) click 5
wait_for 'scroll 99' && echo "ok: wheel scrolls the list"

# Dragging the title bar moves the window (a click on the list afterwards
# makes the probe say where the window is).
before=$(said | grep '^window ' | tail -1)
xdotool mousemove $((ox + 250)) $((oy + 36)) mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6; do
  xdotool mousemove_relative 10 8
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
sleep 0.5
read -r lx ly < <(centre list)
xdotool mousemove $((lx + 60)) $((ly + 48)) click 1
sleep 1
after=$(said | grep '^window ' | tail -1)
read -r _ bx by <<<"$before"
read -r _ ax ay <<<"$after"
if ((ax - bx == 60 && ay - by == 48)); then
  echo "ok: dragging the title moved the window from $bx,$by to $ax,$ay"
else
  echo "FAIL: dragging the title moved the window from $bx,$by to $ax,$ay, not by 60,48; the probe said: $(said | tr '\n' '|')"
  failed=1
fi

# The colour scheme changes to dark.
wine reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine "$exe" --broadcast >/dev/null 2>&1
wait_for 'theme dark' && echo "ok: re-themed to dark"

exit $failed
