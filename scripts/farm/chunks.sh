# shellcheck shell=bash
# chunks.sh - what render-slurm.sh and render-parallel.sh share: their command line, the
# folder of pieces beside the video, and the scripts that render one chunk and join them.
# Sourced, not run.
#
# OUT.chunks/ holds chunk-K-of-N.mp4 (or .mkv for a lossless master) with its record
# chunk-K-of-N.mp4.chunk, the log of each chunk, and two scripts made for this render:
#   chunk.sh K   renders chunk K (K from the argument, SLURM_ARRAY_TASK_ID, or
#                JOB_COMPLETION_INDEX + 1), in the folder the render was asked from;
#   join.sh      joins the pieces into OUT.
# Any engine that can run "chunk.sh K" for K = 1..N on machines sharing the folder, then
# join.sh once, renders the video the same way.

kv_farm_name=${0##*/}

kv_farm_say() { echo "$kv_farm_name: $*"; }
kv_farm_fail() { echo "$kv_farm_name: $*" >&2; exit "${2:-1}"; }

# kv_farm_parse ARGS...: sets kv_chunks, kv_out, kv_options (the render's own options),
# kv_data (the --data value, or ""), kv_sshloginfile, kv_jobs, kv_wait.
kv_farm_parse() {
  kv_chunks="" kv_out="" kv_options=() kv_data="" kv_sshloginfile="" kv_jobs="" kv_wait=0
  local lossless=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --chunks) [ $# -ge 2 ] || kv_farm_fail "--chunks needs a count" 2; kv_chunks=$2; shift 2 ;;
      --chunks=*) kv_chunks=${1#*=}; shift ;;
      --render) [ $# -ge 2 ] || kv_farm_fail "--render needs a video name" 2; kv_out=$2; shift 2 ;;
      --render=*) kv_out=${1#*=}; shift ;;
      --sshloginfile) [ $# -ge 2 ] || kv_farm_fail "--sshloginfile needs a file" 2; kv_sshloginfile=$2; shift 2 ;;
      --jobs) [ $# -ge 2 ] || kv_farm_fail "--jobs needs a count" 2; kv_jobs=$2; shift 2 ;;
      --wait) kv_wait=1; shift ;;
      --chunk|--chunk=*|--join|--join=*|--at|--at=*)
        kv_farm_fail "$1 is this script's to give: pass the render's own options" 2 ;;
      --data) [ $# -ge 2 ] || kv_farm_fail "--data needs a folder" 2
        kv_data=$2; kv_options+=("$1" "$2"); shift 2 ;;
      --data=*) kv_data=${1#*=}; kv_options+=("$1"); shift ;;
      --lossless) lossless=1; kv_options+=("$1"); shift ;;
      *) kv_options+=("$1"); shift ;;
    esac
  done
  case "$kv_chunks" in
    ''|*[!0-9]*|0) kv_farm_fail "--chunks N: a whole number of chunks, 1 or more (got '${kv_chunks}')" 2 ;;
  esac
  case "$kv_out" in
    *.mp4|*.MP4|*.mkv|*.MKV) ;;
    '') kv_farm_fail "--render OUT: the video to make (.mp4 or .mkv)" 2 ;;
    *) kv_farm_fail "--render $kv_out: chunks join into an .mp4 or .mkv video" 2 ;;
  esac
  # H.264 pieces in MP4 keep exact frame times whatever the video they join into; a
  # lossless master's pieces are Matroska, as the master is.
  kv_piece_suffix=.mp4
  [ "$lossless" = 1 ] && kv_piece_suffix=.mkv
  kv_dir=$kv_out.chunks
}

