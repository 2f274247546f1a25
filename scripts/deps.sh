#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the project needs, only those that are missing.
# Sourced by run.sh and test.sh; usable on its own: scripts/deps.sh [--tests]

# One line per need; alternatives separated by '|' (the first one the archive knows wins),
# so that the same lists serve Debian 12 and its neighbours.

# Building the show, its tools and its data, and playing it (headless: rendered to a video
# under Xvfb). run.sh installs only these.
kv_build_packages=(
  "cmake" "make" "g++" "pkg-config"
  "zlib1g-dev"
  "libglew-dev"
  "libgl-dev" "libglu1-mesa-dev" "libgl1-mesa-dri"
  "lib3ds-dev"
  "libsdl2-dev"
  "libmpg123-dev"
  "libmp3lame-dev"
  "libfreetype-dev|libfreetype6-dev" "fonts-dejavu-core"
  "libpng-dev"
  "libjpeg62-turbo-dev|libjpeg-turbo8-dev|libjpeg-dev"
  "ffmpeg"
  "xvfb" "xauth"
)

# Tests, benchmarks (with their peer decoders) and fuzzing; test.sh adds these.
# cjpeg makes the JPEG part of the decoders' own conformance corpus; dpkg-dev lets the
# install test build the .deb; the sound-server tests start a private PulseAudio server
# with and without an output; lavapipe (in mesa-vulkan-drivers) carries zink, the third GL
# implementation the frames are drawn on; glslangValidator is the reference compiler the
# GLSL programs are checked with. The farm tests run a render's chunks through GNU parallel
# and through a single-node Slurm cluster (munge, slurmctld, slurmd) started on this machine.
kv_test_packages=(
  "libgtest-dev" "libbenchmark-dev"
  "libstb-dev" "libspng-dev"
  "libjpeg-turbo-progs"
  "dpkg-dev"
  "pulseaudio" "pulseaudio-utils"
  "clang" "libclang-rt-14-dev|libclang-rt-dev"
  "mesa-vulkan-drivers" "glslang-tools"
  "parallel"
  "munge" "slurmctld|slurm-wlm" "slurmd|slurm-wlm" "slurm-client|slurm-wlm"
)

# The Windows cross build (scripts/windows.sh) and Wine for its tests. test.sh installs
# these before configuring, so that the Linux build finds Wine and registers those tests.
kv_windows_packages=(
  "g++-mingw-w64-x86-64-posix" "libz-mingw-w64-dev" "binutils-mingw-w64-x86-64"
  "wine" "wine64" "xdotool" "zip" "cmake" "make"
)

# The web build (scripts/web.sh) and its tests in headless Chromium and in Firefox (headed,
# under Xvfb). zlib is built for wasm from Debian's source package, fetched with apt-get
# source.
kv_web_packages=(
  "emscripten" "chromium" "firefox-esr" "zip" "cmake" "make" "bzip2"
)

kv_sudo() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

kv_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# kv_install_deps [LIST...]: installs what is missing of the named package lists
# (default: kv_build_packages).
kv_install_deps() {
  local missing=() need alt chosen updated=0 list needs=()
  for list in "${@:-kv_build_packages}"; do
    local -n entries="$list"
    needs+=("${entries[@]}")
    unset -n entries
  done
  for need in "${needs[@]}"; do
    chosen=""
    IFS='|' read -r -a alts <<<"$need"
    for alt in "${alts[@]}"; do
      if kv_installed "$alt"; then chosen="-"; break; fi
    done
    [ "$chosen" = "-" ] && continue
    if [ "$updated" = 0 ]; then
      echo "deps: updating the package lists"
      kv_sudo apt-get update -qq || { echo "deps: apt-get update failed" >&2; return 1; }
      updated=1
    fi
    for alt in "${alts[@]}"; do
      if apt-cache show "$alt" >/dev/null 2>&1; then chosen="$alt"; break; fi
    done
    if [ -z "$chosen" ]; then
      echo "deps: no package in the archive provides: $need" >&2
      return 1
    fi
    missing+=("$chosen")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "deps: installing ${missing[*]}"
    kv_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
      || { echo "deps: apt-get install failed" >&2; return 1; }
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  if [ "${1:-}" = "--tests" ]; then kv_install_deps kv_build_packages kv_test_packages; else kv_install_deps; fi
fi
