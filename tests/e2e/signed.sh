#!/usr/bin/env bash
# End to end under Wine, the release engineer's signing flow: sign the bare
# setup program, pack, sign the setup file. Both signatures verify, the packer
# reads the signed file, the silent install from it works, and the
# Uninstall.exe it writes is the signed setup program again (its signature
# verifies) and uninstalls. A signed setup file made from an unsigned stub
# writes an unsigned but sound uninstaller. The test certificate is made here.
# Runs inside the Wine session that ./dev test starts.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

source "$(dirname "$0")/lib/product.sh"
stub="$win/cmd/lumio-setup/lumio-setup.exe"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$work/k.pem" -out "$work/c.pem" \
  -subj "/CN=Lumio E2E Signing" -addext extendedKeyUsage=codeSigning >/dev/null 2>&1 ||
  fail "could not make the test certificate"
sign() { osslsigncode sign -certs "$work/c.pem" -key "$work/k.pem" -in "$1" -out "$2" >/dev/null; }
verify() { osslsigncode verify -CAfile "$work/c.pem" -in "$1" >"$work/verify.log" 2>&1; }
# json_field FILE EXPR: a value of lumio-pack inspect --json, e.g. 'signature.subject'.
json_field() {
  "$pack" inspect --json "$1" | python3 -c '
import json, sys
v = json.load(sys.stdin)
for k in sys.argv[1].split("."): v = v[k]
print(json.dumps(v))' "$2"
}
"$root/scripts/make-sample-app.sh" "$win" "$work/app"

step "sign the setup program, pack, sign the setup file"
sign "$stub" "$work/lumio-setup-signed.exe" || fail "signing the stub"
verify "$work/lumio-setup-signed.exe" || fail "the signed stub does not verify: $(cat "$work/verify.log")"
"$pack" --quiet --stub "$work/lumio-setup-signed.exe" --app-dir "$work/app" --out "$work/Setup.exe" \
  --version 1.0.0 --level 3 || fail "packing with a signed stub"
sign "$work/Setup.exe" "$work/Setup-signed.exe" || fail "signing the setup file"
verify "$work/Setup-signed.exe" || fail "the signed setup file does not verify: $(cat "$work/verify.log")"
"$pack" inspect "$work/Setup-signed.exe" | grep -E '^(signed|stub signed)'
[[ $(json_field "$work/Setup-signed.exe" signature.subject) == '"CN=Lumio E2E Signing"' ]] ||
  fail "inspect: setup signer $(json_field "$work/Setup-signed.exe" signature.subject)"
[[ $(json_field "$work/Setup-signed.exe" stubSignature.signed) == true ]] || fail "inspect: stub not signed"

step "silent install from the signed setup file"
wine "$work/Setup-signed.exe" /S || fail "install exited with $?"
[[ -f $inst/Lumio.exe && -f $inst/Uninstall.exe ]] || fail "files missing in $inst"
cmp -s "$inst/Uninstall.exe" "$work/lumio-setup-signed.exe" || fail "Uninstall.exe is not the signed setup program"
verify "$inst/Uninstall.exe" || fail "Uninstall.exe does not verify: $(cat "$work/verify.log")"

step "the signed uninstaller uninstalls"
wine "$inst_win\\Uninstall.exe" /S || fail "uninstall exited with $?"
[[ ! -e $inst/Lumio.exe ]] || fail "Lumio.exe was not removed"
wine reg query "$key" >/dev/null 2>&1 && fail "uninstall entry still present"

step "a signed setup file made from an unsigned stub"
"$pack" --quiet --stub "$stub" --app-dir "$work/app" --out "$work/Plain.exe" --version 1.0.0 --level 3 ||
  fail "packing"
sign "$work/Plain.exe" "$work/Plain-signed.exe" || fail "signing"
[[ $(json_field "$work/Plain-signed.exe" stubSignature.signed) == false ]] || fail "inspect: stub signed"
wine "$work/Plain-signed.exe" /S || fail "install exited with $?"
verify "$inst/Uninstall.exe" && fail "the uninstaller claims a signature"
grep -q "No signature found" "$work/verify.log" || fail "uninstaller: $(cat "$work/verify.log")"
wine "$inst_win\\Uninstall.exe" /S || fail "uninstall exited with $?"
[[ ! -e $inst/Lumio.exe ]] || fail "Lumio.exe was not removed"
step "passed"
