#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when
# they are missing. Idempotent; prints nothing when everything is there.
# `setup.sh windows` installs, besides, what the Windows build and its tests
# need: the mingw-w64 cross compilers, Wine, a virtual display for it,
# locales for the language tests, googletest's sources, zlib for mingw and
# dpkg-dev; then it cross-builds qpdf and Little CMS for Windows once
# (scripts/windows-deps.sh, cached outside the build tree).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev
  nlohmann-json3-dev rapidjson-dev libmsgpack-cxx-dev
  clang-format clang-tidy
  pkg-config libqpdf-dev liblcms2-dev qpdf poppler-utils icc-profiles-free jq
)
# `setup.sh windows-toolchain` installs the same packages without building
# the libraries (enough for the Windows unit tests).
if [[ ${1:-} == windows || ${1:-} == windows-toolchain ]]; then
  packages+=(
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 xvfb xauth locales googletest
    libz-mingw-w64-dev dpkg-dev
  )
fi
windows_deps() {
  if [[ ${1:-} == windows ]]; then
    bash "$(dirname "$0")/windows-deps.sh" >/dev/null
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  windows_deps "${1:-}"
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
windows_deps "${1:-}"
