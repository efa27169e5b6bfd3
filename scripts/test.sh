#!/usr/bin/env bash
# Installs what is missing, checks the layout of the files a change touches (scripts/format.sh),
# builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite through CTest (the stored fuzz
# reproducers included) with clang-tidy over the built files beside it (scripts/lint.sh). Then
# builds the Windows launcher with MinGW-w64 into build-win/, checks its own files with
# clang-tidy and runs its suite under Wine (WINDOWS=0 leaves it out). Then, when clang is there, builds the
# fuzz targets in their own build folder and runs each for a bounded time (scripts/fuzz.sh;
# FUZZ_SECONDS per target; FUZZ=0 leaves them out). To keep the whole within its time on two
# processors, the MinGW libraries are built while the Linux tests run, and the fuzz targets
# while Wine runs the Windows suite.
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
# -O1 with line tables only: what the sanitizers need for their reports (ASan's own advice is
# -O1), at about half the compile time of -O2 -g, which is most of this command's time.
test_flags="-O1 -g1 -DNDEBUG"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTMOOR_SANITIZE=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$test_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$test_flags" >/dev/null
cmake --build "$build" -j"$(nproc)"
phase "the build"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
win=${WIN_BUILD:-build-win}
deps_pid=
if [ "${WINDOWS:-1}" != 0 ]; then
  # The MinGW libraries (source downloads, configure, compile) are built while the tests run:
  # much of the tests' time is spent waiting on servers, processes and windows, not computing.
  mkdir -p "$win"
  ./scripts/build-mingw-deps.sh "$win/deps" >"$win/mingw-deps.log" 2>&1 &
  deps_pid=$!
fi
# clang-tidy over the files the build compiles (scripts/lint.sh) goes beside the tests too:
# on two processors it needs several minutes of processor time, which the tests leave free.
lint_log=$build/lint.log
LINT_WINDOWS=0 BUILD_DIR=$build ./scripts/lint.sh >"$lint_log" 2>&1 &
lint_pid=$!
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
phase "the tests (and the MinGW libraries and the lint beside them)"
wait "$lint_pid" || status=1
cat "$lint_log"
phase "the rest of the lint"

fuzz=0
if [ "${FUZZ:-1}" = 0 ]; then
  echo "test: FUZZ=0; the fuzz targets were not run"
elif command -v "${FUZZ_CXX:-clang++-14}" >/dev/null; then
  fuzz=1
else
  echo "test: ${FUZZ_CXX:-clang++-14} not found; the fuzz targets were not run"
fi

fuzz_build_pid=
if [ "${WINDOWS:-1}" = 0 ]; then
  echo "test: WINDOWS=0; the Windows launcher was not built or tested"
else
  deps_ok=1
  wait "$deps_pid" || deps_ok=0
  phase "the rest of the MinGW libraries"
  if [ "$deps_ok" = 0 ]; then
    cat "$win/mingw-deps.log"
    echo "test: the MinGW libraries could not be built (above)"
    status=1
  elif NATIVE_BUILD=$build WIN_BUILD=$win ./scripts/build-windows.sh; then
    phase "the Windows build"
    # The files only the Windows build compiles (the *_win32.cpp files).
    LINT_LINUX=0 BUILD_DIR=$build WIN_BUILD=$win ./scripts/lint.sh || status=1
    phase "the lint of the Windows files"
    # The fuzz targets are built while Wine runs the Windows suite, which mostly waits.
    if [ "$fuzz" = 1 ]; then
      mkdir -p "${FUZZ_BUILD_DIR:-build-fuzz}"
      FUZZ_STEP=build ./scripts/fuzz.sh >"${FUZZ_BUILD_DIR:-build-fuzz}/build.log" 2>&1 &
      fuzz_build_pid=$!
    fi
    ./scripts/test-windows.sh "$win" || status=1
    phase "the Windows tests (and the fuzz build beside them)"
  else
    status=1
  fi
fi

if [ "$fuzz" = 1 ]; then
  if [ -n "$fuzz_build_pid" ]; then
    if wait "$fuzz_build_pid"; then
      FUZZ_STEP=run ./scripts/fuzz.sh || status=1
    else
      cat "${FUZZ_BUILD_DIR:-build-fuzz}/build.log"
      echo "test: the fuzz targets could not be built (above)"
      status=1
    fi
  else
    ./scripts/fuzz.sh || status=1
  fi
  phase "fuzzing"
fi
echo "test: $SECONDS s in all"
exit "$status"
