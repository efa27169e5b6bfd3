#!/usr/bin/env bash
# The launcher's main job, end to end on this machine: install what is missing, build,
# publish a generated sample game, serve it with nginx + PHP-FPM on 127.0.0.1, stamp a
# launcher with that address, and run it in an empty game folder twice (a full update, then
# a quick check).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

./scripts/install-deps.sh
build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTMOOR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target launcher stamp publish serve >/dev/null
bin=$top/$build/bin

work=$(mktemp -d /tmp/vantmoor-demo.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Generating a sample game in $work/source"
src=$work/source
mkdir -p "$src/data/maps" "$src/data/Données" "$src/sounds" "$src/config"
printf '#!/bin/sh\necho "Vantmoor would start here."\n' >"$src/game.bin"
chmod +x "$src/game.bin"
head -c 12000000 /dev/urandom >"$src/data/world.pak"          # over 9 MiB: fetched on its own
head -c 300000 /dev/urandom >"$src/data/maps/first map.dat"
echo "bonjour" >"$src/data/Données/lisez-moi.txt"
for i in $(seq 1 200); do head -c $((500 + i * 37)) /dev/urandom >"$src/sounds/s$i.wav"; done
echo "volume=5" >"$src/config/settings.ini"                   # once: the player's copy is kept
echo "anti-cheat v1" >"$src/anticheat.dll"                    # critical: always checked

echo "== Publishing it"
"$bin/publish" "$src" "$work/server" --critical '*.dll' --once 'config/*'

echo "== Starting nginx + PHP-FPM on 127.0.0.1"
"$bin/serve" "$work/server" >"$work/serve.out" 2>"$work/serve.err" &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/serve.out" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/serve.err"; exit 1; }
  sleep 0.1
done
address=$(head -n 1 "$work/serve.out")
echo "   serving at $address"

echo "== Stamping a launcher for $address"
game=$work/game
mkdir -p "$game"
cp "$bin/launcher" "$game/launcher"
"$bin/stamp" "$game/launcher" --address "$address" --run-target game.bin --no-shortcut
"$bin/stamp" "$game/launcher" --show

echo "== First start in an empty game folder"
(cd "$game" && env -u DISPLAY -u WAYLAND_DISPLAY ./launcher)
echo "== Second start: a quick check"
(cd "$game" && env -u DISPLAY -u WAYLAND_DISPLAY ./launcher)
echo "== Done: $(find "$game" -type f | wc -l) files in the game folder"
