#!/usr/bin/env bash
# web.sh - builds the show for the web into build-web/: index.html and page.js (the page,
# from scripts/web/), kordalvimmer.js and kordalvimmer.wasm, data.avfs and music.mp3 (made by
# the Linux build in build/), and kordalvimmer-web.zip of them all for any static host.
#
# It installs what it needs (Debian's emscripten; zlib is built for wasm from Debian's own
# source package, fetched with apt-get source through a source list of this build's, so
# nothing in the system's apt configuration changes). No threads, so any static server
# serves the page without special headers:  python3 -m http.server -d build-web
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build-web
host=build
deps=$out/deps
jobs=${KV_JOBS:-2}

say() { echo "web: $*"; }
fail() { echo "web: $*" >&2; exit 1; }
# Status 77: what the build needs cannot be fetched here (no archive, no network); test.sh
# then skips the web tests. Any other failure is the build's own and fails test.sh.
unavailable() { echo "web: $*" >&2; exit 77; }

source scripts/deps.sh
kv_install_deps kv_web_packages || unavailable "emscripten or the browsers cannot be installed"
mkdir -p "$out" "$deps"

# Debian's emscripten needs its own node modules (acorn) for -O2 and ASYNCIFY.
export NODE_PATH=/usr/share/nodejs

# The data and the embedded meshes' tables are made by the Linux build's own tools.
tables=$host/tools/meshgen/mesh_tables.cpp
if [ ! -f "$host/data.avfs" ] || [ ! -f "$host/music.mp3" ] || [ ! -f "$tables" ]; then
  say "making data.avfs, music.mp3 and the mesh tables with the Linux build in $host/"
  if [ ! -f "$host/CMakeCache.txt" ]; then
    cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release >"$out/host-configure.log" 2>&1 \
      || { tail -20 "$out/host-configure.log" >&2; fail "configuring $host/ failed (scripts/deps.sh installs its packages)"; }
  fi
  cmake --build "$host" --target data mesh_tables -j"$jobs" >"$out/host-data.log" 2>&1 \
    || { tail -20 "$out/host-data.log" >&2; fail "making the data failed"; }
fi

# ---- zlib for wasm, from Debian's source package ------------------------------------------
if [ ! -f "$deps/lib/libz.a" ]; then
  apt="$deps/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$deps/src"
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
    >"$apt/sources.list"
  aptopts=(-o "Dir::Etc::SourceList=$root/$apt/sources.list" -o "Dir::Etc::SourceParts=$root/$apt/parts"
           -o "Dir::State::Lists=$root/$apt/lists" -o "Dir::Cache=$root/$apt/cache")
  say "fetching zlib's Debian source package"
  apt-get "${aptopts[@]}" update >"$deps/apt-update.log" 2>&1 \
    || { tail -5 "$deps/apt-update.log" >&2; unavailable "apt-get update of the source list failed"; }
  # The signature file of the upstream tarball may be missing from the mirror; the
  # package's own checksums in the .dsc are what is checked.
  (cd "$deps/src" && apt-get "${aptopts[@]}" source --download-only zlib >"../apt-source.log" 2>&1) || true
  tarball=$(ls "$deps"/src/zlib_*.orig.tar.* 2>/dev/null | head -1)
  [ -n "$tarball" ] || { tail -5 "$deps/apt-source.log" >&2; unavailable "apt-get source zlib failed"; }
  rm -rf "$deps/src/zlib" && mkdir -p "$deps/src/zlib"
  tar xf "$tarball" -C "$deps/src/zlib" --strip-components=1
  say "building zlib for wasm"
  mkdir -p "$deps/obj/zlib" "$deps/lib" "$deps/include"
  for f in adler32 crc32 deflate infback inffast inflate inftrees trees zutil compress uncompr \
           gzclose gzlib gzread gzwrite; do echo "$f"; done \
    | xargs -P "$jobs" -I{} emcc -O2 -DHAVE_UNISTD_H -c "$deps/src/zlib/{}.c" -o "$deps/obj/zlib/{}.o"
  emar rcs "$deps/lib/libz.a" "$deps"/obj/zlib/*.o
  cp "$deps/src/zlib/zlib.h" "$deps/src/zlib/zconf.h" "$deps/include/"
fi

# ---- the show ----------------------------------------------------------------------------
# Everything above the OS rooms as on the desktop; in each room its shared part and the
# backend folders the page takes: POSIX files and processes with the page's own clock and
# timer, the GLES 3 layer, and the web window and audio in place of SDL and libmpg123.
sources=(src/image/*.cpp src/assets/*.cpp src/timeline/*.cpp src/scenes/*.cpp src/show/*.cpp
         src/app/*.cpp "$tables" scripts/web/entry.cpp
         src/os/*.cpp src/os/posix/*.cpp src/os/web/*.cpp src/gl/*.cpp src/gl/es3/*.cpp
         src/window/*.cpp src/window/web/*.cpp src/audio/*.cpp src/audio/web/*.cpp)
version=$(sed -n 's/^project(kordalvimmer VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The ES 3.0 header's entry points are functions, never null, where the show asks of
# GLEW's pointers whether the driver has them.
cxxflags=(-std=c++17 -O2 -Wall -Wextra -Wshadow -Wno-pointer-bool-conversion -Isrc -I"$deps/include"
          -DKV_VERSION="\"$version\"")
mkdir -p "$out/obj"
# An object is made again when its source or any header is newer.
newest_header=$(ls -t src/*/*.h src/*/*/*.h | head -1)
objects=()
rm -f "$out/obj/failed"
say "compiling ${#sources[@]} sources"
for f in "${sources[@]}"; do
  o="$out/obj/$(echo "$f" | tr / _).o"
  objects+=("$o")
  if [ -f "$o" ] && [ "$o" -nt "$f" ] && [ "$o" -nt "$newest_header" ]; then continue; fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  # The show's main runs inside the page's entry (scripts/web/entry.cpp).
  rename=()
  [ "$f" = src/app/main.cpp ] && rename=(-Dmain=kvShowMain)
  (em++ "${cxxflags[@]}" "${rename[@]}" -c "$f" -o "$o" || { rm -f "$o"; touch "$out/obj/failed"; }) &
done
wait
[ ! -f "$out/obj/failed" ] || fail "compiling failed"

say "linking kordalvimmer.js and kordalvimmer.wasm"
em++ -O2 "${objects[@]}" "$deps/lib/libz.a" -o "$out/kordalvimmer.js" \
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 \
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 \
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 \
  -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web \
  -sEXPORTED_RUNTIME_METHODS='["callMain","FS"]' \
  >"$out/link.log" 2>&1 || { tail -20 "$out/link.log" >&2; fail "linking failed"; }

cp scripts/web/index.html scripts/web/page.js "$out/"
cp "$host/data.avfs" "$host/music.mp3" "$out/"
rm -f "$out/kordalvimmer-web.zip"
(cd "$out" && zip -q -9 kordalvimmer-web.zip index.html page.js kordalvimmer.js kordalvimmer.wasm \
   data.avfs music.mp3)
cp LICENSE "$out/LICENSE"
(cd "$out" && zip -q -9 kordalvimmer-web.zip LICENSE)
say "built $out/ ($(stat -c %s "$out/kordalvimmer.wasm") bytes of wasm, $(stat -c %s "$out/kordalvimmer.js") of js)"
say "serve it with: python3 -m http.server -b 127.0.0.1 -d $out 8000"
