#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Idempotent: packages already present are skipped, and apt-get update runs at most once.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # layout and lint of the sources (scripts/format.sh, .clang-tidy)
  clang-format-14 clang-tidy-14
  # engine libraries
  libcurl4-openssl-dev libssl-dev libbz2-dev libpugixml-dev libxml2-dev zlib1g-dev libpng-dev
  # window libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libcairo2-dev libpango1.0-dev libfontconfig-dev
  fonts-noto-core
  # the Windows launcher: MinGW-w64 cross compiler, zlib for it, Wine to run what it builds
  # (scripts/build-mingw-deps.sh builds the other libraries from Debian's source packages)
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev
  # test server, tools and display
  nginx-light php8.2-fpm php8.2-bz2 openssl bzip2 ca-certificates curl
  # benchmarks: the parallel bzip2 decoder the update is compared with
  lbzip2
  xvfb xauth x11-utils imagemagick
  # window tests: a window manager, compositors (xcompmgr; picom, whose example configuration
  # draws shadows) and synthetic input on the private display
  openbox xcompmgr picom xdotool
  # desktop tests: a private session bus and its monitor, the desktop entry validator
  dbus-daemon dbus-bin desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package lock; wait for it rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=600)
$SUDO "${apt[@]}" update -qq
$SUDO "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# nginx and php-fpm packages start system services on install; the project runs its own.
for svc in nginx php8.2-fpm; do
  $SUDO service "$svc" stop >/dev/null 2>&1 || true
done
echo "install-deps: done"
