#!/usr/bin/env bash
# Builds the static MinGW-w64 libraries the Windows build links (libzstd,
# libpng, expat, GoogleTest) from Debian's own sources into a cache outside
# the checkout. The cache directory is keyed by the package versions and the
# recipe's revision (the key's last field: raise it when build options change),
# so a new Debian upload triggers a rebuild and an unchanged machine does nothing.
# Prints the prefix on its last line.
set -euo pipefail

cache_root=${LUMIO_CACHE:-$HOME/.cache/lumio}
triple=x86_64-w64-mingw32

ver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || apt-cache policy "$1" | awk '/Candidate/{print $2}'; }
zstd_v=$(apt-cache show --no-all-versions libzstd-dev | awk '/^Version/{print $2}')
png_v=$(apt-cache show --no-all-versions libpng-dev | awk '/^Version/{print $2}')
expat_v=$(apt-cache show --no-all-versions libexpat1-dev | awk '/^Version/{print $2}')
gtest_v=$(ver googletest)
gcc_v=$($triple-g++-posix -dumpversion)
key=$(printf '%s|%s|%s|%s|%s|3' "$zstd_v" "$png_v" "$expat_v" "$gtest_v" "$gcc_v" | sha256sum | cut -c1-16)
prefix=$cache_root/mingw-deps-$key

if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lumio-mingw-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64.cmake
jobs=$(nproc)

cmake_build() { # <source dir> <build dir> [cmake args...]
  local src=$1 bld=$2
  shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >"$bld.log" 2>&1 || { tail -40 "$bld.log"; exit 1; }
  cmake --build "$bld" -j"$jobs" >>"$bld.log" 2>&1 || { tail -40 "$bld.log"; exit 1; }
  cmake --install "$bld" >>"$bld.log" 2>&1 || { tail -40 "$bld.log"; exit 1; }
}

cd "$work"
echo "building static MinGW libraries into $prefix" >&2
apt-get source -q --download-only libzstd libpng1.6 expat >/dev/null 2>&1 ||
  { echo "apt-get source failed (is the deb-src entry present?)" >&2; exit 1; }
for dsc in *.dsc; do dpkg-source -x --skip-patches "$dsc" >/dev/null 2>&1 || dpkg-source -x "$dsc" >/dev/null; done

zsrc=$(ls -d libzstd-*/ | head -1)
# Setup files hold frames our own packer wrote with the current format; the
# decoders of the pre-1.0 formats would only add 150 KB to the program.
cmake_build "$zsrc/build/cmake" "$work/b-zstd" -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF \
  -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF \
  -DZSTD_LEGACY_SUPPORT=OFF

psrc=$(ls -d libpng1.6-*/ | head -1)
cmake_build "$psrc" "$work/b-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DZLIB_LIBRARY=/usr/$triple/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/$triple/include -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON

esrc=$(ls -d expat-*/ | head -1)
# MinGW configure checks miss these two switches; expat needs them defined.
cfg=$esrc/expat/expat_config.h.cmake
grep -q '#cmakedefine XML_DTD 1' "$cfg" || sed -i 's/#cmakedefine XML_DTD\b.*/#cmakedefine XML_DTD 1/' "$cfg"
grep -q '#cmakedefine XML_NS 1' "$cfg" || sed -i 's/#cmakedefine XML_NS\b.*/#cmakedefine XML_NS 1/' "$cfg"
cmake_build "$esrc/expat" "$work/b-expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
  -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
  -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_MSVC_STATIC_CRT=OFF

cmake_build /usr/src/googletest "$work/b-gtest" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

# Only a symlink to nlohmann's folder: the cross compiler must never see the
# rest of the host's /usr/include.
mkdir -p "$prefix/json-include"
ln -sfn /usr/include/nlohmann "$prefix/json-include/nlohmann"

for lib in libzstd.a libpng16.a libexpat.a libgtest.a libgmock.a libgtest_main.a; do
  [[ -f $prefix/lib/$lib ]] || { echo "missing $prefix/lib/$lib after build" >&2; ls "$prefix/lib" >&2; exit 1; }
done
touch "$prefix/.complete"
echo "$prefix"
