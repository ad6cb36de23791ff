#!/usr/bin/env bash
# Real X input (xdotool) on the edit probe's text input, in the Wine session
# of ./dev wine-ctest: typed ASCII reaches the bound string, Ctrl+A Ctrl+C
# puts the text on the X clipboard, text on the X clipboard pastes with
# Ctrl+V, a right click opens the drawn edit menu with its Chinese items,
# arrow keys and Enter run a command, and Escape closes the menu; a password
# field limited to 8 characters stops typing at the limit, copies nothing
# and cuts a 100 kB paste; then the same menu as the window's native pop-up
# menu runs a command.
# With SHOTS=<dir> it leaves screenshots of the field and the menu there.
set -u
exe=$1
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"}
export WEFT_LOCALE=zh-Hans
for tool in xdotool xclip; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
out=$(mktemp "${TMPDIR:-/tmp}/edit-probe.XXXXXX")
wine "$exe" >"$out" 2>"${PROBE_ERR:-/dev/null}" </dev/null &
pid=$!
clip=
trap 'kill $pid $clip 2>/dev/null; rm -f "$out"' EXIT
failed=0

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
shot() {
  [[ -n ${SHOTS:-} ]] && import -window root "$SHOTS/$1.png" 2>/dev/null
  return 0
}

wait_for 'ready [0-9-]+ [0-9-]+' 1 30 || exit 1
read -r ox oy < <(said | grep '^ready' | cut -d' ' -f2-3)
read -r x y w h < <(said | grep '^box input ' | cut -d' ' -f3-6)
cx=$((ox + x + w / 2))
cy=$((oy + y + h / 2))

# Typing.
xdotool mousemove $cx $cy click 1
sleep 0.3
xdotool type --delay 40 'hello lumio'
wait_for 'value hello lumio' && echo "ok: typed text reaches the field"
shot typed

# Ctrl+A, Ctrl+C: the X clipboard has the text.
xdotool key ctrl+a ctrl+c
got=""
for ((i = 0; i < 30; i++)); do
  got=$(xclip -o -selection clipboard 2>/dev/null)
  [[ $got == 'hello lumio' ]] && break
  sleep 0.1
done
if [[ $got == 'hello lumio' ]]; then
  echo "ok: Ctrl+A Ctrl+C copies to the X clipboard"
else
  echo "FAIL: the X clipboard holds '$got', not 'hello lumio'"
  failed=1
fi

# Text placed on the X clipboard pastes over the selection.
# xclip serves the selection in the foreground until Wine takes it back.
printf 'D:\\Apps\\Lumio' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
clip=$!
sleep 0.3
xdotool key ctrl+a ctrl+v
wait_for 'value D:\\Apps\\Lumio' && echo "ok: Ctrl+V pastes the X clipboard"

# A right click inside the selection opens the drawn menu in Chinese.
xdotool key ctrl+a
sleep 0.2
xdotool mousemove $((cx - 40)) $cy click 3
wait_for 'menu open 撤销\|-\|剪切\|复制\|粘贴\|删除\|-\|全选' && echo "ok: right click opens the menu"
sleep 0.3
shot menu
# Up from nothing highlights Select All, Up again Delete; Enter deletes.
xdotool key Up Up Return
wait_for 'value ' && echo "ok: arrows and Enter run Delete"
wait_for 'menu closed' && echo "ok: the chosen item closes the menu"

# Escape closes a menu without running anything.
xdotool key ctrl+v
wait_for 'value D:\\Apps\\Lumio' 2
xdotool mousemove $cx $cy click 3
wait_for 'menu open .*' 2 && xdotool key Escape
wait_for 'menu closed' 2 && echo "ok: Escape closes the menu"
xdotool key End
xdotool type --delay 40 'x'
wait_for 'value D:\\Apps\\Lumiox' && echo "ok: the field still takes typing"

# The password field: typing stops at 8 characters, Ctrl+C copies nothing,
# a 100 kB paste is cut to the limit.
read -r x y w h < <(said | grep '^box secret ' | cut -d' ' -f3-6)
xdotool mousemove $((ox + x + w / 2)) $((oy + y + h / 2)) click 1
sleep 0.3
xdotool type --delay 40 'hunter2-long'
wait_for 'secret hunter2-' && echo "ok: the password field stops at its maximum length"
sleep 0.3
shot password
before=$(xclip -o -selection clipboard 2>/dev/null)
xdotool key ctrl+a ctrl+c
sleep 0.5
after=$(xclip -o -selection clipboard 2>/dev/null)
if [[ $after == "$before" ]]; then
  echo "ok: Ctrl+C in the password field leaves the clipboard alone"
else
  echo "FAIL: Ctrl+C in the password field put '${after:0:40}' on the clipboard"
  failed=1
fi
kill $clip 2>/dev/null
head -c 102400 /dev/zero | tr '\0' 'p' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
clip=$!
sleep 0.3
xdotool key ctrl+a ctrl+v
wait_for 'secret pppppppp' && echo "ok: a 100 kB paste is cut to the maximum length"

# The native presentation: a second probe whose menu is the window's own.
kill $pid 2>/dev/null
wait $pid 2>/dev/null
: >"$out"
wine "$exe" --native >"$out" 2>"${PROBE_ERR:-/dev/null}" </dev/null &
pid=$!
wait_for 'ready [0-9-]+ [0-9-]+' 1 30 || exit 1
read -r ox oy < <(said | grep '^ready' | cut -d' ' -f2-3)
read -r x y w h < <(said | grep '^box input ' | cut -d' ' -f3-6)
cx=$((ox + x + w / 2))
cy=$((oy + y + h / 2))
xdotool mousemove $cx $cy click 1
sleep 0.3
xdotool type --delay 40 'abc'
wait_for 'value abc'
xdotool key ctrl+a
sleep 0.2
xdotool mousemove $((ox + x + 10)) $cy click 3
sleep 1
shot native
# Undo, Cut, Copy, Paste, Delete: Enter deletes the selection.
xdotool key Down Down Down Down Down Return
wait_for 'value ' && echo "ok: the native menu runs Delete"

exit $failed
