#!/usr/bin/env bash
# Builds the Windows launcher, build-win/bin/launcher.exe, with MinGW-w64: static, needing only
# Windows' own DLLs. The native tools the build runs (rcbundle) and the tests use (stamp,
# publish, the end-to-end test program) come from the native build in NATIVE_BUILD (default
# build/; configured here when missing). The MinGW libraries are built once into
# build-win/deps/ (scripts/build-mingw-deps.sh) and reused.
#   NATIVE_BUILD=build WIN_BUILD=build-win ./scripts/build-windows.sh [cmake --build options]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
native=${NATIVE_BUILD:-build}
win=${WIN_BUILD:-build-win}
jobs=$(nproc)

if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j"$jobs" --target rcbundle stamp publish window_tests server_host resource_probe

./scripts/build-mingw-deps.sh "$win/deps"
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DVANTMOOR_HOST_TOOLS="$PWD/$native/bin" >/dev/null
# The build lists the Windows tests by running their program under Wine. A Wine prefix made by
# that first run, on a busy machine, once failed the listing with no output: make it first.
wine_dir=/usr/lib/wine
[ -x "$wine_dir/wine64" ] || wine_dir=$(dirname "$(command -v wine64)")
WINEPREFIX=$PWD/$win/wine WINEDEBUG=-all "$wine_dir/wine64" cmd /c exit </dev/null >/dev/null 2>&1 || true
cmake --build "$win" -j"$jobs" "$@"