# The program: $KV_BIN, else the build beside these scripts, else kordalvimmer on PATH.
kv_farm_program() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  if [ -n "${KV_BIN:-}" ]; then kv_bin=$KV_BIN
  elif [ -x "$here/build/kordalvimmer" ]; then kv_bin=$here/build/kordalvimmer
  else kv_bin=$(command -v kordalvimmer) || kv_farm_fail "kordalvimmer not found: set KV_BIN"
  fi
  case "$kv_bin" in /*) ;; *) kv_bin=$PWD/$kv_bin ;; esac
}

kv_piece() { echo "$kv_dir/chunk-$1-of-$kv_chunks$kv_piece_suffix"; }

# The chunks to run, as "1 3 4": those whose piece has no record yet; all of them when the
# render's options changed since the last submission (the renderer itself keeps the pieces
# that are still whole and of the same settings).
kv_farm_missing() {
  local k to_run=()
  for ((k = 1; k <= kv_chunks; k++)); do
    [ "$kv_changed" = 0 ] && [ -f "$(kv_piece "$k").chunk" ] || to_run+=("$k")
  done
  echo "${to_run[*]}"
}

kv_farm_done_count() {
  local k done=0
  for ((k = 1; k <= kv_chunks; k++)); do
    [ -f "$(kv_piece "$k").chunk" ] && done=$((done + 1))
  done
  echo "$done"
}

# Writes chunk.sh and join.sh into the pieces' folder. Each is written under a temporary
# name and renamed, as a job may be reading the last one.
kv_farm_write_scripts() {
  mkdir -p "$kv_dir" || kv_farm_fail "cannot make the folder $kv_dir"
  local q_bin q_dir q_pwd q_opts q_data q_out q_name
  q_bin=$(printf '%q' "$kv_bin"); q_dir=$(printf '%q' "$kv_dir"); q_pwd=$(printf '%q' "$PWD")
  q_out=$(printf '%q' "$kv_out"); q_name=$(printf '%q' "$kv_farm_name")
  q_opts=$(printf ' %q' "${kv_options[@]}")
  q_data=""
  [ -n "$kv_data" ] && q_data=" --data $(printf '%q' "$kv_data")"
  cat >"$kv_dir/chunk.sh.part" <<CHUNK
#!/usr/bin/env bash
# Renders one chunk of $kv_out: chunk.sh K, or K from the job engine's index.
cd $q_pwd || exit 1
k=\${1:-\${SLURM_ARRAY_TASK_ID:-}}
[ -n "\$k" ] || { [ -n "\${JOB_COMPLETION_INDEX:-}" ] && k=\$((JOB_COMPLETION_INDEX + 1)); }
case "\$k" in ''|*[!0-9]*) echo "chunk.sh: which chunk? (an argument, SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX)" >&2; exit 2 ;; esac
n=$kv_chunks
piece=$q_dir/chunk-\$k-of-\$n$kv_piece_suffix
log=$q_dir/chunk-\$k-of-\$n.log
run=()
# The renderer draws through X: a private Xvfb where there is no display.
[ -n "\${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset")
"\${run[@]}" $q_bin --quiet --render "\$piece" --chunk "\$k/\$n"$q_opts >"\$log" 2>&1
status=\$?
done=0
for ((i = 1; i <= n; i++)); do [ -f $q_dir/chunk-\$i-of-\$n$kv_piece_suffix.chunk ] && done=\$((done + 1)); done
if [ \$status != 0 ]; then
  echo "\$status" >$q_dir/chunk-\$k-of-\$n.failed
  echo $q_name": chunk \$k/\$n failed (status \$status): see \$log" >&2
  exit \$status
fi
rm -f $q_dir/chunk-\$k-of-\$n.failed
what=rendered
grep -q "is already complete" "\$log" && what="kept (already complete)"
echo $q_name": chunk \$k/\$n \$what; \$done/\$n chunks done"
CHUNK
  local pieces="" k
  for ((k = 1; k <= kv_chunks; k++)); do pieces+=" $(printf '%q' "$(kv_piece "$k")")"; done
  cat >"$kv_dir/join.sh.part" <<JOIN
#!/usr/bin/env bash
# Joins the pieces of $kv_out into it.
cd $q_pwd || exit 1
$q_bin --quiet --join $q_out$pieces$q_data
JOIN
  chmod +x "$kv_dir/chunk.sh.part" "$kv_dir/join.sh.part"
  # The render's options as last submitted: when they change, every chunk runs again.
  kv_changed=0
  printf '%s\n' "$kv_chunks" "$kv_piece_suffix" "${kv_options[@]}" >"$kv_dir/render.options.part"
  cmp -s "$kv_dir/render.options.part" "$kv_dir/render.options" || kv_changed=1
  mv -f "$kv_dir/render.options.part" "$kv_dir/render.options"
  mv -f "$kv_dir/chunk.sh.part" "$kv_dir/chunk.sh"
  mv -f "$kv_dir/join.sh.part" "$kv_dir/join.sh"
}

# Names every chunk without a finished piece; true when there is none.
kv_farm_report_missing() {
  local k ok=0 log failed
  for ((k = 1; k <= kv_chunks; k++)); do
    [ -f "$(kv_piece "$k").chunk" ] && continue
    ok=1
    log=$kv_dir/chunk-$k-of-$kv_chunks.log
    failed=$kv_dir/chunk-$k-of-$kv_chunks.failed
    if [ -s "$failed" ]; then
      local status how
      status=$(cat "$failed")
      how="status $status"
      [ "$status" -gt 128 ] 2>/dev/null && how="killed by SIG$(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
      echo "$kv_farm_name: chunk $k/$kv_chunks did not finish: it failed ($how); its log is $log" >&2
    elif [ -s "$log" ]; then
      echo "$kv_farm_name: chunk $k/$kv_chunks did not finish: $(tail -n 1 "$log")" >&2
    else
      echo "$kv_farm_name: chunk $k/$kv_chunks did not finish (it never ran, or was ended with its job)" >&2
    fi
  done
  return $ok
}

# kv_farm_prepare ENGINE WHY_MISSING ARGS...: the command line read, the engine's command
# found, the scripts written; $missing is then the chunks to run, and those done are told.
kv_farm_prepare() {
  local engine=$1 why=$2
  shift 2
  kv_farm_parse "$@"
  command -v "$engine" >/dev/null || kv_farm_fail "$why"
  kv_farm_program
  kv_farm_write_scripts
  missing=$(kv_farm_missing)
  local kept=$((kv_chunks - $(wc -w <<<"$missing")))
  [ "$kept" -gt 0 ] && kv_farm_say "$kept of $kv_chunks chunks are already done"
  return 0
}
