#!/usr/bin/env bash
# The whole test suite: set-up, then configure, build and test in the debug
# preset (g++), again in the sanitize preset (clang, ASan + UBSan, fuzz
# targets linked with libFuzzer replaying their corpora), then the Windows
# unit lane. Exits non-zero on the first failure.
#
# The Windows lane (alone: `test.sh windows`): the windows preset (mingw-w64
# cross build, with qpdf and Little CMS cross-built once by
# scripts/windows-deps.sh), then its tests under Wine, all inside one virtual
# display and one fresh Wine prefix (build/windows/wineprefix), stopped at the
# end: the unit and platform tests (the windows preset's CTest), then the
# system tests of the debug build labelled wine-system, which start the
# Windows programs of build/windows/bin under Wine (TESSALINE_WINDOWS_BIN).
#
# The full run takes the Windows unit and platform tests only (alone:
# `test.sh windows-units`; no cross-built libraries needed): with the Wine
# system tests and a first build of the libraries, the whole suite would pass
# 30 minutes on a fresh two-core machine.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# windows_lane all|units
windows_lane() {
  local mode=$1
  if [[ $mode == all ]]; then
    bash scripts/setup.sh windows
  else
    bash scripts/setup.sh windows-toolchain
  fi
  echo "== windows ($mode)"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  # The system tests are Linux programs of the debug build (built already
  # after the debug lane; TESSALINE_LINUX_BUILD names another folder of the
  # debug preset).
  local linux_build=${TESSALINE_LINUX_BUILD:-build/debug}
  if [[ $mode == all ]]; then
    cmake --preset debug -B "$linux_build" >/dev/null
    cmake --build "$linux_build" -j "$jobs" --target wine_system_tests
  fi
  # The locales the language tests run in, generated privately (LOCPATH).
  local locales=build/windows/locales locale
  for locale in de_DE en_GB en_US zh_CN ko_KR; do
    if [[ ! -d $locales/$locale.UTF-8 ]]; then
      mkdir -p "$locales"
      localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8"
    fi
  done
  export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows/wineprefix"
  rm -rf "$WINEPREFIX"
  # One display for the whole step: a wineserver started without one keeps
  # failing window creation for the prefix until it ends.
  # shellcheck disable=SC2016 # expanded by the inner shell
  xvfb-run -a sh -c 'mkdir -p "$WINEPREFIX" && wineserver -p && wineboot -i >/dev/null 2>&1
                     ctest --preset windows -j "$1"; rc=$?
                     if [ $rc -eq 0 ] && [ "$3" = all ]; then
                       TESSALINE_WINDOWS_BIN="$PWD/build/windows/bin" \
                         ctest --test-dir "$2" -L wine-system --output-on-failure \
                         --timeout 300; rc=$?
                     fi
                     wineserver -k; exit $rc' sh "$jobs" "$linux_build" "$mode"
  echo "== windows tests passed"
}

case ${1:-} in
  windows)
    windows_lane all
    exit 0
    ;;
  windows-units)
    windows_lane units
    exit 0
    ;;
esac

# Each lane says how long it took (bash's SECONDS); the Windows lane's time
# includes its own set-up (the toolchain and Wine).
bash scripts/setup.sh
for preset in debug sanitize; do
  SECONDS=0
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  echo "== $preset lane: ${SECONDS} s"
done
SECONDS=0
windows_lane units
echo "== windows lane: ${SECONDS} s"
echo "== all tests passed"
