#!/usr/bin/env bash
# Runs the Windows build's tests (scripts/build-windows.sh) under Wine through CTest.
#   scripts/test-windows.sh [WIN_BUILD [ctest options]]     (default build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
win=${1:-build-win}
shift || true

# Debian's wine64 package keeps its programs outside PATH.
wine_dir=/usr/lib/wine
[ -x "$wine_dir/wine64" ] || wine_dir=$(dirname "$(command -v wine64)")
export WINEPREFIX=$PWD/$win/wine WINEDEBUG=-all
# Wine's server and services, started once before CTest with their output on /dev/null: started
# from inside the first test they would keep CTest's output pipe open, and CTest would hang. A
# server already running for the prefix is kept.
"$wine_dir/wineserver" -p </dev/null >/dev/null 2>&1 || true
"$wine_dir/wine64" cmd /c exit </dev/null >/dev/null 2>&1 || true
status=0
(cd "$win" && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
"$wine_dir/wineserver" -k </dev/null >/dev/null 2>&1 || true
exit "$status"
