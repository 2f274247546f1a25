#!/usr/bin/env bash
# farm_test.sh - a render cut into chunks, rendered through Slurm and GNU parallel on this
# machine and joined, against a single run of the same render.
#
#   farm_test.sh reference|parallel|upload|slurm BINARY DATA_DIR SOURCE_DIR WORK_DIR
#
# reference: the single runs (a lossless master and an H.264 video) the others compare with.
# parallel:  a lossless master through render-parallel.sh with a chunk killed midway, the
#            command run again, the join compared frame by frame with the single run; then
#            bad pieces given to the join.
# upload:    an H.264 video through render-parallel.sh: its frames, timestamps, key frames
#            and one audio stream.
# slurm:     a lossless master through render-slurm.sh on a single-node cluster started for
#            the test, with a chunk killed midway and the submission made again (skipped,
#            status 77, where the cluster cannot start).
set -uo pipefail
mode=$1 bin=$2 data=$3 source=$4 work=$5

# A few seconds of the show, small and with one sample a pixel, with motion blur so that the
# seams' sub-frames are checked too.
render=(--size 160x90 --samples 1 --fps 30 --from 40 --to 42.5 --motion-blur 2 --data "$data")
frames=75

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() {  # DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
finish() {
  [ "$failures" = 0 ] && { echo "farm $mode: all checks passed"; exit 0; }
  echo "farm $mode: $failures check(s) failed" >&2
  exit 1
}

run() {  # the renderer, under a private Xvfb when there is no display
  if [ -n "${DISPLAY:-}" ]; then "$bin" --quiet "$@"
  else xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$bin" --quiet "$@"; fi
}

framemd5() { ffmpeg -v error -i "$1" -f framemd5 -; }
same_frames() {  # the decoded frames (and samples) of two videos are the same
  cmp -s <(framemd5 "$1") <(framemd5 "$2")
}
video_pts() { ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 "$1" | grep -v '^$' | tr -d ,; }
keyframes() {  # the indices of the key frames, in presentation order
  ffprobe -v error -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 "$1" \
    | grep -v '^$' | tr -d , | awk '$1 == 1 { print NR - 1 }' | tr '\n' ' '
}
stream_count() { ffprobe -v error -select_streams "$2" -show_entries stream=index -of csv=p=0 "$1" | grep -c .; }
frame_count() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }

# DIR/killing-kordalvimmer: the program, but chunk 2 of 3 is killed midway, its piece
# half-written: its ffmpeg passes on the first 10 frames, then kills the renderer feeding it.
make_killer() {
  local dir=$1
  mkdir -p "$dir/fake"
  cat >"$dir/fake/ffmpeg" <<FAKE
#!/bin/sh
renderer=\$PPID
{ head -c $((160 * 90 * 3 * 10)); kill -KILL \$renderer; } | $(command -v ffmpeg) "\$@"
FAKE
  cat >"$dir/killing-kordalvimmer" <<WRAP
#!/bin/sh
case " \$* " in *" 2/3 "*) PATH=$dir/fake:\$PATH; export PATH ;; esac
exec $bin "\$@"
WRAP
  chmod +x "$dir/fake/ffmpeg" "$dir/killing-kordalvimmer"
}

export KV_BIN=$bin
export PATH=$source/scripts:$PATH
ref=$work/reference
mkdir -p "$work"

case "$mode" in
reference)
  rm -rf "$ref" && mkdir -p "$ref"
  check "a single lossless run" run --render "$ref/single.mkv" --lossless "${render[@]}"
  check "a single H.264 run" run --render "$ref/single.mp4" "${render[@]}"
  check "the lossless run has $frames frames" test "$(frame_count "$ref/single.mkv")" = "$frames"
  ;;

