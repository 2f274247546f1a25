#!/usr/bin/env bash
# What x264's settings cost and keep: six one-second stretches across the show rendered
# losslessly, each encoded with every setting given, as --render encodes (the same colour
# conversion, profile, GOP and B-frames); per setting the CPU time of ffmpeg (user+sys,
# which says more than the clock on a shared machine), the bytes, and the PSNR of the
# decoded video against the lossless frames in the 4:2:0 picture the encoder was given
# (Y and the average of Y, U and V, by ffmpeg's psnr filter), each stretch and overall.
#
#   bench/video/encoder_settings.sh BINARY DATA_DIR 'medium 18' 'veryfast 17 -tune film' ...
#
# A setting is the preset, the CRF, then any further x264 options (-tune, -threads...).
# KV_SIZE (default 1920x1080) and KV_SAMPLES (default 1) choose the frames; KV_WORK keeps
# them between runs (they are rendered once). Needs an X display or xvfb-run.
set -euo pipefail
binary=$1; data=$2; shift 2
size=${KV_SIZE:-1920x1080}
samples=${KV_SAMPLES:-1}
work=${KV_WORK:-$(mktemp -d)}
[ -n "${KV_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
starts=(3 15 27 41 52 63)
for s in "${starts[@]}"; do
  raw="$work/clip_$s.rgb"
  [ -s "$raw" ] && continue
  rm -rf "$work/png_$s"
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    "$binary" --render "$work/png_$s" --from "$s" --to "$((s + 1))" --size "$size" \
    --samples "$samples" --data "$data" --quiet >/dev/null
  ffmpeg -hide_banner -loglevel error -y -framerate 60 -i "$work/png_$s/frame%05d.png" \
    -f rawvideo -pix_fmt rgb24 "$raw"
  rm -rf "$work/png_$s"
done
for setting in "$@"; do
  read -r preset crf extra <<<"$setting"
  cpu=0; bytes=0; report=""
  for s in "${starts[@]}"; do
    out="$work/out_$s.mp4"
    # shellcheck disable=SC2086
    t=$( { /usr/bin/time -f "%U %S" ffmpeg -hide_banner -loglevel error -y \
      -f rawvideo -pixel_format rgb24 -video_size "$size" -framerate 60 -i "$work/clip_$s.rgb" \
      -vf scale=out_color_matrix=bt709:out_range=tv -c:v libx264 -profile:v high \
      -preset "$preset" -crf "$crf" -g 30 -bf 2 $extra -pix_fmt yuv420p \
      -colorspace bt709 -color_primaries bt709 -color_trc bt709 -movflags +faststart "$out"; } \
      2>&1 | tail -1)
    cpu=$(echo "$cpu $t" | awk '{ print $1 + $2 + $3 }')
    bytes=$((bytes + $(stat -c %s "$out")))
    psnr=$(ffmpeg -hide_banner -f rawvideo -pixel_format rgb24 -video_size "$size" \
      -framerate 60 -i "$work/clip_$s.rgb" -i "$out" -lavfi \
      "[0:v]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr" \
      -f null - 2>&1 | grep -o 'y:[0-9.inf]* u:[0-9.inf]* v:[0-9.inf]* average:[0-9.inf]*' | tail -1)
    report="$report | $s s ${psnr// /,}"
  done
  frames=$((60 * ${#starts[@]}))
  echo "$setting: cpu $(awk "BEGIN { printf \"%.1f\", $cpu * 1000 / $frames }") ms a frame, $((bytes / 1024)) KiB$report"
done
