#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and the address and undefined-behaviour sanitizers in
# their own build folder, then runs each for a while on a working copy of its committed corpus.
#
#   bash scripts/fuzz.sh [seconds per target, default 60] [target names ...]
#
# QR_FUZZ_BUILD_DIR sets the build folder (default build-fuzz), QR_FUZZ_JOBS the parallel fuzzing jobs per
# target (default 1). New inputs go to <build folder>/corpus/<target>/; crash, leak and timeout inputs to
# <build folder>/findings/<target>/. A finding ends the script with a failure: minimise it, add it to
# fuzz/corpus/<target>/ and fix the reader.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
build_dir="${QR_FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${QR_FUZZ_JOBS:-1}"

# (clang and its sanitizer and libFuzzer runtimes come with the other packages: the test script builds the
# fuzz targets with them too)
bash scripts/install-deps.sh
# The string-table generator runs during the build with the sanitizers too: its leaks are of no interest.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQR_FUZZ=ON -DQR_BUILD_GUI=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target fuzzers
unset ASAN_OPTIONS
# The readers' targets write every input to a scratch file: memory-backed is several times faster.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

if (($#)); then
  targets=("$@")
else
  targets=()
  for src in fuzz/fuzz_*.cpp; do
    name="$(basename "$src" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

status=0
for t in "${targets[@]}"; do
  work="$build_dir/corpus/$t"
  findings="$build_dir/findings/$t"
  mkdir -p "$work" "$findings"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
           -artifact_prefix="$findings/" -print_final_stats=1)
  if [ -f "fuzz/$t.dict" ]; then options+=(-dict="fuzz/$t.dict"); fi
  # A target's own options (a lower memory limit), one a line, come last and so take precedence.
  if [ -f "fuzz/$t.options" ]; then mapfile -t own < <(grep -v '^#' "fuzz/$t.options"); options+=("${own[@]}"); fi
  if ((jobs > 1)); then options+=(-jobs="$jobs" -workers="$jobs"); fi
  echo "== fuzz_$t for ${seconds}s"
  if ! "$build_dir/fuzz/fuzz_$t" "${options[@]}" "$work" "fuzz/corpus/$t"; then
    echo "fuzz_$t found a fault: see $findings/" >&2
    status=1
  fi
done
exit $status
