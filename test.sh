#!/usr/bin/env bash
# Installs what is missing, builds (with the show's data), and runs every test with ctest
# under a virtual X display, ending with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
kv_install_deps kv_build_packages kv_test_packages kv_windows_packages
# The web build's tools; a machine whose archive lacks them still runs every other test
# (the web tests then say why they are skipped).
kv_install_deps kv_web_packages || echo "test.sh: emscripten or chromium could not be installed: the web tests will be skipped"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=ON -DKV_BENCH=ON -DKV_DATA=ON -DKV_WERROR=ON
cmake --build build -j"$jobs"
scripts/windows.sh   # the Windows build and its Wine prefix, for ctest -L windows
# The web build, for ctest -L web (its objects are reused while the sources are unchanged).
# Status 77 means its tools cannot be fetched here: the web tests are then skipped with a
# message; a failure of the build itself fails the gate.
web_status=0
scripts/web.sh || web_status=$?
if [ "$web_status" = 77 ]; then
  rm -f build-web/kordalvimmer.wasm
  echo "test.sh: the web build's tools cannot be installed here: the web tests will be skipped"
elif [ "$web_status" != 0 ]; then
  echo "test.sh: the web build failed (status $web_status)" >&2
  exit "$web_status"
fi

# GL tests need a display; a private Xvfb keeps them off any real desktop. 24-bit depth:
# xvfb-run's default 8-bit screen has no visual for a GL context. -noreset: by default Xvfb
# resets when its last client leaves, and a test program that connects during the reset
# can be accepted and then cut off, dying of SIGPIPE in its first write to the display.
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  ctest --test-dir build --output-on-failure -j2 "$@"
