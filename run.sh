#!/usr/bin/env bash
# Installs what is missing, builds the show and its data into build/, and plays it.
# Without a display ($DISPLAY unset) the show is rendered to build/kordalvimmer.mp4 instead.
# Options are passed to the program (see ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
kv_install_deps

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs" --target kordalvimmer data

if [ -z "${DISPLAY:-}" ]; then
  out="$PWD/build/kordalvimmer.mp4"
  echo "run.sh: no display; rendering the show to $out"
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ./build/kordalvimmer --render "$out" --data build "$@"
  echo "run.sh: the show is in $out"
else
  ./build/kordalvimmer --data build "$@"
fi
