#!/usr/bin/env bash
# Size of the setup program itself (lumio-setup.exe: static, stripped, with the
# whole wizard), the fixed cost every setup file carries before its payload.
# Figure:
#   stub_size_kb = bytes ÷ 1024 of the windows-release lumio-setup.exe (goal ≤ 3,072)
# The largest sections are printed beside it. Run by ./dev bench; appends to
# $LUMIO_BENCH_RESULTS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/dev" build windows-release --target lumio-setup >/dev/null
exe=$root/build/windows-release/cmd/lumio-setup/lumio-setup.exe
bytes=$(stat -c %s "$exe")
kb=$(((bytes + 1023) / 1024))
echo "stub size: $exe: $bytes bytes = $kb KB (goal <= 3072)"
x86_64-w64-mingw32-objdump -h "$exe" | while read -r idx name size _; do
  [[ $idx =~ ^[0-9]+$ ]] || continue
  printf 'stub size:   %-8s %6d KB\n' "$name" $(((16#$size + 1023) / 1024))
done
if [[ -n ${LUMIO_BENCH_RESULTS:-} ]]; then
  printf '{"name":"stub_size_kb","value":%d,"unit":"KB"}\n' "$kb" >>"$LUMIO_BENCH_RESULTS"
fi
