#!/usr/bin/env bash
# Installs what is missing, checks the layout of the files a change touches (scripts/format.sh),
# builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite through CTest (the stored fuzz
# reproducers included). Then builds the Windows launcher with MinGW-w64 into build-win/ and
# runs its suite under Wine (WINDOWS=0 leaves it out). Then, when clang is there, builds the
# fuzz targets in their own build folder and runs each for a bounded time (scripts/fuzz.sh;
# FUZZ_SECONDS per target; FUZZ=0 leaves them out).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase says how long it took, so that the time the test command needs can be planned.
phase_start=$SECONDS
phase() {
  echo "test: $1 took $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
}

./scripts/install-deps.sh
phase "installing"
# The layout of the C and C++ files a change touches (.clang-format).
./scripts/format.sh --check
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTMOOR_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
phase "the build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
phase "the tests"

if [ "${WINDOWS:-1}" = 0 ]; then
  echo "test: WINDOWS=0; the Windows launcher was not built or tested"
else
  if NATIVE_BUILD=$build ./scripts/build-windows.sh; then
    phase "the Windows build"
    ./scripts/test-windows.sh "${WIN_BUILD:-build-win}" || status=1
    phase "the Windows tests"
  else
    status=1
  fi
fi

if [ "${FUZZ:-1}" = 0 ]; then
  echo "test: FUZZ=0; the fuzz targets were not run"
elif command -v "${FUZZ_CXX:-clang++-14}" >/dev/null; then
  ./scripts/fuzz.sh || status=1
  phase "fuzzing"
else
  echo "test: ${FUZZ_CXX:-clang++-14} not found; the fuzz targets were not run"
fi
echo "test: $SECONDS s in all"
exit "$status"
