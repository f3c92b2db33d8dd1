#!/usr/bin/env bash
# Builds Quarnel and the developer driver (only what they need), makes the sample document with results from
# the bundled sample table through the driver (written fresh on each run, so it always matches the current
# document format) and opens Quarnel on it: the rule report window shows the sample's rules with their
# deviating records. Without a display it runs the driver on the sample and lists the results instead.
#
# It installs only the packages building and running the program need (scripts/install-deps.sh --program),
# not those of the tests.
#
# QR_BUILD_DIR: the build folder (build); QR_SAMPLE_DIR: where the sample document is made ($QR_BUILD_DIR/sample).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${QR_BUILD_DIR:-build}"
if [ -z "${DISPLAY:-}" ]; then
  echo "run-sample: no display (DISPLAY is not set), so the program's windows cannot open;" \
       "running the driver on the sample instead." >&2
  QR_PROGRAM_ONLY=1 QR_BUILD_TARGETS=qrdriver bash scripts/build.sh
  exec "$build_dir/tools/qrdriver/qrdriver" resources/samples/staff.csv
fi
QR_PROGRAM_ONLY=1 QR_BUILD_TARGETS="qrdriver Quarnel" bash scripts/build.sh
sample_dir="${QR_SAMPLE_DIR:-$build_dir/sample}"
mkdir -p "$sample_dir"
cp resources/samples/staff.csv "$sample_dir/staff.csv"
rm -f "$sample_dir/staff.qnl"
"$build_dir/tools/qrdriver/qrdriver" "$sample_dir/staff.csv" --save "$sample_dir/staff.qnl" >/dev/null
exec "$build_dir/Quarnel" "$sample_dir/staff.qnl"