upload)
  dir=$work/upload
  rm -rf "$dir" && mkdir -p "$dir"
  out=$(render-parallel.sh --chunks 4 --jobs 2 --render "$dir/upload.mp4" "${render[@]}" 2>&1)
  echo "$out"
  check "the H.264 join is made" test -f "$dir/upload.mp4"
  check "it has the $frames frames" test "$(frame_count "$dir/upload.mp4")" = "$frames"
  check "its frames have the timestamps of a single run" cmp -s <(video_pts "$dir/upload.mp4") <(video_pts "$ref/single.mp4")
  keys=$(keyframes "$dir/upload.mp4")
  echo "key frames: $keys"
  # The chunks of 75 frames start at 0, 18, 37 and 56, each on a key frame of its own.
  for first in 0 18 37 56; do
    check "frame $first, where a chunk starts, is a key frame" grep -qw "$first" <<<"$keys"
  done
  check "no GOP is longer than half a second (15 frames)" \
    awk -v keys="$keys $frames" 'BEGIN { n = split(keys, k, " "); for (i = 2; i <= n; ++i) if (k[i] - k[i-1] > 15) exit 1 }'
  check "one audio stream" test "$(stream_count "$dir/upload.mp4" a)" = 1
  check "one video stream" test "$(stream_count "$dir/upload.mp4" v)" = 1
  check "the pieces carry no sound" test "$(stream_count "$dir/upload.mp4.chunks/chunk-2-of-4.mp4" a)" = 0
  ;;

slurm)
  source "$source/tests/e2e/farm/slurm_cluster.sh"
  cluster=$(mktemp -d /tmp/kv-slurm.XXXXXX)
  trap 'kv_slurm_stop; rm -rf "$cluster"' EXIT
  if ! kv_slurm_start "$cluster"; then
    echo "SKIP: no Slurm cluster on this machine: $kv_slurm_why"
    exit 77
  fi
  dir=$work/slurm
  rm -rf "$dir" && mkdir -p "$dir"
  make_killer "$dir"
  out=$(KV_BIN=$dir/killing-kordalvimmer render-slurm.sh --chunks 3 --wait --render "$dir/master.mkv" --lossless "${render[@]}" 2>&1)
  status=$?
  echo "$out"
  check "the chunks go in as a job array" grep -q "chunks 1,2,3 of 3: job array" <<<"$out"
  check "render-slurm.sh says where the video will be" grep -q "the video will be $dir/master.mkv" <<<"$out"
  check "a killed chunk fails the submission" test "$status" != 0
  check "the killed chunk is named, and how it ended" grep -q "chunk 2/3 did not finish: it failed (killed by SIGKILL)" <<<"$out"
  check "the join did not run without it" test ! -e "$dir/master.mkv"
  out=$(render-slurm.sh --chunks 3 --wait --render "$dir/master.mkv" --lossless "${render[@]}" 2>&1)
  echo "$out"
  check "submitting again finds two chunks done" grep -q "2 of 3 chunks are already done" <<<"$out"
  check "and submits the missing chunk alone" grep -q "chunks 2 of 3: job array" <<<"$out"
  check "progress counts the chunks done of all" grep -q "3/3 chunks done" <<<"$out"
  check "the joined master decodes to the frames of a single run" same_frames "$dir/master.mkv" "$ref/single.mkv"
  # Submitting again with every piece there submits the join alone.
  out=$(render-slurm.sh --chunks 3 --wait --render "$dir/master.mkv" --lossless "${render[@]}" 2>&1)
  echo "$out"
  check "a second submission finds the chunks done" grep -q "3 of 3 chunks are already done" <<<"$out"
  check "and submits no chunk again" bash -c '! grep -q "job array" <<<"$1"' _ "$out"
  ;;

