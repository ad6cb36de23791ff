#!/usr/bin/env bash
# Renders every showcase state of the setup wizard under Wine, in both
# palettes, at 96, 144 and 192 DPI, through the real window code:
#   scripts/screens.sh <lumio-setup-screens.exe> <out-dir>
# writes <out-dir>/<screen>-<state>-<dark|light>-<dpi>.png and one contact
# sheet per DPI (contact-<dpi>.png: every state, dark beside light).
# Expects the Wine template prefix of ./dev setup in WINE_TEMPLATE.
set -euo pipefail
exe=$(realpath "$1")
out=$2
mkdir -p "$out"
out=$(realpath "$out")
: "${WINE_TEMPLATE:?run through ./dev screens}"
export WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export LANG=zh_CN.UTF-8

session=$(mktemp -d "${TMPDIR:-/tmp}/lumio-screens.XXXXXX")
xvfb=
cleanup() {
  if [[ -n ${WINEPREFIX:-} ]]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [[ -n $xvfb ]]; then kill "$xvfb" >/dev/null 2>&1 || true; fi
  rm -rf "$session"
}
trap cleanup EXIT

n=$((500 + RANDOM % 400))
while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
# Large enough for the window at 192 DPI (1120 × 1296 device pixels).
Xvfb ":$n" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done

status=0
for dpi in 96 144 192; do
  # A fresh prefix per scale: Wine reads LogPixels when its session starts.
  wineserver -k >/dev/null 2>&1 || true
  export HOME=$session/home-$dpi XDG_CACHE_HOME=$session/home-$dpi/.cache
  export WINEPREFIX=$session/prefix-$dpi
  mkdir -p "$HOME"
  cp -a "$WINE_TEMPLATE" "$WINEPREFIX"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -w
  wineserver -p
  echo "screens: $dpi DPI" >&2
  if ! wine "$exe" "$(winepath -w "$out")" "$dpi" </dev/null; then status=1; fi
  sheet=()
  for dark in "$out"/*-dark-"$dpi".png; do
    [[ -e $dark ]] || continue
    sheet+=("$dark" "${dark%-dark-$dpi.png}-light-$dpi.png")
  done
  if ((${#sheet[@]})); then
    montage "${sheet[@]}" -tile 4x -geometry +8+8 -background '#808080' \
      -font "$(fc-match -f '%{file}' sans)" -title "Lumio Setup wizard, $dpi DPI (dark, light)" \
      "$out/contact-$dpi.png" || status=1
  fi
  wineserver -k >/dev/null 2>&1 || true
done
echo "screens: $(ls "$out"/*.png | wc -l) pictures in $out" >&2
exit $status
