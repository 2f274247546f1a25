#!/usr/bin/env bash
# farm_bench.sh - what cutting a render into chunks costs: the same stretch of the show
# rendered in one run, and in 1, 4 and 16 chunks through render-parallel.sh (each chunk
# starting the program and loading the show, then the join), side by side in one run; and
# 4 chunks on 1 and on 2 local workers.
#
#   bench/farm/farm_bench.sh BUILD_DIR [SECONDS] [SIZE]
#
# CPU time (user + system, of every process the case started, Xvfb included) is the figure
# to trust on a shared machine; wall clock is given with the load average beside it.
set -uo pipefail
build=$(cd "${1:?usage: farm_bench.sh BUILD_DIR [SECONDS] [SIZE]}" && pwd)
seconds=${2:-20}
size=${3:-320x180}
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/kv-farm-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The program and the scripts run from copies: a rebuild, or an edit of the tree (bash reads
# a script as it goes), while the benchmark runs would change them under it.
cp "$build/kordalvimmer" "$work/kordalvimmer"
cp -r "$source/scripts" "$work/scripts"
export KV_BIN=$work/kordalvimmer
render=(--size "$size" --samples 1 --from 30 --to $((30 + seconds)) --data "$build")

TIMEFORMAT='%R %U %S'
measure() {  # NAME COMMAND...: one line "NAME wall user sys cpu load"
  local name=$1 t
  shift
  t=$( { time "$@" >"$work/$name.log" 2>&1; } 2>&1 ) || { echo "$name failed: see $work/$name.log" >&2; cat "$work/$name.log" >&2; exit 1; }
  read -r wall user sys <<<"$t"
  printf '%-22s wall %7.1f s  cpu %7.1f s (user %6.1f, sys %5.1f)  load %s\n' "$name" "$wall" \
    "$(echo "$user + $sys" | bc)" "$user" "$sys" "$(cut -d' ' -f1 /proc/loadavg)"
}
single() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$KV_BIN" --quiet --render "$work/single.mp4" "${render[@]}"
}
startup() {  # the program started and the show loaded, one frame drawn
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$KV_BIN" --quiet --render "$work/one" --at 30 --size "$size" --samples 1 --data "$build"
}
chunks() {  # N JOBS
  "$work/scripts/render-parallel.sh" --chunks "$1" --jobs "$2" --render "$work/chunks-$1-$2.mp4" "${render[@]}"
}
join() {  # the join alone, of the 16 pieces already there
  rm -f "$work/chunks-16-1.mp4"
  "$work/scripts/render-parallel.sh" --chunks 16 --jobs 1 --render "$work/chunks-16-1.mp4" "${render[@]}"
}

echo "farm_bench: $seconds s of the show at $size, one sample a pixel, 60 frames a second, H.264"
echo "commit $(git -C "$source" rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores"
measure startup startup
measure single single
measure chunks-1 chunks 1 1
measure chunks-4 chunks 4 1
measure chunks-16 chunks 16 1
measure join-16 join
rm -rf "$work"/chunks-4-*
measure chunks-4-on-1-worker chunks 4 1
measure chunks-4-on-2-workers chunks 4 2
