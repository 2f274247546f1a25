#!/usr/bin/env bash
# The exhibition mode over many rounds: the live show plays with --loop for LOOPS rounds
# (about 67 s each), full screen on a small private screen at a fixed picture size (so
# that the picture's size does not follow the frame rate), and each round is reported as
# it ends:
#
#   - the resident memory (VmRSS of /proc) as the show starts again, and its change from
#     the round before;
#   - the music clock's distance from the tick, in sample frames (882 are one 20 ms tick):
#     as the show starts again (the music clock against the position of the tick the
#     restart publishes), and, for the record, at the tick that ended the round and the
#     first tick of the next (the position each read against the music clock it was
#     stamped with: these two follow the device's steps, 1024 frames on SDL, and the load);
#   - the frame rate, the mean of the counts the window's title shows once a second.
#
# Then the verdict: from the second round on the resident memory must not grow (more than
# SLACK_KB over all of them, for the allocator's own rounding) and the distance at each
# restart must stay within one tick. Exit status 1 when either does not hold.
#
#   bench/soak/soak.sh [--loops N] [--size WxH] [--data DIR] [--binary PATH] [--slack KB]
#
# Reads the clocks from the show's KV_SYNC_TRACE lines. Needs Xvfb and xdotool (a private
# X server is started, so that the run touches no desktop); plays on SDL's dummy audio
# driver unless SDL_AUDIODRIVER names another. The log stays in soak.log beside the binary.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
loops=10 size=320x180 data="$root/build" binary="$root/build/kordalvimmer" slack=1024
while [ $# -gt 0 ]; do
  case "$1" in
    --loops) loops=$2; shift ;;
    --size) size=$2; shift ;;
    --data) data=$2; shift ;;
    --binary) binary=$2; shift ;;
    --slack) slack=$2; shift ;;
    *) echo "usage: $0 [--loops N] [--size WxH] [--data DIR] [--binary PATH] [--slack KB]" >&2
       exit 2 ;;
  esac
  shift
done
for f in "$data/data.avfs" "$data/music.mp3" "$binary"; do
  [ -e "$f" ] || { echo "soak.sh: $f is missing (build first, or --data/--binary)" >&2; exit 2; }
done
log="$(dirname "$binary")/soak.log"

# A display of our own: the first free number from 600 on.
number=600
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 320x240x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
show=""
cleanup() {
  if [ -n "$show" ]; then kill "$show" 2>/dev/null || true; wait "$show" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$number"
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

KV_SYNC_TRACE=1 SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  "$binary" --fullscreen --size "$size" --samples 1 --loop --data "$data" >"$log" 2>&1 &
show=$!

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$show/status" 2>/dev/null || echo 0; }
printf "%-5s %10s %9s %12s %10s %12s %8s\n" round "RSS kB" "change" "restart" "end" "first tick" fps
rounds=0 counts=() previous=0 first=0 growth=0 worst=0 failed=0
while [ "$rounds" -lt "$loops" ]; do
  sleep 1
  kill -0 "$show" 2>/dev/null || { echo "soak.sh: the show ended early (see $log)" >&2; exit 1; }
  title=$(xdotool search --name "^fps: " getwindowname 2>/dev/null | head -1 || true)
  [ -n "$title" ] && counts+=("${title#fps: }")
  restarts=$(grep -c "^Playing again from the start" "$log" || true)
  # The first tick of the round just begun tells the second distance.
  firsts=$(grep -c "sync: first tick after the seek to 0:" "$log" || true)
  [ "$restarts" -gt "$rounds" ] && [ "$firsts" -gt "$rounds" ] || continue
  rounds=$((rounds + 1))
  now=$(rss)
  # "... at P, music clock at C": C - P.
  restart=$(grep "sync: seek to 0:" "$log" | sed -n "${rounds}p" |
            awk -F'tick at |, music clock at ' '{ printf "%.1f", $3 - $2 }')
  end=$(grep "sync: the end:" "$log" | sed -n "${rounds}p" |
        awk -F'at |, music clock at ' '{ printf "%.1f", $3 - $2 }')
  next=$(grep "sync: first tick after the seek to 0:" "$log" | sed -n "${rounds}p" |
         awk -F': at |, music clock at ' '{ printf "%.1f", $3 - $2 }')
  fps=$(printf "%s\n" "${counts[@]:-}" | awk 'NF { s += $1; n++ } END { if (n) printf "%.1f", s / n; else print "-" }')
  counts=()
  change=$([ "$previous" -gt 0 ] && echo $((now - previous)) || echo "-")
  printf "%-5s %10s %9s %12.1f %10.1f %12.1f %8s\n" "$rounds" "$now" "$change" "$restart" "$end" "$next" "$fps"
  [ "$rounds" -eq 1 ] && first=$now
  [ "$rounds" -gt 1 ] && growth=$((now - first))
  previous=$now
  worst=$(awk -v w="$worst" -v a="$restart" 'BEGIN { a = a < 0 ? -a : a; print (a > w ? a : w) }')
done
echo "resident memory from round 1 to $rounds: ${growth} kB; the largest distance at a restart: ${worst} frames"
if [ "$growth" -gt "$slack" ]; then echo "soak.sh: the resident memory grew by ${growth} kB"; failed=1; fi
if awk -v w="$worst" 'BEGIN { exit !(w > 882) }'; then echo "soak.sh: the music clock was more than a tick from the tick at a restart"; failed=1; fi
cleanup
trap - EXIT
exit $failed
