#!/usr/bin/env bash
# The live show's frame rate on this machine's GL (Mesa llvmpipe under Xvfb), side by side
# for two or more builds: each plays SECONDS of the show from START in a 1024x768 window and
# full screen on a 1920x1080 screen, and the frame counts its title shows once a second are
# averaged (the first two seconds, while the picture settles, are left out).
#
#   bench/live/live_fps.sh DATA_DIR BINARY... [-- START SECONDS]
#
# Times on a shared machine wander; run it when the machine is quiet, or twice.
set -euo pipefail
data=$1; shift
binaries=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do binaries+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
start=${1:-36}; seconds=${2:-20}

# One run: the mean of the titles' frame counts after the first two seconds.
measure() {  # binary mode
  local binary=$1 mode=$2 screen args
  if [ "$mode" = window ]; then screen=1280x1024; args=(--windowed)
  else screen=1920x1080; args=(--fullscreen); fi
  xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" bash -c '
    "$0" "${@:4}" --start "$1" --data "$2" --quiet > /dev/null 2>&1 &
    pid=$!
    counts=()
    for ((i = 0; i < $3; i++)); do
      sleep 1
      title=$(xdotool search --name "^fps: " getwindowname 2>/dev/null | head -1 || true)
      [ "$i" -ge 2 ] && [ -n "$title" ] && counts+=("${title#fps: }")
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    printf "%s\n" "${counts[@]}" | awk "{ s += \$1; n++ } END { if (n) printf \"%.1f fps (%d readings)\", s / n, n; else printf \"no readings\" }"
  ' "$binary" "$start" "$data" "$seconds" "${args[@]}"
}

for mode in window fullscreen; do
  for binary in "${binaries[@]}"; do
    echo "$mode $(basename "$(dirname "$binary")")/$(basename "$binary"): $(measure "$binary" "$mode")"
  done
done
