#!/usr/bin/env bash
# The product's main job: set-up, a release build, then the round trip on the
# bundled sample job (examples/sample-job.json) through the three processes:
# the stand-in desktop application, the stand-in host and the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bash scripts/roundtrip.sh build/release/bin build/release/roundtrip examples/sample-job.json
