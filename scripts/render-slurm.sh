#!/usr/bin/env bash
# render-slurm.sh - a render cut into chunks submitted to Slurm as a job array, and the join
# as a job that runs when every chunk has ended well (afterok).
#
#   scripts/render-slurm.sh --chunks N --render OUT [--wait] [the render's options]
#
# OUT's folder must be shared by the nodes (the same path on each); the pieces and logs go
# to OUT.chunks/. Submitting again after a failed or cancelled chunk submits only the chunks
# that are missing. --wait follows the jobs to their end, with the chunks done, and names
# any chunk that failed. SBATCH_* variables (SBATCH_PARTITION, SBATCH_TIMELIMIT ...) reach
# both submissions; KV_SBATCH_ARGS adds more arguments to them.
set -uo pipefail
# shellcheck source=farm/chunks.sh
source "$(dirname "${BASH_SOURCE[0]}")/farm/chunks.sh"

kv_farm_prepare sbatch "sbatch is not on PATH: is this a Slurm login node?" "$@"
read -r -a extra <<<"${KV_SBATCH_ARGS:-}"
dependency=()
if [ -n "$missing" ]; then
  array=$(tr ' ' ',' <<<"$missing")
  chunks=$(sbatch --parsable "${extra[@]}" --job-name=kv-chunks --array="$array" \
             --output="$kv_dir/slurm-%a.out" "$kv_dir/chunk.sh") \
    || kv_farm_fail "sbatch refused the chunks"
  chunks=${chunks%%;*}
  kv_farm_say "chunks $array of $kv_chunks: job array $chunks"
  dependency=(--dependency="afterok:$chunks" --kill-on-invalid-dep=yes)
fi
rm -f "$kv_dir/join.out"
join=$(sbatch --parsable "${extra[@]}" --job-name=kv-join "${dependency[@]}" \
         --output="$kv_dir/join.out" "$kv_dir/join.sh") || kv_farm_fail "sbatch refused the join"
join=${join%%;*}
kv_farm_say "join: job $join; the video will be $kv_out"
[ "$kv_wait" = 1 ] || exit 0

# Following the jobs: the chunks done as they finish, until the join has left the queue.
# squeue fails for a job the controller has already forgotten, and now and then when the
# controller is slow to answer: only ten failures in a row count as the join gone.
last=-1 failed=0
while [ "$failed" -lt 10 ]; do
  if queued=$(squeue -h -j "$join" -o %T 2>/dev/null); then
    [ -z "$queued" ] && break
    failed=0
  else
    failed=$((failed + 1))
  fi
  done=$(kv_farm_done_count)
  [ "$done" != "$last" ] && kv_farm_say "$done/$kv_chunks chunks done"
  last=$done
  sleep 1
done
kv_farm_say "$(kv_farm_done_count)/$kv_chunks chunks done"
if ! kv_farm_report_missing; then
  scancel "$join" 2>/dev/null
  kv_farm_fail "submit the same command again to render what is missing"
fi
grep -q "^join: wrote" "$kv_dir/join.out" 2>/dev/null || kv_farm_fail "the join did not make $kv_out: see $kv_dir/join.out ($(tail -n 1 "$kv_dir/join.out" 2>/dev/null))"
kv_farm_say "the video is $kv_out"
