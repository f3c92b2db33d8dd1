#!/usr/bin/env bash
# Installs what is missing (only what the program needs with QR_PROGRAM_ONLY=1), configures and builds
# everything into build/ (only the targets named in QR_BUILD_TARGETS, separated by blanks, when it is set).
# Extra arguments are passed to the CMake configure step (e.g. -DQR_WERROR=ON). CMake configures only when
# the build folder has never been configured or extra arguments differ from the last ones given (without
# any, the cache keeps the earlier options); a changed CMakeLists.txt or CMake file is configured again by
# the build step itself.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh ${QR_PROGRAM_ONLY:+--program}
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$PWD"
build_dir="${QR_BUILD_DIR:-build}"
configured="$build_dir/.qr-configure-args"
arguments="$(printf '%q ' -G Ninja "$@")"
if [ ! -f "$build_dir/build.ninja" ] || [ ! -f "$build_dir/CMakeCache.txt" ] ||
   { (($#)) && [ "$(cat "$configured" 2>/dev/null)" != "$arguments" ]; }; then
  rm -f "$configured"
  cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
  printf '%s' "$arguments" >"$configured"
fi
targets=()
for target in ${QR_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
