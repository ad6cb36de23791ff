# Driving the setup's window with real X input (sourced after common.sh, not
# run). The program writes its layout dump (WEFT_LAYOUT_DUMP) into the work
# folder; targets are found there by key, never by fixed coordinates:
#   ui_wait KEY [SECONDS]     until the newest frame has an element KEY
#   ui_gone KEY [SECONDS]     until the newest frame has no element KEY
#   ui_text KEY               the text of element KEY in the newest frame
#   key_query checked KEY     "true" or "false": the checked state of KEY
#   ui_until_checked KEY true|false   until KEY shows that checked state (2 s at most)
#   ui_tab_to KEY             presses Tab until KEY has the focus
#   ui_pixel X Y              "R G B" of the window at logical point X, Y
#   ui_click KEY [BUTTON]     a real click in the middle of KEY, once it stands still
#   ui_keys KEY...            real key presses (xdotool key names)
#   ui_shot NAME              a screenshot of the window into dist/e2e/<script>-NAME.png
#   ui_start EXE [ARGS...]    starts the program in the background (its pid in $ui_pid)
#   ui_exit [SECONDS]         waits for the program to end; its exit code in $ui_rc
#   ui_fit_check              the wizard's fit rules over every frame of the dump
#                             (ui_start runs it on the last run's dump; call it once at the end)
# A KEY names an element by the end of its key path ("start-install" finds
# "setup-root/frame/body/screen-install-ready/install-card/start-install").
dump=$work/layout.jsonl
fit_check=${LUMIO_FIT_CHECK:-$root/build/native-debug/cmd/lumio-setup/lumio-fit-check}
shots=$root/dist/e2e
mkdir -p "$shots"
ui_pid=
ui_rc=
ui_window=

# key_query MODE KEY: asks the newest complete line of the dump (see below).
key_query() {
  python3 - "$dump" "$1" "$2" <<'PY'
import json, sys
path, mode, key = sys.argv[1:4]
try:
    lines = open(path, encoding="utf-8").read().split("\n")[:-1]  # a last partial line is not a frame
except FileNotFoundError:
    sys.exit(3)
if not lines:
    sys.exit(3)
frame = json.loads(lines[-1])
if mode == "focused":
    print(next((e["key"] for e in frame["elements"] if e.get("focused")), ""))
    sys.exit(0)
if mode == "scale":
    print(frame["scale"])
    sys.exit(0)
found = [e for e in frame["elements"] if e["key"] == key or e["key"].endswith("/" + key)]
if not found:
    sys.exit(1)
e = found[0]
if mode == "box":
    s = frame["scale"]
    x, y, w, h = e["box"]
    print(round((x + w / 2) * s), round((y + h / 2) * s), round(w * s), round(h * s))
elif mode == "text":
    print(e.get("text", ""))
elif mode == "checked":
    print("true" if e.get("checked") else "false")
PY
}

# The flows are driven on the CPU renderer (WEFT_GPU=0) unless E2E_GPU=1 asks
# for the default one: Wine's Direct3D runs on a software OpenGL driver here.
ui_fit_check() {
  [[ -s $dump ]] || return 0
  local frames problems
  frames=$(wc -l <"$dump")
  if ! problems=$("$fit_check" "$dump" 2>&1); then
    printf '%s\n' "$problems" | head -20 >&2
    fail "the fit rules are broken in the frames above ($(printf '%s\n' "$problems" | wc -l) problems)"
  fi
  step "fit: $frames frames checked"
}

ui_start() {
  ui_fit_check
  : >"$dump"
  local gpu=0
  [[ ${E2E_GPU:-0} == 1 ]] && gpu=
  WEFT_GPU=$gpu WEFT_LAYOUT_DUMP=$(winepath -w "$dump") wine "$@" >"$work/ui-out.txt" 2>&1 </dev/null &
  ui_pid=$!
  ui_window=
}

