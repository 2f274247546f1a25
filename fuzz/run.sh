#!/bin/sh
# fuzz/run.sh [SECONDS] - builds every libFuzzer target (fuzz/fuzz_*.cpp) with clang into
# build-fuzz/ and runs each for SECONDS (default 30), two at a time. Exits non-zero when a
# target reports a finding (crash, sanitizer report, leak, timeout, out-of-memory) or does
# not build. The working corpus grows in build-fuzz/fuzz/corpus/NAME; findings land in
# build-fuzz/fuzz/artifacts/NAME/ and each run's log in build-fuzz/fuzz/logs/NAME.log.
# A longer run is the same command with a bigger number.
set -u
seconds=${1:-30}
case $seconds in
  ''|*[!0-9]*) echo "usage: fuzz/run.sh [SECONDS]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_FUZZ_BUILD:-$root/build-fuzz}

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF -DKV_DATA=OFF \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; echo "fuzz: configure failed" >&2; exit 1; }

targets=$(for f in "$root"/fuzz/fuzz_*.cpp; do [ -e "$f" ] && basename "$f" .cpp; done)
[ -n "$targets" ] || { echo "fuzz: no fuzz/fuzz_*.cpp" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets || { echo "fuzz: build failed" >&2; exit 1; }

out=$build/fuzz
mkdir -p "$out/logs"
run_one() {
  name=$1
  mkdir -p "$out/corpus/$name" "$out/artifacts/$name" "$out/seeds/$name"
  "$out/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$name/" "$out/corpus/$name" "$out/seeds/$name" \
    >"$out/logs/$name.log" 2>&1
}

failed=0
set -- $targets
while [ $# -gt 0 ]; do
  first=$1; shift
  run_one "$first" & pid1=$!
  pid2=
  if [ $# -gt 0 ]; then second=$1; shift; run_one "$second" & pid2=$!; fi
  if wait $pid1; then echo "fuzz: $first clean ($seconds s)"; else echo "fuzz: $first FOUND A PROBLEM, see $out/logs/$first.log" >&2; failed=1; fi
  if [ -n "$pid2" ]; then
    if wait $pid2; then echo "fuzz: $second clean ($seconds s)"; else echo "fuzz: $second FOUND A PROBLEM, see $out/logs/$second.log" >&2; failed=1; fi
  fi
done
exit $failed
