#!/usr/bin/env bash
# Installs what is missing, configures (once) and builds everything into build/ (only the targets named in
# QR_BUILD_TARGETS, separated by blanks, when it is set).
# Extra arguments are passed to the CMake configure step (e.g. -DQR_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$PWD"
build_dir="${QR_BUILD_DIR:-build}"
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
targets=()
for target in ${QR_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
