#!/usr/bin/env bash
# The whole test suite: set-up, then configure, build and test in the debug
# preset (g++), again in the sanitize preset (clang, ASan + UBSan, fuzz
# targets linked with libFuzzer replaying their corpora), then the Windows
# lane. Exits non-zero on the first failure. The Windows libraries are built
# (once; cached after) in the background while the Linux lanes run.
#
# The Windows lane (alone: `test.sh windows`): the windows preset (mingw-w64
# cross build, with qpdf and Little CMS cross-built once by
# scripts/windows-deps.sh), then its tests under Wine, inside one virtual
# display and fresh Wine prefixes (build/windows/wineprefix*), stopped at the
# end: the unit and platform tests (the windows preset's CTest), then the
# system tests of the debug build labelled wine-system, which start the
# Windows programs of build/windows/bin under Wine (TESSALINE_WINDOWS_BIN),
# two at a time in two prefixes. `test.sh windows-units` runs the unit and
# platform tests alone (no cross-built libraries needed).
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
  rm -rf "$WINEPREFIX" "$WINEPREFIX"-1 "$WINEPREFIX".lock "$WINEPREFIX"-1.lock
  # One display for the whole step: a wineserver started without one keeps
  # failing window creation for the prefix until it ends.
  xvfb-run -a bash -c "$(declare -f wine_tests); wine_tests $jobs $linux_build $mode"
  echo "== windows tests passed"
}

# wine_tests JOBS LINUX_BUILD all|units, under the virtual display: the unit
# and platform tests in the prefix WINEPREFIX; with "all", the system tests
# two at a time, each in one of two prefixes (WINEPREFIX and WINEPREFIX-1,
# each test claiming a free one: tests/support/Programs.h).
wine_tests() {
  local jobs=$1 linux_build=$2 mode=$3 rc=0
  local second="$WINEPREFIX-1"
  # wineboot now and then fails once on a loaded machine; a second try completes the prefix.
  boot() {
    mkdir -p "$1" && WINEPREFIX=$1 wineserver -p &&
      { WINEPREFIX=$1 wineboot -i >/dev/null 2>&1 || WINEPREFIX=$1 wineboot -i >/dev/null; }
  }
  boot "$WINEPREFIX" || rc=$?
  local booting=
  if [[ $mode == all ]]; then
    boot "$second" &
    booting=$!
  fi
  if ((rc == 0)); then
    ctest --preset windows -j "$jobs" || rc=$?
  fi
  if [[ -n $booting ]]; then
    wait "$booting" || rc=$((rc ? rc : 1))
    if ((rc == 0)); then
      TESSALINE_WINDOWS_BIN="$PWD/build/windows/bin" TESSALINE_WINE_PREFIXES=2 \
        ctest --test-dir "$linux_build" -L wine-system -j 2 --output-on-failure --timeout 300 ||
        rc=$?
    fi
    WINEPREFIX=$second wineserver -k || true
  fi
  wineserver -k || true
  return "$rc"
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
# includes its build and what was left of the libraries' build.
bash scripts/setup.sh windows-toolchain
mkdir -p build
deps_log=build/windows-deps.log
nice bash scripts/windows-deps.sh >"$deps_log" 2>&1 &
deps=$!
trap 'pkill -P "$deps" 2>/dev/null; kill "$deps" 2>/dev/null || true' EXIT
for preset in debug sanitize; do
  SECONDS=0
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  echo "== $preset lane: ${SECONDS} s"
done
SECONDS=0
if ! wait "$deps"; then
  cat "$deps_log" >&2
  echo "test.sh: the Windows libraries could not be built (above)" >&2
  exit 1
fi
trap - EXIT
windows_lane all
echo "== windows lane: ${SECONDS} s"
echo "== all tests passed"
