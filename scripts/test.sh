#!/usr/bin/env bash
# Checks the include direction, builds everything with warnings as errors; builds the libraries and the fuzz
# targets with clang and the address and undefined-behaviour sanitizers (at -O1); then runs every test (window tests under a virtual display; among them
# LibraryLayers.NoSymbolFromAbove, the symbol check of the built libraries, scripts/check_symbols.py) and the
# core tests and each fuzz target over its corpus once more with the sanitizers, in one ctest.
# QR_SKIP_SANITIZE=1 leaves the sanitizer pass out (for quick local runs). QR_TSAN=1 adds a third pass: the
# tests of the multi-threaded readers, of the analysis run, of the driver's progress and of two driver runs at
# once and of the results for every worker count built with the thread sanitizer, and the driver of that build on a generated table of 10,000 records
# (its progress is told by several workers at once).
#
# --fast: builds as above, then runs only the core tests that are neither slow nor need anything outside the
# build (ctest -L core -LE "slow|external"; the labels are in cmake/QrTestLabels.cmake), under the same
# virtual display, and no other pass.
set -euo pipefail
cd "$(dirname "$0")/.."
top="$PWD"
fast=0
for argument in "$@"; do
  case "$argument" in
    --fast) fast=1 ;;
    *) echo "usage: scripts/test.sh [--fast]" >&2; exit 2 ;;
  esac
done
# Include lines run downward (the folder order is in the script); a line that runs upward fails the run.
bash scripts/check_includes.sh
# No source writes to a fixed folder of one machine (CI runs on a fresh one): scripts/check_fixed_paths.py.
python3 scripts/check_fixed_paths.py
bash scripts/build.sh -DQR_WERROR=ON
build_dir="${QR_BUILD_DIR:-build}"
# The tests run under virtual displays (scripts/virtual-displays.sh): ctest asks every test program for its
# tests when it starts, and the window test programs cannot even list theirs without a display (even when
# none of them is run).
if [ "$fast" = "1" ]; then
  (cd "$build_dir" && bash "$top/scripts/virtual-displays.sh" 1 \
    ctest --output-on-failure -L core -LE "slow|external" -j "$(nproc)")
  exit 0
fi

# The core tests once more, in a build with the address and undefined-behaviour sanitizers made by clang
# (which catches what g++ lets through): the libraries are compiled with them, the test programs link the
# first build's objects of their own code, and the fuzz targets are built with libFuzzer and each run once
# over its committed corpus (the tests "sanitized.FuzzReplay.<target>").
# Without warnings as errors: the first build holds the same sources to every warning of GCC, whose
# warnings this build's compiler does not share.
build_path="$(cd "$build_dir" && pwd)"
test_dirs=("$build_path")
if [ "${QR_SKIP_SANITIZE:-0}" != "1" ]; then
  echo "== the libraries and the fuzz targets built with clang and the address and undefined-behaviour sanitizers"
  QR_BUILD_DIR="$build_dir-sanitize" bash scripts/build.sh -DQR_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQR_BUILD_GUI=OFF -DQR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DQR_TEST_OBJECTS_FROM="$build_path"
  test_dirs+=("$build_path-sanitize")
fi

# Every test of the first build and every test of the sanitizer build (named "sanitized.<test>") in one
# ctest, so that the tests without windows fill the processors beside the window tests, which run one at a
# time on each of several virtual displays (three, or two on two processors; QR_TEST_DISPLAY_COUNT sets
# it): ctest gives each window test a display of its own (the resource "displays"). As many tests more
# than processors as there are displays: a window test waits on the display and its timers much of its
# time (the others run at a lower priority, see cmake/QrTargets.cmake).
processors="$(nproc)"
displays="${QR_TEST_DISPLAY_COUNT:-$((processors > 2 ? 3 : 2))}"
echo "== every test, and the core tests with the sanitizers"
all_tests="$build_dir-all-tests"
mkdir -p "$all_tests"
{
  echo "# Made by scripts/test.sh: the tests of these build folders."
  printf 'subdirs("%s")\n' "${test_dirs[@]}"
} >"$all_tests/CTestTestfile.cmake"
# intercept_tls_get_addr=0: the sanitizer runtime of this clang takes a thread's dynamic TLS block whose start
# falls 16 bytes into a page for an old glibc's block with a header, reads a range from the bytes before it and
# ends the leak check with "Tracer caught signal 11" (a matter of where the blocks fall, so one build of the
# same code may hit it and another not). Static TLS and the stacks are still scanned.
(cd "$all_tests" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 LSAN_OPTIONS="suppressions=$top/tests/support/leak_suppressions.txt" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    bash "$top/scripts/virtual-displays.sh" "$displays" bash -c \
    'exec ctest --output-on-failure --resource-spec-file "$QR_TEST_DISPLAY_SPEC" -j "$1"' ctest \
    "$((processors + displays))")

if [ "${QR_TSAN:-0}" = "1" ]; then
  echo "== reading threads with the thread sanitizer"
  QR_BUILD_DIR="$build_dir-tsan" \
    QR_BUILD_TARGETS="test_database test_input test_engine test_tools qrdriver qrtablegen" \
    bash scripts/build.sh \
    -DQR_WERROR=ON -DQR_TSAN=ON -DQR_BUILD_GUI=OFF -DQR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  (cd "$build_dir-tsan" &&
    TSAN_OPTIONS=halt_on_error=1 ./test_database --gtest_filter='OleDb*:JetSql*' &&
    TSAN_OPTIONS=halt_on_error=1 ./test_input --gtest_filter='*Parallel*' &&
    TSAN_OPTIONS=halt_on_error=1 ./test_engine &&
    TSAN_OPTIONS=halt_on_error=1 ./test_tools \
      --gtest_filter='Driver.Progress*:Driver.ACancel*:DriverConcurrentRuns.*:DriverWorkers.*')
  echo "== the driver with the thread sanitizer"
  tsan_table="$(mktemp -d)"
  trap 'rm -rf "$tsan_table"' EXIT
  "$build_dir-tsan/tools/tablegen/qrtablegen" --out "$tsan_table/t.csv" --records 10000 --seed 7 \
    --error-rate 0.01 "x: number 1..100" "g: category p q r" "h: category u v" "y = 2 * x + 3 if g = p" \
    "if g = q then h = u"
  TSAN_OPTIONS=halt_on_error=1:exitcode=66 "$build_dir-tsan/tools/qrdriver/qrdriver" "$tsan_table/t.csv" \
    >"$tsan_table/out.txt"
fi
