# Shared by the end-to-end scripts (sourced, not run): where the builds are, a
# work folder removed on exit, step and failure messages, and setup files
# packed from a sample application. A script that must also stop something on
# exit defines e2e_cleanup.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
win=${LUMIO_WINDOWS_BUILD_DIR:-$root/build/windows-release}
pack=${LUMIO_PACK:-$root/build/native-debug/tools/lumio-pack/lumio-pack}
: "${WINEPREFIX:?run through ./dev test}"

work=$(mktemp -d "${TMPDIR:-/tmp}/lumio-e2e.XXXXXX")
e2e_cleanup() { :; }
trap 'e2e_cleanup; rm -rf "$work"' EXIT
fail() { echo "e2e: FAIL: $*" >&2; exit 1; }
step() { echo "e2e: $*"; }

# pack_setup APP_DIR OUT VERSION: a setup file of the application folder.
pack_setup() {
  "$pack" --stub "$win/cmd/lumio-setup/lumio-setup.exe" --app-dir "$1" --out "$2" --version "$3" \
    --level 3 >/dev/null 2>&1
}

# corrupt_setup IN OUT: a copy of a setup file whose payload is garbled a third
# of the way in, so extraction fails after the setup has started its work.
corrupt_setup() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
p, m = struct.unpack("<QQ", data[-24:-8])
start = len(data) - 24 - m - p
for i in range(start + p // 3, start + p // 3 + 64):
    data[i] ^= 0x5A
open(sys.argv[2], "wb").write(data)
PY
}
