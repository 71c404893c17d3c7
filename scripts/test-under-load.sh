#!/usr/bin/env bash
# Runs the whole test command (scripts/test.sh) with the machine loaded: twice as many busy
# processes as it has cores (LOAD=N for another number), started before the test command and
# ended when it ends, whatever its outcome. Exits with the test command's status.
set -uo pipefail
cd "$(dirname "$0")/.."

load=${LOAD:-$(( 2 * $(nproc) ))}
busy=()
stop_load() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null
  done
  wait "${busy[@]}" 2>/dev/null
}
trap stop_load EXIT

for _ in $(seq "$load"); do
  nice -n 0 bash -c 'while :; do :; done' &
  busy+=("$!")
done
echo "test-under-load: $load busy processes on $(nproc) cores" >&2

start=$(date +%s)
./scripts/test.sh "$@"
status=$?
echo "test-under-load: exit status $status after $(( $(date +%s) - start )) s with $load busy processes" >&2
exit "$status"
