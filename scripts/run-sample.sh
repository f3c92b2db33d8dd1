#!/usr/bin/env bash
# Builds the developer driver (and only what it needs) and runs it on the bundled sample table.
set -euo pipefail
cd "$(dirname "$0")/.."
QR_BUILD_TARGETS=qrdriver bash scripts/build.sh
build_dir="${QR_BUILD_DIR:-build}"
exec "$build_dir/tools/qrdriver/qrdriver" resources/samples/staff.csv
