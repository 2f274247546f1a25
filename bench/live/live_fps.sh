#!/usr/bin/env bash
# The live show's frame rate on this machine's GL (Mesa llvmpipe under Xvfb), side by side
# for two or more builds: each plays a few seconds of scenes 2, 3 and 4 in a 1024x768
# window and full screen on a 1920x1080 screen, and the frame counts its title shows once a
# second are averaged (from two seconds after the title first shows a count: the show has
# loaded and the picture settled). The builds take turns run after run, for ROUNDS rounds, so that
# a machine whose load changes weighs on each alike.
#
#   bench/live/live_fps.sh [--rounds N] [--scenes "NAME:START:SECONDS ..."] [--modes "window fullscreen"]
#                          DATA_DIR BINARY... [-- EXTRA ARGUMENTS]
#
# DATA_DIR "-" reads each build's data from beside its binary (a build directory holds
# data.avfs and music.mp3 beside kordalvimmer). EXTRA ARGUMENTS go to every run (--stats,
# --samples 1). Times on a shared machine wander: say under what load they were taken.
set -euo pipefail
rounds=3
scenes="scene2:4:2 scene3:20:6 scene4:38:6"
modes="window fullscreen"
while [ "$#" -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --scenes) scenes=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    *) break ;;
  esac
done
data=$1; shift
binaries=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do binaries+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
extra=("$@")

# One run: the mean, lowest and highest of SECONDS readings of the title's frame count,
# taken once a second from two seconds after the title first shows one (the show has
# loaded and its picture settled; on a loaded machine loading alone takes many seconds).
measure() {  # binary data mode start seconds
  local binary=$1 dir=$2 mode=$3 start=$4 seconds=$5 screen args
  if [ "$mode" = window ]; then screen=1280x1024; args=(--windowed)
  else screen=1920x1080; args=(--fullscreen); fi
  xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" bash -c '
    "$0" "${@:4}" --start "$1" --data "$2" --quiet > /dev/null 2>&1 &
    pid=$!
    counts=()
    seen=0
    for ((i = 0; i < 180 && ${#counts[@]} < $3; i++)); do
      sleep 1
      kill -0 "$pid" 2>/dev/null || break
      title=$(xdotool search --name "^fps: " getwindowname 2>/dev/null | head -1 || true)
      [ -n "$title" ] || continue
      seen=$((seen + 1))
      [ "$seen" -gt 2 ] && counts+=("${title#fps: }")
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf "%s\n" "${counts[@]}" | awk "NF { s += \$1; n++; if (n == 1 || \$1 < lo) lo = \$1; if (\$1 > hi) hi = \$1 }
      END { if (n) printf \"%.1f fps (%d readings, %d to %d)\", s / n, n, lo, hi; else printf \"no readings\" }"
  ' "$binary" "$start" "$dir" "$seconds" "${args[@]}" "${extra[@]}"
}

for ((round = 1; round <= rounds; round++)); do
  for mode in $modes; do
    for scene in $scenes; do
      IFS=: read -r name start seconds <<< "$scene"
      for binary in "${binaries[@]}"; do
        dir=$data
        [ "$dir" = - ] && dir=$(dirname "$binary")
        label="$(basename "$(dirname "$(dirname "$binary")")")/$(basename "$(dirname "$binary")")"
        echo "round $round $mode $name $label: $(measure "$binary" "$dir" "$mode" "$start" "$seconds")"
      done
    done
  done
done
