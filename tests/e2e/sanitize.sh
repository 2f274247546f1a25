#!/usr/bin/env bash
# Builds the show with AddressSanitizer and with ThreadSanitizer and runs each over a
# stretch of the real-time show (from --start, default 55 s, to the end), on the data of a
# normal build directory. Exits non-zero when a build fails, a run fails or a sanitizer
# reports anything.
#
#   tests/e2e/sanitize.sh [address|thread|both] [--start S] [--data DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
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
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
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
  echo "== $kind: configuring $dir"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_SANITIZE="$kind" \
    -DKV_TESTS=OFF -DKV_BENCH=OFF -DKV_DATA=OFF >"$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
  cmake --build "$dir" -j2 --target kordalvimmer >>"$dir.log" 2>&1 || { tail -30 "$dir.log"; return 1; }
  echo "== $kind: running the show from $start s"
  local out="$dir/sanitize-run.log" status=0
  local cmd=("$dir/kordalvimmer" --windowed --start "$start" --data "$data")
  if [ -z "${DISPLAY:-}" ]; then
    cmd=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${cmd[@]}")
  fi
  if [ "$kind" = address ]; then
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:verify_asan_link_order=0" LD_PRELOAD="${gl_preload# }" \
      timeout 300 "${cmd[@]}" >"$out" 2>&1 || status=$?
  else
    timeout 300 "${cmd[@]}" >"$out" 2>&1 || status=$?
  fi
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:" "$out"; then
    echo "== $kind: sanitizer report (see $out):"
    grep -E -A30 "ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:" "$out" | head -80
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "== $kind: the show exited with status $status (see $out)"; tail -20 "$out"; return 1
  fi
  echo "== $kind: clean"
}

failed=0
if [ "$which" = address ] || [ "$which" = both ]; then run_one address || failed=1; fi
if [ "$which" = thread ] || [ "$which" = both ]; then run_one thread || failed=1; fi
exit $failed
