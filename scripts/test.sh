#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test (window tests under a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DQR_WERROR=ON
build_dir="${QR_BUILD_DIR:-build}"
cd "$build_dir"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j "$(nproc)"
