# slurm_cluster.sh - a single-node Slurm cluster on this machine for the farm tests: munged,
# slurmctld and slurmd on localhost, everything (key, sockets, state, logs, slurm.conf) in
# a private folder, on ports of its own. Sourced.
#
#   kv_slurm_start DIR   starts it (SLURM_CONF is then exported for sbatch and squeue);
#                        false with the reason in $kv_slurm_why when it cannot start here
#   kv_slurm_stop        cancels its jobs and stops the daemons it started

kv_slurm_pids=()

kv_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

kv_slurm_wait_for() {  # SECONDS COMMAND...: true once COMMAND succeeds
  local tries=$(($1 * 5)); shift
  while [ "$tries" -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}

kv_slurm_start() {
  local dir=$1 program
  kv_slurm_why=""
  for program in munged slurmctld slurmd sbatch squeue scancel python3; do
    if ! command -v "$program" >/dev/null; then
      kv_slurm_why="$program is not installed (scripts/deps.sh --tests installs it)"
      return 1
    fi
  done
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log" || { kv_slurm_why="cannot make $dir"; return 1; }
  chmod 700 "$dir/munge"
  # munged wants its key readable by its user alone.
  head -c 1024 /dev/urandom >"$dir/munge/munge.key" && chmod 400 "$dir/munge/munge.key"
  local user host ctld_port d_port
  user=$(id -un)
  host=$(hostname -s)
  ctld_port=$(kv_free_port); d_port=$(kv_free_port)
  while [ "$d_port" = "$ctld_port" ]; do d_port=$(kv_free_port); done
  : >"$dir/plugstack.conf"
  cat >"$dir/slurm.conf" <<CONF
ClusterName=kvfarm
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
KillWait=5
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=farm Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$dir/slurm.conf
  munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
    --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
    --seed-file="$dir/munge/munge.seed" >"$dir/log/munged.out" 2>&1
  if ! kv_slurm_wait_for 10 test -s "$dir/munge/munged.pid"; then
    kv_slurm_why="munged did not start: $(tail -n 1 "$dir/log/munged.out" "$dir/log/munged.log" 2>/dev/null | tr '\n' ' ')"
    return 1
  fi
  kv_slurm_pids+=("$(cat "$dir/munge/munged.pid")")
  slurmctld -D -i -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
  kv_slurm_pids+=("$!")
  slurmd -D -f "$SLURM_CONF" -N "$host" >"$dir/log/slurmd.out" 2>&1 &
  kv_slurm_pids+=("$!")
  # The node is ready once the controller has heard from it.
  if ! kv_slurm_wait_for 60 sh -c 'sinfo -h -N -o %t | grep -Eq "^(idle|mix|alloc)"'; then
    kv_slurm_why="the cluster did not come up: $(tail -n 2 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" "$dir/log/slurmctld.out" "$dir/log/slurmd.out" 2>/dev/null | tr '\n' ' ')"
    return 1
  fi
  return 0
}

kv_slurm_stop() {
  local pid
  [ -n "${SLURM_CONF:-}" ] && scancel --quiet --user="$(id -un)" >/dev/null 2>&1
  for pid in "${kv_slurm_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${kv_slurm_pids[@]}"; do
    kv_slurm_wait_for 10 sh -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
  done
  kv_slurm_pids=()
}
