#!/usr/bin/env bash
# The product's main job: set-up, a release build, then the round trip on the
# bundled sample job (examples/sample-job.json) through the three processes:
# the stand-in desktop application, the stand-in host and the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset release >/dev/null
# The programs of the round trip only; the test suite builds the rest.
cmake --build --preset release -j "$(nproc)" \
  --target TSIllustrator tessaline-host tessaline-desk tessaline ts_resources
bash scripts/roundtrip.sh build/release/bin build/release/roundtrip examples/sample-job.json