parallel)
  dir=$work/parallel
  rm -rf "$dir" && mkdir -p "$dir"
  make_killer "$dir"
  master=$dir/master.mkv pieces=$dir/master.mkv.chunks
  out=$(KV_BIN=$dir/killing-kordalvimmer render-parallel.sh --chunks 3 --jobs 2 --render "$master" --lossless "${render[@]}" 2>&1)
  status=$?
  echo "$out"
  check "a killed chunk fails the run" test "$status" != 0
  check "the killed chunk is named" grep -q "chunk 2/3 failed" <<<"$out"
  check "and named as missing, with how it ended" grep -q "chunk 2/3 did not finish: it failed (killed by SIGKILL)" <<<"$out"
  check "no video is made" test ! -e "$master"
  check "the killed chunk's piece is not taken as finished" test ! -e "$pieces/chunk-2-of-3.mkv.chunk"
  before=$(stat -c '%i %Y %s' "$pieces/chunk-1-of-3.mkv" "$pieces/chunk-3-of-3.mkv")
  out=$(render-parallel.sh --chunks 3 --jobs 2 --render "$master" --lossless "${render[@]}" 2>&1)
  echo "$out"
  check "running it again finds two chunks done" grep -q "2 of 3 chunks are already done" <<<"$out"
  check "and renders the missing one alone" grep -q "rendering 1 chunk(s) of 3" <<<"$out"
  check "the finished pieces are kept as they were" test "$before" = "$(stat -c '%i %Y %s' "$pieces/chunk-1-of-3.mkv" "$pieces/chunk-3-of-3.mkv")"
  check "progress counts the chunks done of all" grep -q "3/3 chunks done" <<<"$out"
  check "render-parallel.sh says where the video is" grep -q "the video is $master" <<<"$out"
  check "the joined master decodes to the frames of a single run" same_frames "$master" "$ref/single.mkv"

  # Bad pieces given to the join: each refused, with its name, and nothing written.
  bad=$dir/bad
  mkdir -p "$bad"
  p1=$pieces/chunk-1-of-3.mkv p2=$pieces/chunk-2-of-3.mkv p3=$pieces/chunk-3-of-3.mkv
  cp "$p2" "$bad/short.mkv" && cp "$p2.chunk" "$bad/short.mkv.chunk"
  truncate -s -1000 "$bad/short.mkv"
  cp "$p2" "$bad/damaged.mkv" && cp "$p2.chunk" "$bad/damaged.mkv.chunk"
  printf '\x55' | dd of="$bad/damaged.mkv" bs=1 seek=5000 conv=notrunc status=none
  cp "$p2" "$bad/unfinished.mkv"
  # A piece of a render at 25 frames a second, as its record would say.
  cp "$p2" "$bad/other.mkv"
  sed -e 's/ fps=30 / fps=25 /' -e 's/^render .*/render 0123456789abcdef/' "$p2.chunk" >"$bad/other.mkv.chunk"
  joined=$bad/joined.mkv
  refused() {  # EXPECTED PIECE...: the join refuses, and its words hold EXPECTED
    local expected=$1; shift
    local said
    said=$("$bin" --quiet --join "$joined" "$@" --data "$data" 2>&1)
    local status=$?
    echo "$said"
    [ "$status" = 1 ] && grep -qF -- "$expected" <<<"$said" && [ ! -e "$joined" ] && [ ! -e "$joined.part" ]
  }
  check "a missing chunk is refused" refused "chunk 2/3 is missing" "$p1" "$p3"
  check "a doubled chunk is refused" refused "chunk 2/3 is given twice: $p2 and $p2" "$p1" "$p2" "$p2" "$p3"
  check "a short piece is refused by name" refused "$bad/short.mkv: it is short" "$p1" "$bad/short.mkv" "$p3"
  check "a damaged piece is refused by name" refused "$bad/damaged.mkv: it is damaged" "$p1" "$bad/damaged.mkv" "$p3"
  check "a piece without its record is refused by name" refused "$bad/unfinished.mkv: it has no chunk record" "$p1" "$bad/unfinished.mkv" "$p3"
  check "a piece of other settings is refused by name" refused "$bad/other.mkv (chunk 2/3) was made with other settings" "$p1" "$bad/other.mkv" "$p3"
  check "a missing piece file is refused by name" refused "$bad/nothing.mkv:" "$p1" "$bad/nothing.mkv" "$p3"
  check "the pieces given in any order join" "$bin" --quiet --join "$joined" "$p3" "$p1" "$p2" --data "$data"
  check "into the master" same_frames "$joined" "$ref/single.mkv"
  ;;
*)
  echo "farm_test.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
finish
