#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test (window tests under a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DQR_WERROR=ON
build_dir="${QR_BUILD_DIR:-build}"
cd "$build_dir"
# -noreset: the virtual display must not reset whenever its last window test exits, or a test that
# connects during the reset fails to start the toolkit.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$(nproc)"
