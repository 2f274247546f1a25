#!/bin/sh
# fuzz/run.sh - builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang, ASan and UBSan
# into build-fuzz/ (or $KV_FUZZ_BUILD), then does one of three things:
#
#   fuzz/run.sh SECONDS [TARGET...]   a random campaign: each target mutates its corpus for
#                                     SECONDS, two at a time. Findings land in
#                                     <build>/fuzz/artifacts/NAME/; turn each one into a seed.
#   fuzz/run.sh replay [TARGET...]    the regression run: every committed seed and saved-corpus
#                                     file is run once, no mutation. Same answer every time.
#   fuzz/run.sh save [TARGET...]      minimises the campaign's working corpus into
#                                     fuzz/corpus/NAME/, which replay then runs too.
#
# Seeds: fuzz/seeds/NAME/ (or NAME without its fuzz_ prefix), and the patterns of
# fuzz/NAME.seeds relative to KV_TESTDATA when those images are present (project/... : in
# this tree). A campaign mutates with fuzz/NAME.dict where there is one. Exits non-zero when
# a target reports a finding (crash, sanitizer report, leak, timeout, out-of-memory) or does
# not build. Logs: <build>/fuzz/logs/NAME.log.
set -u
usage() { echo "usage: fuzz/run.sh SECONDS|replay|save [TARGET...]" >&2; exit 2; }
[ $# -ge 1 ] || set -- 30
mode=$1; shift
case $mode in
  replay|save) ;;
  ''|*[!0-9]*) usage ;;
  *) seconds=$mode; mode=campaign ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KV_FUZZ_BUILD:-$root/build-fuzz}

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF -DKV_DATA=OFF \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; echo "fuzz: configure failed" >&2; exit 1; }

all=$(for f in "$root"/fuzz/fuzz_*.cpp; do [ -e "$f" ] && basename "$f" .cpp; done)
[ -n "$all" ] || { echo "fuzz: no fuzz/fuzz_*.cpp" >&2; exit 1; }
targets=${*:-$all}
for t in $targets; do
  case " $(echo $all) " in *" $t "*) ;; *) echo "fuzz: no target $t (have: $(echo $all))" >&2; exit 2 ;; esac
done
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets >"$build/build.log" 2>&1 \
  || { tail -40 "$build/build.log" >&2; echo "fuzz: build failed" >&2; exit 1; }

out=$build/fuzz
mkdir -p "$out/logs"
common="-timeout=25 -rss_limit_mb=2560 -print_final_stats=1"

# Every input replay runs: the seeds the configure step gathered and the saved corpus.
inputs() {
  for dir in "$out/seeds/$1" "$root/fuzz/corpus/$1"; do
    [ -d "$dir" ] && find "$dir" -type f
  done | sort
}

run_one() {
  name=$1
  mkdir -p "$out/corpus/$name" "$out/artifacts/$name" "$out/seeds/$name"
  case $mode in
    campaign)
      dict=
      [ -f "$root/fuzz/$name.dict" ] && dict=-dict=$root/fuzz/$name.dict
      # shellcheck disable=SC2086
      "$out/$name" -max_total_time="$seconds" $common $dict \
        -artifact_prefix="$out/artifacts/$name/" "$out/corpus/$name" "$out/seeds/$name" \
        >"$out/logs/$name.log" 2>&1 ;;
    replay)
      files=$(inputs "$name")
      [ -n "$files" ] || { echo "fuzz: $name has no seeds" >"$out/logs/$name.log"; return 0; }
      # Files as arguments: each runs once, whole, with no mutation.
      # shellcheck disable=SC2086
      "$out/$name" $common -artifact_prefix="$out/artifacts/$name/" $files \
        >"$out/logs/$name.log" 2>&1 ;;
    save)
      mkdir -p "$root/fuzz/corpus/$name"
      # shellcheck disable=SC2086
      "$out/$name" -merge=1 $common "$root/fuzz/corpus/$name" "$out/corpus/$name" \
        >"$out/logs/$name.log" 2>&1 ;;
  esac
}

report() {
  if [ "$2" = 0 ]; then
    case $mode in
      campaign) echo "fuzz: $1 clean ($seconds s)" ;;
      replay) echo "fuzz: $1 replayed $(inputs "$1" | wc -l) inputs, clean" ;;
      save) echo "fuzz: $1 corpus saved in fuzz/corpus/$1 ($(ls "$root/fuzz/corpus/$1" | wc -l) files)" ;;
    esac
  else
    echo "fuzz: $1 FOUND A PROBLEM, see $out/logs/$1.log" >&2
    tail -30 "$out/logs/$1.log" >&2
    failed=1
  fi
}

failed=0
# shellcheck disable=SC2086
set -- $targets
while [ $# -gt 0 ]; do
  first=$1; shift
  run_one "$first" & pid1=$!
  pid2=
  if [ $# -gt 0 ]; then second=$1; shift; run_one "$second" & pid2=$!; fi
  wait $pid1; report "$first" $?
  if [ -n "$pid2" ]; then wait $pid2; report "$second" $?; fi
done
exit $failed
