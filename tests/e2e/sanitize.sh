#!/usr/bin/env bash
# Builds the show with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan) and with
# ThreadSanitizer (build-tsan) and runs each over:
#   live    a stretch of the real-time show (from --start, default 55 s, to the end);
#   storm   the storm of keys of the end-to-end tests (KeyStorm.*, e2e_show_test of the
#           --tests build pointed at the sanitized show by KV_SHOW_BINARY): the live show
#           with --loop under hundreds of keys, and the stills it is checked against;
#   render  a whole-show render at 160x90, 5 frames a second.
# on the data of a normal build directory. Exits non-zero when a build fails, a run fails or
# a sanitizer reports anything. Build and run logs stay in the build directories
# (build.log, sanitize-run.log, sanitize-storm.log, sanitize-render.log).
#
#   tests/e2e/sanitize.sh [address|thread|both] [--runs live,storm,render] [--start S]
#                         [--data DIR] [--tests DIR] [--storm FILTER]
#
# --storm narrows the storm to some of its tests (a gtest filter; the gate runs one).
# Needs: xvfb-run (when there is no DISPLAY), Mesa's software GL, gcc, xdotool, a data
# directory holding data.avfs and music.mp3 (default: build) and, for the storm, a build
# of the tests (default: build). No sound card is needed: the show plays silently.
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
which=both start=55 data="$root/build" tests="$root/build" runs=live,storm,render
storm="KeyStorm.*"
usage="usage: $0 [address|thread|both] [--runs live,storm,render] [--start S] [--data DIR] [--tests DIR] [--storm FILTER]"
while [ $# -gt 0 ]; do
  case "$1" in
    address|thread|both) which=$1 ;;
    --runs) runs=$2; shift ;;
    --start) start=$2; shift ;;
    --data) data=$2; shift ;;
    --tests) tests=$2; shift ;;
    --storm) storm=$2; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
wants() { case ",$runs," in *",$1,"*) return 0 ;; *) return 1 ;; esac; }
if wants storm && [ ! -x "$tests/tests/e2e/e2e_show_test" ]; then
  echo "sanitize.sh: $tests/tests/e2e/e2e_show_test is missing (build it first, or --tests DIR)" >&2
  exit 2
fi
for f in data.avfs music.mp3; do
  [ -f "$data/$f" ] || { echo "sanitize.sh: $data/$f is missing (build the data first, or --data DIR)" >&2; exit 2; }
done

# Mesa and the X libraries keep allocations for the life of the process; leaks reported
# from inside them are not ours.
supp="$root/tests/e2e/lsan.supp"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/e2e/tsan.supp"
# Undefined behaviour ends the run with a failure rather than a line among others.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
reports="ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:"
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
  local sanitizers=$kind
  [ "$kind" = address ] && sanitizers=address,undefined
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE="$sanitizers" \
    -DKV_BENCH=OFF -DKV_DATA=OFF >"$log" 2>&1 || { cat "$log"; return 1; }
  cmake --build "$dir" -j2 --target kordalvimmer >>"$log" 2>&1 || { tail -30 "$log"; return 1; }
  if [ "$kind" = thread ]; then
    gcc -O2 -shared -fPIC -Wall -Wextra -o "$dir/malloc_slack.so" "$root/tests/e2e/malloc_slack.c" -ldl \
      >>"$log" 2>&1 || { tail -30 "$log"; return 1; }
  fi
  # The environment each run of the sanitized show gets.
  local env=(ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0"
             LD_PRELOAD="${gl_preload# }")
  [ "$kind" = thread ] && env=(LD_PRELOAD="$dir/malloc_slack.so")
  local xvfb=()
  [ -z "${DISPLAY:-}" ] && xvfb=(xvfb-run -a -s "$xvfb_server")
  if wants live; then
    echo "== $kind: running the show from $start s"
    check_run "$kind" "$dir/sanitize-run.log" env "${env[@]}" timeout -k 10 300 "${xvfb[@]}" \
      "$dir/kordalvimmer" --windowed --start "$start" --data "$data" || return 1
  fi
  if wants storm; then
    echo "== $kind: the storm of keys ($storm)"
    check_run "$kind" "$dir/sanitize-storm.log" env "${env[@]}" KV_SHOW_BINARY="$dir/kordalvimmer" \
      KV_DATA_DIR="$data" timeout -k 10 900 "$tests/tests/e2e/e2e_show_test" \
      --gtest_filter="$storm" || return 1
  fi
  if wants render; then
    echo "== $kind: a whole-show render at 160x90"
    rm -rf "$dir/render-frames"
    check_run "$kind" "$dir/sanitize-render.log" env "${env[@]}" timeout -k 10 1200 "${xvfb[@]}" \
      "$dir/kordalvimmer" --render "$dir/render-frames" --size 160x90 --fps 5 --data "$data" \
      --quiet || return 1
    rm -rf "$dir/render-frames"
  fi
  if [ "$kind" = thread ]; then
    # The timer and the audio stream are where threads meet; their unit tests run too.
    echo "== thread: timeline and platform unit tests"
    cmake --build "$dir" -j2 --target timeline_tests platform_tests >>"$log" 2>&1 || { tail -30 "$log"; return 1; }
    local unit_log="$dir/sanitize-tests.log" folder
    : >"$unit_log"
    for folder in timeline platform; do
      if ! (cd "$dir/tests/$folder" && xvfb-run -a -s "$xvfb_server" ctest -j2 --output-on-failure >>"$unit_log" 2>&1); then
        echo "== thread: $folder unit tests failed (see $unit_log)"; tail -20 "$unit_log"; return 1
      fi
    done
    if grep -q "WARNING: ThreadSanitizer" "$unit_log"; then
      echo "== thread: sanitizer report in the unit tests (see $unit_log)"
      grep -A30 "WARNING: ThreadSanitizer" "$unit_log" | head -60; return 1
    fi
  fi
  echo "== $kind: clean"
}

# One run: its output in `log`; a failure when it reports or fails.
check_run() {
  local kind=$1 log=$2 status=0
  shift 2
  "$@" >"$log" 2>&1 || status=$?
  if grep -qE "$reports" "$log"; then
    echo "== $kind: sanitizer report (see $log):"
    grep -E -A30 "$reports" "$log" | head -80
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "== $kind: the run exited with status $status (see $log)"; tail -20 "$log"; return 1
  fi
}

failed=0
if [ "$which" = address ] || [ "$which" = both ]; then run_one address || failed=1; fi
if [ "$which" = thread ] || [ "$which" = both ]; then run_one thread || failed=1; fi
exit $failed
