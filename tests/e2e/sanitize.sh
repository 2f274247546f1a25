#!/usr/bin/env bash
# Builds the show with AddressSanitizer (build-asan) and with ThreadSanitizer (build-tsan)
# and runs each over a stretch of the real-time show (from --start, default 55 s, to the
# end), on the data of a normal build directory. Exits non-zero when a build fails, a run
# fails or a sanitizer reports anything. Build and run logs stay in the build directories
# (build.log, sanitize-run.log).
#
#   tests/e2e/sanitize.sh [address|thread|both] [--start S] [--data DIR]
#
# Needs: xvfb-run (when there is no DISPLAY), Mesa's software GL, gcc, and a data directory
# holding data.avfs and music.mp3 (default: build). No sound card is needed: the show plays
# silently. About 3 minutes for both on 2 cores, most of it the two builds.
#
# The thread run preloads tests/e2e/malloc_slack.c (built into build-tsan): Mesa 22.3's
# display-list compiler writes 4 bytes past a 1024-byte block, which glibc's malloc and
# ASan's redzones absorb but ThreadSanitizer's tightly packed blocks do not (glEndList then
# crashes while loadAll compiles a scene). See that file. tests/e2e/tsan.supp names the
# races inside Mesa's driver that the sanitizer cannot judge.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
# The test display: 24-bit (no GL visual at 8), and never reset, so that a program connecting
# just as the one before it leaves is not cut off mid-handshake.
xvfb_server="-screen 0 1280x1024x24 -nolisten tcp -noreset"
which=both start=55 data="$root/build"
while [ $# -gt 0 ]; do
  case "$1" in
    address|thread|both) which=$1 ;;
    --start) start=$2; shift ;;
    --data) data=$2; shift ;;
    *) echo "usage: $0 [address|thread|both] [--start S] [--data DIR]" >&2; exit 2 ;;
  esac
  shift
done
for f in data.avfs music.mp3; do
  [ -f "$data/$f" ] || { echo "sanitize.sh: $data/$f is missing (build the data first, or --data DIR)" >&2; exit 2; }
done

# Mesa and the X libraries keep allocations for the life of the process; leaks reported
# from inside them are not ours.
supp="$root/tests/e2e/lsan.supp"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/e2e/tsan.supp"
# SDL loads the GL library at run time and unloads it (and with it Mesa's driver) at exit,
# before the leak check: the driver's blocks then look leaked from an unknown module.
# Loading the driver up front keeps it, and what it still holds, in place.
gl_preload=""
for lib in /usr/lib/*/libGL.so.1 /usr/lib/*/libGLX_mesa.so.0 /usr/lib/*/dri/swrast_dri.so; do
  [ -f "$lib" ] && gl_preload="$gl_preload $lib"
done

run_one() {
  local kind=$1 dir="$root/build-${1:0:1}san"
  [ "$kind" = address ] && dir="$root/build-asan"
  [ "$kind" = thread ] && dir="$root/build-tsan"
  local log="$dir/build.log"
  echo "== $kind: configuring $dir"
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE="$kind" \
    -DKV_BENCH=OFF -DKV_DATA=OFF >"$log" 2>&1 || { cat "$log"; return 1; }
  cmake --build "$dir" -j2 --target kordalvimmer >>"$log" 2>&1 || { tail -30 "$log"; return 1; }
  if [ "$kind" = thread ]; then
    gcc -O2 -shared -fPIC -Wall -Wextra -o "$dir/malloc_slack.so" "$root/tests/e2e/malloc_slack.c" -ldl \
      >>"$log" 2>&1 || { tail -30 "$log"; return 1; }
  fi
  echo "== $kind: running the show from $start s"
  local out="$dir/sanitize-run.log" status=0
  local cmd=("$dir/kordalvimmer" --windowed --start "$start" --data "$data")
  if [ -z "${DISPLAY:-}" ]; then
    cmd=(xvfb-run -a -s "$xvfb_server" "${cmd[@]}")
  fi
  if [ "$kind" = address ]; then
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0" LD_PRELOAD="${gl_preload# }" \
      timeout -k 10 300 "${cmd[@]}" >"$out" 2>&1 || status=$?
  else
    LD_PRELOAD="$dir/malloc_slack.so" timeout -k 10 300 "${cmd[@]}" >"$out" 2>&1 || status=$?
  fi
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:" "$out"; then
    echo "== $kind: sanitizer report (see $out):"
    grep -E -A30 "ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:" "$out" | head -80
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "== $kind: the show exited with status $status (see $out)"; tail -20 "$out"; return 1
  fi
  if [ "$kind" = thread ]; then
    # The timer and the audio stream are where threads meet; their unit tests run too.
    echo "== thread: timeline and platform unit tests"
    cmake --build "$dir" -j2 --target timeline_tests platform_tests >>"$log" 2>&1 || { tail -30 "$log"; return 1; }
    local tests="$dir/sanitize-tests.log" folder
    : >"$tests"
    for folder in timeline platform; do
      if ! (cd "$dir/tests/$folder" && xvfb-run -a -s "$xvfb_server" ctest -j2 --output-on-failure >>"$tests" 2>&1); then
        echo "== thread: $folder unit tests failed (see $tests)"; tail -20 "$tests"; return 1
      fi
    done
    if grep -q "WARNING: ThreadSanitizer" "$tests"; then
      echo "== thread: sanitizer report in the unit tests (see $tests)"
      grep -A30 "WARNING: ThreadSanitizer" "$tests" | head -60; return 1
    fi
  fi
  echo "== $kind: clean"
}

failed=0
if [ "$which" = address ] || [ "$which" = both ]; then run_one address || failed=1; fi
if [ "$which" = thread ] || [ "$which" = both ]; then run_one thread || failed=1; fi
exit $failed
