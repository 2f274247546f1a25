#!/usr/bin/env bash
# render-parallel.sh - a render cut into chunks run by GNU parallel, on this machine or over
# ssh on machines that share the folder (same paths), then joined into one video.
#
#   scripts/render-parallel.sh --chunks N --render OUT [--sshloginfile FILE] [--jobs J]
#                              [the render's options]
#
# The pieces and their logs go to OUT.chunks/. Running the same command again after a failed
# or killed chunk renders only the chunks that are missing. KV_BIN names the program (default:
# build/kordalvimmer beside this script, else kordalvimmer on PATH).
set -uo pipefail
# shellcheck source=farm/chunks.sh
source "$(dirname "${BASH_SOURCE[0]}")/farm/chunks.sh"

kv_farm_prepare parallel "GNU parallel is not installed (Debian: apt-get install parallel)" "$@"
if [ -n "$missing" ]; then
  args=(--joblog "$kv_dir/joblog" --line-buffer)
  [ -n "$kv_jobs" ] && args+=(--jobs "$kv_jobs")
  [ -n "$kv_sshloginfile" ] && args+=(--sshloginfile "$kv_sshloginfile")
  kv_farm_say "rendering $(wc -w <<<"$missing") chunk(s) of $kv_chunks into $kv_dir"
  # By its full path: over ssh the command runs from the remote home folder.
  # shellcheck disable=SC2086
  parallel "${args[@]}" "$(cd "$kv_dir" && pwd)/chunk.sh" ::: $missing
fi
kv_farm_report_missing || kv_farm_fail "run the same command again to render what is missing"
kv_farm_say "joining $kv_chunks pieces"
"$kv_dir/join.sh" || kv_farm_fail "the join failed"
kv_farm_say "the video is $kv_out"
