#!/usr/bin/env bash
# Cross-builds the show for 64-bit Windows with MinGW-w64 into build-windows/, and packs
# build-windows/kordalvimmer-windows.zip: kordalvimmer.exe, avfs.exe, data.avfs, music.mp3
# (made by the Linux build in build/, as run.sh makes them), README.txt and LICENSE.
#
# Installs what it needs when missing (the MinGW-w64 compilers, zlib for MinGW, Wine for
# the tests and xdotool to answer their message boxes, zip), and prepares a Wine prefix in
# build-windows/wineprefix for the tests of the Linux build (ctest -L windows). Quiet when
# all is well; safe to run again.
#
#   scripts/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=build-windows
host=build

source scripts/deps.sh
kv_install_deps kv_windows_packages

say() { echo "windows: $*"; }
fail() { echo "windows: $*" >&2; exit 1; }
mkdir -p "$out"

# ---- the data, made on this machine by the Linux build ---------------------------------
if [ ! -f "$host/data.avfs" ] || [ ! -f "$host/music.mp3" ]; then
  say "making data.avfs and music.mp3 with the Linux build in $host/"
  if [ ! -f "$host/CMakeCache.txt" ]; then
    cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release >"$out/host-configure.log" 2>&1 \
      || { tail -20 "$out/host-configure.log" >&2; fail "configuring $host/ failed (scripts/deps.sh installs its packages)"; }
  fi
  cmake --build "$host" --target data -j2 >"$out/host-data.log" 2>&1 \
    || { tail -20 "$out/host-data.log" >&2; fail "making the data failed"; }
fi

# ---- a Wine prefix (about 700 MB, made once) -----------------------------------------------------
# The build runs the mesh generator it has just built under Wine, and the tests of the
# Linux build (ctest -L windows) run the programs in it. Without a display, so that Wine's
# first start asks for none.
wine=/usr/lib/wine/wine64
export WINEPREFIX="$root/$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "making a Wine prefix in $out/wineprefix"
  # No Mono or Gecko: the programs need neither, and their installers would ask.
  env -u DISPLAY "$wine" wineboot --init >"$out/wineprefix.log" 2>&1 || fail "wineboot failed (see $out/wineprefix.log)"
  wineserver -w >>"$out/wineprefix.log" 2>&1 || true
fi

# ---- the cross build -----------------------------------------------------------------------
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=OFF -DKV_DATA=OFF -DKV_WERROR=ON \
  >"$out/configure.log" 2>&1 || { tail -30 "$out/configure.log" >&2; fail "configuring $out/ failed"; }
cmake --build "$out" -j2 >"$out/build.log" 2>&1 || { grep -E 'error|Error' "$out/build.log" | head -30 >&2; fail "the build failed (see $out/build.log)"; }
if grep -q 'warning:' "$out/build.log"; then
  grep 'warning:' "$out/build.log" | sort -u | head -20 >&2
fi

# ---- every program imports system DLLs only ---------------------------------------------------
system_dlls='^(kernel32|user32|gdi32|opengl32|glu32|winmm|msacm32|msvcrt|advapi32|shell32|ole32|ws2_32)\.dll$'
for exe in "$out"/*.exe; do
  bad=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -vE "$system_dlls" || true)
  [ -z "$bad" ] || fail "$(basename "$exe") imports DLLs that Windows does not have: $bad"
done

# ---- the zip -------------------------------------------------------------------------------------
for exe in kordalvimmer.exe avfs.exe; do
  [ -f "$out/$exe" ] || fail "no $out/$exe after the build"
done
stage="$out/zip"
rm -rf "$stage" "$out/kordalvimmer-windows.zip"
mkdir -p "$stage"
cp "$out/kordalvimmer.exe" "$out/avfs.exe" "$host/data.avfs" "$host/music.mp3" "$stage/"
# Windows text files: CRLF line ends, so that Notepad shows lines.
# The viewer's page, not the developer README (which opens with Linux build commands).
sed 's/\r*$/\r/' src/app/windows/README.txt >"$stage/README.txt"
if [ -f LICENSE ]; then sed 's/\r*$/\r/' LICENSE >"$stage/LICENSE"; fi
(cd "$stage" && zip -q -X -9 ../kordalvimmer-windows.zip ./*)
say "built $out/kordalvimmer.exe, $out/avfs.exe and $out/kordalvimmer-windows.zip"
