#!/usr/bin/env bash
# Whole-process comparison under Wine: the same application folder (the
# sample application plus 300 generated files, about 25 MB) packed by
# lumio-pack at its default level and by an NSIS per-user installer (makensis,
# 64-bit stub, LZMA solid), each installed and uninstalled silently in a fresh
# Wine prefix, runs interleaved; medians. Also the system calls of one of our
# installations per installed file (strace -f -c of the setup process).
# Figures (appended to $LUMIO_BENCH_RESULTS as JSON lines):
#   silent_install_vs_nsis, silent_uninstall_vs_nsis   our median ÷ NSIS's (goal ≤ 1)
#   setup_size_vs_nsis                                  our setup file ÷ NSIS's (goal ≤ 1)
#   syscalls_per_installed_file                         reported
# Run by ./dev bench; LUMIO_BENCH_RUNS sets the number of runs (default 5),
# LUMIO_SETUP_STUB another build of the setup program to compare.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${LUMIO_CACHE:-$HOME/.cache/lumio}
runs=${LUMIO_BENCH_RUNS:-5}
results=${LUMIO_BENCH_RESULTS:-/dev/null}
win=$root/build/windows-release
pack=${LUMIO_PACK:-$root/build/native-release/tools/lumio-pack/lumio-pack}

"$root/dev" build windows-release --target lumio-setup lumio-sample-app >/dev/null
[[ -x $pack ]] || "$root/dev" build native-release --target lumio-pack >/dev/null
template=$(ls -d "$cache"/wine-template-* 2>/dev/null | head -1)
[[ -f $template/.complete ]] || { echo "no Wine template prefix: run ./dev setup" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumio-nsis-bench.XXXXXX")
xvfb_pid=
cleanup() {
  if [[ -n ${WINEPREFIX:-} ]]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache
mkdir -p "$HOME"
n=$((90 + RANDOM % 400))
while [[ -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"

# The folder: the sample application and 300 files, half text, half noise.
app=$work/app
"$root/scripts/make-sample-app.sh" "$win" "$app"
python3 - "$app" <<'PY'
import os, random, sys
rnd = random.Random(42)
words = [b"lumio ", b"video ", b"stream ", b"player ", b"frame ", b"decode ", b"render "]
for i in range(300):
    d = os.path.join(sys.argv[1], "resources", "pack%d" % (i % 12))
    os.makedirs(d, exist_ok=True)
    size = 20000 + rnd.randrange(120000)
    if i % 2:
        data = b"".join(rnd.choice(words) for _ in range(size // 5))[:size]
    else:
        data = rnd.randbytes(size)
    open(os.path.join(d, "f%03d.bin" % i), "wb").write(data)
PY
files=$(find "$app" -type f | wc -l)

"$pack" --stub "${LUMIO_SETUP_STUB:-$win/cmd/lumio-setup/lumio-setup.exe}" --app-dir "$app" --out "$work/Lumio-Setup.exe" \
  --version 1.0.0 >/dev/null
cat >"$work/lumio.nsi" <<NSI
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
Name "Lumio"
OutFile "$work/Lumio-NSIS.exe"
RequestExecutionLevel user
InstallDir "\$LOCALAPPDATA\\Programs\\LumioNSIS"
Section
  SetOutPath "\$INSTDIR"
  File /r "$app/*.*"
  WriteUninstaller "\$INSTDIR\\Uninstall.exe"
SectionEnd
Section "Uninstall"
  RMDir /r "\$INSTDIR"
SectionEnd
NSI
makensis -V1 "$work/lumio.nsi" >/dev/null

# A fresh prefix with its own wineserver, started before anything is timed.
fresh_prefix() {
  if [[ -n ${WINEPREFIX:-} ]]; then wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; fi
  export WINEPREFIX=$work/prefix
  cp -a "$template" "$WINEPREFIX"
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
}
user=$(whoami)
programs() { echo "$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/$1"; }
seconds() {
  local s=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$s" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f", b - a}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f", a / b}'; }

ours_i=() ours_u=() nsis_i=() nsis_u=()
for r in $(seq "$runs"); do
  fresh_prefix
  ours_i+=("$(seconds wine "$work/Lumio-Setup.exe" /S)")
  [[ -f $(programs Lumio)/resources/pack0/f000.bin ]] || { echo "our install failed" >&2; exit 1; }
  ours_u+=("$(seconds wine "C:\\users\\$user\\AppData\\Local\\Programs\\Lumio\\Uninstall.exe" /S)")
  [[ ! -e $(programs Lumio)/resources/pack0/f000.bin ]] || { echo "our uninstall left files" >&2; exit 1; }
  fresh_prefix
  nsis_i+=("$(seconds wine "$work/Lumio-NSIS.exe" /S)")
  [[ -f $(programs LumioNSIS)/resources/pack0/f000.bin ]] || { echo "NSIS install failed" >&2; exit 1; }
  # _?= runs the uninstaller in place, so it returns when the files are gone.
  nsis_u+=("$(seconds wine "$(programs LumioNSIS)/Uninstall.exe" /S "_?=C:\\users\\$user\\AppData\\Local\\Programs\\LumioNSIS")")
  [[ ! -e $(programs LumioNSIS)/resources/pack0/f000.bin ]] || { echo "NSIS uninstall left files" >&2; exit 1; }
  echo "run $r: install ${ours_i[-1]} s / ${nsis_i[-1]} s, uninstall ${ours_u[-1]} s / ${nsis_u[-1]} s"
done

# System calls of one installation (the setup process and its children; the
# wineserver was started before and is not counted).
fresh_prefix
strace -f -c -o "$work/strace.txt" wine "$work/Lumio-Setup.exe" /S >/dev/null 2>&1
calls=$(awk '$NF == "total" {print $(NF-2)}' "$work/strace.txt")
fresh_prefix

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
emit() {
  printf '%-28s %10.3f %s (goal %s)\n' "$1" "$2" "$3" "$4"
  printf '{"name":"%s","value":%.6g,"unit":"%s","goal":"%s"}\n' "$1" "$2" "$3" "$4" >>"$results"
}
mi=$(median "${ours_i[@]}") mu=$(median "${ours_u[@]}") ni=$(median "${nsis_i[@]}") nu=$(median "${nsis_u[@]}")
ours_size=$(stat -c %s "$work/Lumio-Setup.exe") nsis_size=$(stat -c %s "$work/Lumio-NSIS.exe")
echo "$files files; medians: install $mi s (NSIS $ni s), uninstall $mu s (NSIS $nu s);" \
  "setup $ours_size bytes (NSIS $nsis_size); $calls system calls"
emit silent_install_vs_nsis "$(ratio "$mi" "$ni")" x "<= 1.0"
emit silent_uninstall_vs_nsis "$(ratio "$mu" "$nu")" x "<= 1.0"
emit setup_size_vs_nsis "$(ratio "$ours_size" "$nsis_size")" x "<= 1.0"
emit syscalls_per_installed_file "$(ratio "$calls" "$files")" calls "report"
