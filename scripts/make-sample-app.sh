#!/usr/bin/env bash
# Assembles the sample application folder: the Windows Lumio.exe from a
# Windows build directory plus the files under testdata/sample-app/files.
# Usage: make-sample-app.sh WINDOWS_BUILD_DIR DEST_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
dest=$2
mkdir -p "$dest"
cp -R "$root/testdata/sample-app/files/." "$dest/"
cp "$build/testdata/sample-app/Lumio.exe" "$dest/Lumio.exe"
