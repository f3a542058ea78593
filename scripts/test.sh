#!/usr/bin/env bash
# The whole test suite: set-up, then configure, build and test in the debug
# preset (g++) and again in the sanitize preset (clang, ASan + UBSan, fuzz
# targets linked with libFuzzer replaying their corpora). Exits non-zero on
# the first failure.
#
# `test.sh windows` is the Windows lane instead: the windows preset (mingw-w64
# cross build), then its tests under Wine, all inside one virtual display and
# one fresh Wine prefix (build/windows/wineprefix), stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [[ ${1:-} == windows ]]; then
  bash scripts/setup.sh windows
  echo "== windows"
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  # The locales the language tests run in, generated privately (LOCPATH).
  locales=build/windows/locales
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
  xvfb-run -a sh -c 'mkdir -p "$WINEPREFIX" && wineserver -p && wineboot -i >/dev/null 2>&1
                     ctest --preset windows -j "$1"; rc=$?
                     wineserver -k; exit $rc' sh "$jobs"
  echo "== windows tests passed"
  exit 0
fi

bash scripts/setup.sh
for preset in debug sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== all tests passed"
