#!/usr/bin/env bash
# How near a render's frames come to the same instants drawn at 7680x4320 and averaged
# down 4x4 (16 samples a pixel, and the renderer's own on top): PSNR over RGB, by ffmpeg,
# at 6 s (the temple flythrough) and 41 s (the flag, the blobs, a character card).
#
#   bench/sharpness/sharpness.sh BINARY DATA_DIR [render options, e.g. --samples 4]
#
# Needs an X display (xvfb-run -a ...) or runs under its own; the 7680x4320 frames take
# a few minutes and about 2 GB on a software rasteriser.
set -euo pipefail
binary=$1; data=$2; shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
render() {  # dir size [options]
  local dir=$1 size=$2; shift 2
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    "$binary" --render "$dir" --at 6,41 --size "$size" --data "$data" --quiet "$@" >/dev/null
}
render "$work/large" 7680x4320
render "$work/frame" 1920x1080 "$@"
for t in 6.000 41.000; do
  psnr=$(ffmpeg -hide_banner -i "$work/frame/at_$t.png" -i "$work/large/at_$t.png" -lavfi \
    "[0:v]format=gbrp[a];[1:v]scale=1920:1080:flags=area,format=gbrp[b];[a][b]psnr" \
    -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | cut -d: -f2)
  echo "at $t s: $psnr dB"
done
