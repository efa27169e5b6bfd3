#!/usr/bin/env bash
# Builds the libraries of the Windows launcher that Debian does not ship for MinGW-w64, from
# Debian's own source packages, as static libraries into a prefix inside the build folder:
# libcurl (Schannel, HTTP and HTTPS only), bzip2, libxml2 (the parser alone) and GoogleTest. zlib comes from
# libz-mingw-w64-dev. Each library is built once and reused while its prefix is there.
#
#   scripts/build-mingw-deps.sh [DEPS_DIR]     (default: build-win/deps; the prefix is DEPS_DIR/prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$(realpath -m "${1:-build-win/deps}")
prefix=$deps/prefix
src=$deps/src
toolchain=$root/cmake/mingw-w64.cmake
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
jobs=$(nproc)
mkdir -p "$prefix/include" "$prefix/lib" "$src"

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# apt-get source needs deb-src lines: add them for the machine's own mirrors and suites when
# there are none, from its deb lines (one-line and deb822 formats).
ensure_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  echo "build-mingw-deps: adding deb-src lines for this machine's mirrors"
  local list=/etc/apt/sources.list.d/vantmoor-deb-src
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $SUDO tee "$list.list" >/dev/null
  fi
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" | $SUDO tee "$list-$(basename "$f")" >/dev/null
  done
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
}

# Unpacks Debian's source package $1 under $src and prints its folder: its newest version that
# the mirrors serve (a security update may be listed before its mirror has the files).
fetch_source() {
  local package=$1 versions version folder
  versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -uVr)
  if [ -z "$versions" ]; then
    echo "build-mingw-deps: no source package $package on this machine's mirrors" >&2
    exit 1
  fi
  for version in $versions; do
    folder=$src/$package-${version%%-*}
    folder=${folder//:/_}
    [ -d "$folder" ] && break
    local work=$src/.$package.download
    rm -rf "$work" && mkdir -p "$work"
    if (cd "$work" && apt-get source -qq "$package=$version" >/dev/null 2>"$work.log"); then
      local unpacked
      unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
      mv "$unpacked" "$folder"
      rm -rf "$work" "$work.log"
      break
    fi
    echo "build-mingw-deps: cannot download the source of $package $version:" >&2
    tail -3 "$work.log" >&2
    rm -rf "$work"
  done
  if [ ! -d "$folder" ]; then
    echo "build-mingw-deps: no version of $package could be downloaded" >&2
    exit 1
  fi
  echo "$folder"
}

built() { [ -f "$prefix/.built-$1" ]; }
mark() { touch "$prefix/.built-$1"; echo "build-mingw-deps: $1 built"; }

need=()
for lib in bzip2 libxml2 googletest curl; do
  built "$lib" || need+=("$lib")
done
if [ ${#need[@]} -eq 0 ]; then
  echo "build-mingw-deps: all libraries present in $prefix"
  exit 0
fi
ensure_deb_src

for lib in "${need[@]}"; do
  folder=$(fetch_source "$lib")
  case $lib in
  bzip2)
    # The library's seven C files; its Makefile would build the tools with the host's compiler.
    out=$deps/build/bzip2 && rm -rf "$out" && mkdir -p "$out"
    for f in blocksort huffman crctable randtable compress decompress bzlib; do
      "$cc" -O2 -D_FILE_OFFSET_BITS=64 -c "$folder/$f.c" -o "$out/$f.o"
    done
    "$host-ar" rcs "$prefix/lib/libbz2.a" "$out"/*.o
    cp "$folder/bzlib.h" "$prefix/include/"
    ;;
  libxml2)
    # The push parser and what it stands on: no programs, Python, compression, iconv or ICU
    # (UTF-8 and UTF-16 are built in), network, threads (one thread at a time reads a manifest),
    # nor the layers above the parser. Without threads its threads.c still takes winpthreads'
    # pthread.h when it finds one, and does not build: it is told there is none.
    rm -rf "$deps/build/libxml2"
    cmake -S "$folder" -B "$deps/build/libxml2" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DVANTMOOR_MINGW_PREFIX="$prefix" \
      -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PYTHON=OFF \
      -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
      -DLIBXML2_WITH_ISO8859X=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_THREADS=OFF \
      -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF -DLIBXML2_WITH_C14N=OFF -DLIBXML2_WITH_DEBUG=OFF \
      -DLIBXML2_WITH_DOCB=OFF -DLIBXML2_WITH_HTML=OFF -DLIBXML2_WITH_LEGACY=OFF -DLIBXML2_WITH_PATTERN=OFF \
      -DLIBXML2_WITH_READER=OFF -DLIBXML2_WITH_REGEXPS=OFF -DLIBXML2_WITH_SCHEMAS=OFF \
      -DLIBXML2_WITH_SCHEMATRON=OFF -DLIBXML2_WITH_VALID=OFF -DLIBXML2_WITH_WRITER=OFF \
      -DLIBXML2_WITH_XINCLUDE=OFF -DLIBXML2_WITH_XPATH=OFF -DLIBXML2_WITH_XPTR=OFF -DLIBXML2_WITH_OUTPUT=OFF \
      -DLIBXML2_WITH_SAX1=OFF -DHAVE_PTHREAD_H=0 >/dev/null
    cmake --build "$deps/build/libxml2" -j"$jobs" >/dev/null
    cmake --install "$deps/build/libxml2" >/dev/null
    ;;
  googletest)
    cmake -S "$folder" -B "$deps/build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DVANTMOOR_MINGW_PREFIX="$prefix" \
      -DBUILD_GMOCK=OFF -DBUILD_SHARED_LIBS=OFF >/dev/null
    cmake --build "$deps/build/googletest" -j"$jobs" >/dev/null
    cmake --install "$deps/build/googletest" >/dev/null
    ;;
  curl)
    # HTTP and HTTPS through Windows' own TLS (Schannel, the system's certificate store).
    cmake -S "$folder" -B "$deps/build/curl" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DVANTMOOR_MINGW_PREFIX="$prefix" \
      -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
      -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF \
      -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF \
      -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none >/dev/null
    cmake --build "$deps/build/curl" -j"$jobs" >/dev/null
    cmake --install "$deps/build/curl" >/dev/null
    ;;
  esac
  mark "$lib"
done