ui_exit() {
  local tries=$((${1:-60} * 10))
  for ((i = 0; i < tries; i++)); do
    if ! kill -0 "$ui_pid" 2>/dev/null; then
      ui_rc=0
      wait "$ui_pid" || ui_rc=$?
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end within ${1:-60} s"
}

# The program's top-level X window (Wine maps the client area of a window
# without a system frame onto it; the dump's boxes are relative to it).
window_id() {
  if [[ -z $ui_window ]] || ! xdotool getwindowname "$ui_window" >/dev/null 2>&1; then
    ui_window=$(xdotool search --onlyvisible --name '^Lumio ' 2>/dev/null | tail -1)
  fi
  [[ -n $ui_window ]] || fail "no window of the setup is visible"
  echo "$ui_window"
}

ui_wait() {
  local tries=$((${2:-30} * 10))
  for ((i = 0; i < tries; i++)); do
    key_query has "$1" && return 0
    kill -0 "$ui_pid" 2>/dev/null || fail "the program ended while waiting for $1 (see $(tr -d '\r' <"$work/ui-out.txt" | tail -3))"
    sleep 0.1
  done
  ui_shot "missing-$1"
  fail "no element $1 after ${2:-30} s"
}

ui_gone() {
  local tries=$((${2:-30} * 10))
  for ((i = 0; i < tries; i++)); do
    key_query has "$1" || return 0
    sleep 0.1
  done
  fail "element $1 still there after ${2:-30} s"
}

ui_text() { key_query text "$1"; }

# The centre of KEY in screen pixels once its box is the same in two frames
# read 200 ms apart (entrance motions have ended).
ui_centre() {
  ui_wait "$1"
  local a b
  a=$(key_query box "$1")
  for _ in $(seq 50); do
    sleep 0.2
    b=$(key_query box "$1") || fail "element $1 went away"
    [[ $a == "$b" ]] && break
    a=$b
  done
  local cx cy ox oy
  read -r cx cy _ _ <<<"$b"
  eval "$(xdotool getwindowgeometry --shell "$(window_id)")"
  ox=$X oy=$Y
  echo $((ox + cx)) $((oy + cy))
}

ui_click() {
  local x y
  read -r x y < <(ui_centre "$1")
  [[ -n $x && -n $y ]] || fail "cannot place a click on $1"
  xdotool mousemove "$x" "$y" sleep 0.1 click "${2:-1}"
  sleep 0.2
}

ui_keys() {
  xdotool key --delay 80 "$@"
  sleep 0.2
}

# Waits until no new frame has come for 400 ms (motions have ended), 4 s at most.
ui_settle() {
  local size last=-1 still=0
  for _ in $(seq 40); do
    size=$(stat -c %s "$dump" 2>/dev/null || echo 0)
    if [[ $size == "$last" ]]; then
      still=$((still + 1))
      ((still >= 4)) && return 0
    else
      still=0
    fi
    last=$size
    sleep 0.1
  done
}

ui_shot() {
  local id
  ui_settle
  id=$(xdotool search --onlyvisible --name '^Lumio ' 2>/dev/null | tail -1) || true
  [[ -n $id ]] || return 0
  import -window "$id" "$shots/$(basename "$0" .sh)-$1.png" 2>/dev/null || true
}

ui_tab_to() {
  local focused
  for _ in $(seq 30); do
    focused=$(key_query focused -)
    [[ $focused == "$1" || $focused == */"$1" ]] && return 0
    xdotool key Tab
    sleep 0.25
  done
  fail "Tab never reached $1 (focus on '$focused')"
}

ui_pixel() {
  local s x y
  s=$(key_query scale -)
  x=$(python3 -c "print(round($1 * $s))")
  y=$(python3 -c "print(round($2 * $s))")
  import -window "$(window_id)" -crop "1x1+$x+$y" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | head -1
}

ui_until_checked() {
  for _ in $(seq 20); do [[ $(key_query checked "$1") == "$2" ]] && return 0; sleep 0.1; done
  fail "$1 is not checked=$2"
}
