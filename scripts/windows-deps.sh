#!/usr/bin/env bash
# Cross-builds the PDF and colour libraries the Windows programs link
# (Little CMS, libjpeg-turbo and qpdf) as static mingw-w64 libraries from
# Debian's bookworm source packages, and installs them into a cache folder
# outside the build tree, keyed by the versions:
#   ${TS_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/tessaline/windows-deps}/KEY
# A folder that is already there is reused as it is. zlib comes from Debian's
# binary package libz-mingw-w64-dev (scripts/setup.sh windows installs it).
#
#   windows-deps.sh            build when missing, then print the folder
#   windows-deps.sh --prefix   print the folder only (it may not exist yet)
#
# Consumers: PKG_CONFIG_LIBDIR=FOLDER/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig
# with PKG_CONFIG_PATH unset, `pkg-config --static`, and the definitions
# CMS_NO_REGISTER_KEYWORD=1 (Little CMS) and POINTERHOLDER_TRANSITION=4 (qpdf).
set -euo pipefail

# The exact source versions (the binary packages' versions on bookworm). A
# change of the recipe below bumps the revision, so an older cache is not used.
lcms2_version=2.14-2+deb12u1
jpeg_version=1:2.1.5-2
qpdf_version=11.3.0-1+deb12u1
recipe=1
key="lcms2-${lcms2_version}_libjpeg-turbo-${jpeg_version#*:}_qpdf-${qpdf_version}_r${recipe}"

cache=${TS_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaline/windows-deps}
prefix=$cache/$key
if [[ ${1:-} == --prefix ]]; then
  echo "$prefix"
  exit 0
fi
if (($# > 0)); then
  echo "usage: windows-deps.sh [--prefix]" >&2
  exit 2
fi
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

fail() {
  echo "windows-deps: $*" >&2
  exit 1
}
here=$(cd "$(dirname "$0")/.." && pwd)
host=x86_64-w64-mingw32
for tool in $host-gcc-posix $host-g++-posix cmake ninja make dpkg-source; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/setup.sh windows installs it)"
done
[[ -f /usr/$host/lib/libz.a ]] || fail "zlib for mingw is missing (Debian: libz-mingw-w64-dev)"

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
start=$(date +%s)
echo "windows-deps: building $key (a few minutes, once)" >&2

# Sources: a deb-src entry of its own beside the machine's Debian sources (the
# same URIs, suites and keys), then a full update, so that the binary package
# lists stay.
src_list=/etc/apt/sources.list.d/tessaline-deb-src.sources
if [[ ! -f $src_list ]]; then
  [[ -f /etc/apt/sources.list.d/debian.sources ]] ||
    fail "no /etc/apt/sources.list.d/debian.sources to take the deb-src entry from"
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
    "${sudo[@]}" tee "$src_list" >/dev/null
  "${sudo[@]}" apt-get update -qq
fi

# Installed straight into the keyed folder (the libraries' pkg-config files
# name it); the marker .complete, written last, makes it usable.
work=$cache/.work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"
trap 'rm -rf "$work"; [[ -f $prefix/.complete ]] || rm -rf "$prefix"' EXIT
cd "$work"
fetch() {
  apt-get source -qq --download-only "lcms2=$lcms2_version" "libjpeg-turbo=$jpeg_version" \
    "qpdf=$qpdf_version" >"$work/fetch.log" 2>&1
}
# The package lists may predate the versions: one update, then once more.
if ! fetch; then
  "${sudo[@]}" apt-get update -qq
  fetch || { cat "$work/fetch.log" >&2; fail "apt-get source could not fetch the sources"; }
fi
# apt-get checked each file against the signed release lists; dpkg-source's
# own signature check lacks the uploaders' keys and only warns.
for dsc in ./*.dsc; do
  dpkg-source -x "$dsc" >"$work/unpack.log" 2>&1 || { cat "$work/unpack.log" >&2; fail "cannot unpack $dsc"; }
done
lcms2_src=$(echo "$work"/lcms2-*/)
jpeg_src=$(echo "$work"/libjpeg-turbo-*/)
qpdf_src=$(echo "$work"/qpdf-*/)

out=$prefix
mkdir -p "$out"
jobs=$(nproc)
export PKG_CONFIG_LIBDIR="$out/lib/pkgconfig:/usr/$host/lib/pkgconfig"
unset PKG_CONFIG_PATH

# Little CMS: only the library and its headers.
(
  cd "$lcms2_src"
  ./configure -q --host=$host --prefix="$out" --enable-static --disable-shared \
    --without-jpeg --without-tiff --without-zlib CC=$host-gcc-posix >/dev/null
  make -s -C src -j "$jobs" >/dev/null
  make -s -C src install >/dev/null
  make -s -C include install >/dev/null
  make -s install-pkgconfigDATA >/dev/null
)

# libjpeg-turbo: the library only, no SIMD (no nasm for mingw needed).
cmake -S "$jpeg_src" -B "$work/jpeg-build" -G Ninja --log-level=ERROR -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$out" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >/dev/null
cmake --build "$work/jpeg-build" -j "$jobs" >/dev/null
cmake --install "$work/jpeg-build" >/dev/null

# qpdf: its configure checks link with "Advapi32", which a case-sensitive file
# system does not find (mingw ships libadvapi32.a): every check would fail
# quietly (no 64-bit file offsets, no SIZEOF_SIZE_T).
grep -rl 'Advapi32' "$qpdf_src" --include=CMakeLists.txt | xargs sed -i 's/Advapi32/advapi32/g'
cmake -S "$qpdf_src" -B "$work/qpdf-build" -G Ninja --log-level=ERROR -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$out" -DTS_WINDOWS_DEPS="$out" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DUSE_IMPLICIT_CRYPTO=OFF \
  -DREQUIRE_CRYPTO_NATIVE=ON -DBUILD_DOC=OFF -DINSTALL_MANUAL=OFF -DINSTALL_EXAMPLES=OFF >/dev/null
config=$(find "$work/qpdf-build" -name qpdf-config.h | head -1)
grep -q '^#define SIZEOF_SIZE_T 8' "$config" ||
  fail "qpdf's configure checks failed ($config has no SIZEOF_SIZE_T 8)"
cmake --build "$work/qpdf-build" -j "$jobs" --target libqpdf >/dev/null
cmake --install "$work/qpdf-build" --component dev >/dev/null

for pc in lcms2 libjpeg libqpdf; do
  [[ -f $out/lib/pkgconfig/$pc.pc ]] || fail "$pc.pc was not installed"
done
touch "$out/.complete"
echo "windows-deps: built in $(($(date +%s) - start)) s" >&2
echo "$prefix"
