#!/usr/bin/env bash
# End to end under Wine: the setup file started without arguments opens the
# wizard's window (its title, its 560 × 648 size, shown on screen) and the
# program ends with exit code 0 when the window is closed. Runs inside the
# Wine session that ./dev test starts (WINEPREFIX, DISPLAY, wineserver).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
win=${LUMIO_WINDOWS_BUILD_DIR:-$root/build/windows-release}
pack=${LUMIO_PACK:-$root/build/native-debug/tools/lumio-pack/lumio-pack}
: "${WINEPREFIX:?run through ./dev test}"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumio-e2e-wizard.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "e2e: FAIL: $*" >&2; exit 1; }
step() { echo "e2e: $*"; }

"$root/scripts/make-sample-app.sh" "$win" "$work/app"
"$pack" --stub "$win/cmd/lumio-setup/lumio-setup.exe" --app-dir "$work/app" \
  --out "$work/Setup.exe" --version 1.0.0 --level 3 >/dev/null 2>&1

step "the wizard opens its window and ends when it is closed"
wine "$win/internal/installer/lumio-close-dialog.exe" 60 "Z:$work/window.txt" "Lumio " &
closer=$!
rc=0
timeout 90 wine "$work/Setup.exe" || rc=$?
wait $closer || fail "no wizard window appeared"
cat "$work/window.txt"
grep -q "^title=Lumio 安装程序$" "$work/window.txt" || fail "window title"
grep -q "^client=560x648$" "$work/window.txt" || fail "window size"
[[ $rc == 0 ]] || fail "the setup exited with $rc after its window closed"
step "passed"
