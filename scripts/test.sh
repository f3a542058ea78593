#!/usr/bin/env bash
# The whole test suite: set-up, then configure, build and test in the debug
# preset (g++) and again in the sanitize preset (clang, ASan + UBSan, fuzz
# targets linked with libFuzzer replaying their corpora). Exits non-zero on
# the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
for preset in debug sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== all tests passed"
