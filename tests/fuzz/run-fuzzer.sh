#!/usr/bin/env bash
# Builds the libFuzzer target with clang (every target instrumented) and fuzzes the filter.
#   tests/fuzz/run-fuzzer.sh [SECONDS [JOBS [extra libFuzzer flags...]]]
# The growing corpus, the artifacts (crash-*, timeout-*, oom-*, leak-*) and one log per job
# land in build-fuzz/fuzz-run/. Copy any artifact into tests/fuzz/regression/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-660}
jobs=${2:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}
shift $(( $# < 2 ? $# : 2 ))
build=${TAVRIN_FUZZ_BUILD:-$root/build-fuzz}

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIN_BUILD_INSTALLER=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target tavrin_filter_fuzzer

run="$build/fuzz-run"
mkdir -p "$run/corpus" "$run/artifacts"
cd "$run"
rm -f fuzz-*.log
echo "fuzzing for $seconds s with $jobs jobs in $run"
"$build/tests/fuzz/tavrin_filter_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 -artifact_prefix="$run/artifacts/" "$@" \
  "$run/corpus" "$here/corpus" "$here/regression" || true

# Totals over the jobs, from their final statistics.
awk '/stat::number_of_executed_units/ {runs += $2}
     /stat::peak_rss_mb/ {if ($2 > rss) rss = $2}
     END {printf "executions: %d, largest peak RSS of a job: %d MB\n", runs, rss}' fuzz-*.log
grep -h 'cov:' fuzz-*.log | awk '{for (i = 1; i < NF; ++i) if ($i == "cov:") print $(i+1)}' \
  | sort -n | tail -1 | sed 's/^/best coverage (edges) of a job: /'
echo "corpus: $(ls corpus | wc -l) files; artifacts: $(ls artifacts | wc -l)"
ls -l artifacts
