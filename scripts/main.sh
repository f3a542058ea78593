#!/usr/bin/env bash
# The product's main job: set-up, a release build, then the round trip on the
# bundled sample job. Until the round trip exists this builds the product and
# runs the programs that exist.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
echo "built: $(ls build/release/bin | tr '\n' ' ')"
