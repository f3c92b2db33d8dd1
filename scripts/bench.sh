#!/usr/bin/env bash
# Builds the benchmarks of bench/ into build-bench/ (QR_BENCH_DIR for another folder) with the optimised
# release flags they are measured with, and runs the one named, passing it the remaining arguments:
#   scripts/bench.sh                       builds them all
#   scripts/bench.sh driver_run --benchmark_filter=Million
# The test script does not build them: they are run by hand, and their figures go with the change they
# measure.
set -euo pipefail
cd "$(dirname "$0")/.."
bench_dir="${QR_BENCH_DIR:-build-bench}"
name="${1:-}"
[ "$#" -gt 0 ] && shift
targets=""
[ -n "$name" ] && targets="bench_$name"
QR_BUILD_DIR="$bench_dir" QR_BUILD_TARGETS="$targets" bash scripts/build.sh -DQR_BUILD_BENCH=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -n "$name" ]; then
  exec "$bench_dir/bench_$name" "$@"
fi
