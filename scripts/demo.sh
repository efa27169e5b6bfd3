#!/usr/bin/env bash
# The launcher's main job, end to end on this machine: install what is missing, build,
# publish a generated sample game, serve it with nginx + PHP-FPM on 127.0.0.1, stamp a
# launcher with that address, and run it in an empty game folder twice (a full update, then
# a quick check).
#
# With a display the launcher opens its window there; close it (its X button) to go on. With
# none, the demo runs the window on a private X server with a window manager and a compositor
# and saves screenshots of it to docs/ (window-run.png during the update, window-ready.png
# when the game may start). DEMO_TERMINAL=1 runs the launcher in the terminal instead.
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
desktop_pids=()
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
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

# Waits up to 60 s for a condition (a shell command).
wait_for() {
  for _ in $(seq 1 1200); do eval "$1" && return 0; sleep 0.05; done
  echo "demo: timed out waiting for: $1" >&2
  return 1
}

# The launcher's window on a private desktop: Xvfb, openbox, xcompmgr.
start_desktop() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  desktop_pids+=($!)
  wait_for '[ -s "$work/display" ]'
  export DISPLAY=:$(head -n 1 "$work/display")
  openbox --sm-disable >/dev/null 2>&1 &
  desktop_pids+=($!)
  wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window'
  xcompmgr >/dev/null 2>&1 &
  desktop_pids+=($!)
  sleep 0.5
}

# Runs the launcher's window on the private desktop: a screenshot while the update runs (when
# `during` is given) and one when it is over, then its X button.
run_window() {
  local during=$1 ready=$2
  (cd "$game" && exec ./launcher) &
  local pid=$!
  wait_for '[ "$(xdotool search --onlyvisible --class vantmoor-launcher 2>/dev/null | wc -l)" -ge 2 ]'
  local id geometry
  id=$(xdotool search --onlyvisible --class vantmoor-launcher | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  geometry=800x600+$X+$Y
  if [ -n "$during" ]; then
    # A file being written lies beside its target as NAME.part-XXXXXX.
    wait_for 'find "$game" -name "*.part-*" | grep -q .' || true
    import -window root -crop "$geometry" "$during"
  fi
  # The first run ends by writing data.dat; a quick check of a current game takes a moment.
  if [ -n "$during" ]; then wait_for '[ -f "$game/data.dat" ]'; fi
  sleep 2
  import -window root -crop "$geometry" "$ready"
  xdotool mousemove $((X + 741)) $((Y + 101)) click 1
  wait "$pid" || true
}

if [ "${DEMO_TERMINAL:-0}" = 1 ]; then
  echo "== First start in an empty game folder"
  (cd "$game" && env -u DISPLAY -u WAYLAND_DISPLAY ./launcher)
  echo "== Second start: a quick check"
  (cd "$game" && env -u DISPLAY -u WAYLAND_DISPLAY ./launcher)
elif [ -n "${DISPLAY:-}" ]; then
  echo "== First start in an empty game folder: the window opens; close it to go on"
  (cd "$game" && ./launcher)
  echo "== Second start: a quick check"
  (cd "$game" && ./launcher)
else
  echo "== No display: the window runs on a private X server; screenshots go to docs/"
  start_desktop
  echo "== First start in an empty game folder"
  run_window "$top/docs/window-run.png" "$work/first-ready.png"
  echo "== Second start: a quick check"
  run_window "" "$top/docs/window-ready.png"
  echo "   saved docs/window-run.png and docs/window-ready.png"
fi
echo "== Done: $(find "$game" -type f | wc -l) files in the game folder"
