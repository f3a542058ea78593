#!/usr/bin/env bash
# The product's main job: set-up, a release build, then the round trip on the
# bundled sample job (examples/sample-job.json) through the three processes:
# the stand-in desktop application, the stand-in host and the plug-in.
#
# `main.sh windows` does the same with the Windows programs: set-up (the
# cross compilers, Wine and the cross-built libraries), the windows preset's
# programs and module, then the round trip under Wine (build/windows/roundtrip).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == windows ]]; then
  bash scripts/setup.sh windows
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" \
    --target TSIllustrator tessaline-host tessaline-desk tessaline ts_resources
  bash scripts/roundtrip.sh build/windows/bin build/windows/roundtrip examples/sample-job.json
  exit 0
fi
bash scripts/setup.sh

cmake --preset release >/dev/null
# The programs of the round trip only; the test suite builds the rest.
cmake --build --preset release -j "$(nproc)" \
  --target TSIllustrator tessaline-host tessaline-desk tessaline ts_resources
bash scripts/roundtrip.sh build/release/bin build/release/roundtrip examples/sample-job.json
