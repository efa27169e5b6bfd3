#!/usr/bin/env bash
# Builds the benchmarks in an optimised build without sanitizers (build-bench) and runs them,
# then prints each measured figure next to its goal. Benchmarks only measure: a missed goal is
# shown as "NO" in the table, and the script still exits 0 (it exits non-zero only when a
# benchmark could not run).
#
#   scripts/bench.sh [manifest] [update] [check] [memory] [window]     (default: all five)
#
# Environment:
#   BENCH_BUILD_DIR   build folder (default: build-bench)
#   BENCH_UPDATE_MB   size of the game for the update and check benchmarks (default: 300)
#   BENCH_ONE_FILE_MB size of the one-file game of the update benchmark (default: 200)
#   BENCH_SMALL_MB    size of the small-files game of the update benchmark (default: 50)
#   BENCH_MEDIUM_MB   size of the game of 4 MB files of the update benchmark (default: 160)
#   BENCH_MEMORY_MB   size of the game for the memory benchmark (default: 1024)
#   BENCH_REPS        repetitions of the update and check benchmarks (default: 3)
#   VANTMOOR_BENCH_CACHE  where generated and published games are kept between runs
#                     (default: BUILD/bench-data; about 2.6 GB with the default sizes)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

build=${BENCH_BUILD_DIR:-build-bench}
update_mb=${BENCH_UPDATE_MB:-300}
one_file_mb=${BENCH_ONE_FILE_MB:-200}
small_mb=${BENCH_SMALL_MB:-50}
medium_mb=${BENCH_MEDIUM_MB:-160}
memory_mb=${BENCH_MEMORY_MB:-1024}
reps=${BENCH_REPS:-3}
export VANTMOOR_BENCH_CACHE=${VANTMOOR_BENCH_CACHE:-$top/$build/bench-data}

which=("$@")
[ ${#which[@]} -eq 0 ] && which=(manifest update check memory window)
for w in "${which[@]}"; do
  case $w in manifest | update | check | memory | window) ;; *) echo "bench.sh: unknown benchmark '$w'" >&2; exit 2 ;; esac
done

echo "== Building the benchmarks in $build (Release, no sanitizers)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTMOOR_SANITIZE=OFF >/dev/null
targets=()
for w in "${which[@]}"; do targets+=("${w}_bench"); done
cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null
bin=$top/$build/bin

stamp=$(date -u +%Y%m%dT%H%M%SZ)
results=$top/$build/bench-results/$stamp
mkdir -p "$results"
echo "== Results in $results"
echo "   $(nproc) processors; $(uptime | sed 's/.*load average/load average/')"
# Processor pressure (the share of time some task waited for a processor) tells whether other
# work competes for the processors; the load average also counts what just finished.
if [ -r /proc/pressure/cpu ]; then
  busy=$(sed -n 's/^some avg10=\([0-9.]*\).*/\1/p' /proc/pressure/cpu)
  if awk -v p="$busy" 'BEGIN { exit !(p > 10) }'; then
    echo "   note: other work competes for the processors (pressure ${busy}%); every figure suffers, the parallel check most"
  fi
fi

failed=0
# run PROGRAM [ARGS...]; OUT names the result files when one program runs twice.
run() {
  local name=$1
  local out=${OUT:-$name}
  shift
  echo
  echo "== $name: $*"
  local started=$SECONDS
  if ! "$bin/$name" "$@" --benchmark_out="$results/$out.json" --benchmark_out_format=json \
      2> >(tee "$results/$out.err" >&2) | tee "$results/$out.txt"; then
    echo "bench.sh: $name failed" >&2
    failed=1
  fi
  echo "   ($((SECONDS - started)) s)"
}

interleave=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true)
for w in "${which[@]}"; do
  case $w in
  manifest)
    run manifest_bench
    # The whole quick check of a huge manifest (1,000,000 entries, 135 MB) as well.
    OUT=manifest_bench_huge run manifest_bench --entries=1000000 --benchmark_filter=quick_check
    # The same entries in the order the publisher writes them, which spares the reader its sort.
    OUT=manifest_bench_huge_sorted run manifest_bench --entries=1000000 --order=publisher --benchmark_filter=quick_check
    ;;
  update) run update_bench --mb="$update_mb" --one-file-mb="$one_file_mb" --small-mb="$small_mb" --medium-mb="$medium_mb" "${interleave[@]}" ;;
  check) run check_bench --mb="$update_mb" "${interleave[@]}" ;;
  memory) run memory_bench --mb="$memory_mb" ;;
  window) run window_bench ;;
  esac
done

echo
echo "== Summary ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors)"
summary=$results/summary.txt
{
  printf '%s|%s|%s|%s\n' "Measurement" "Measured" "Goal" "Met"
  cat "$results"/*.txt | grep '^RESULT|' | cut -d'|' -f2-
} | column -t -s'|' | tee "$summary"
if grep -q '^RESULT|.*|NO$' "$results"/*.txt; then
  echo "(goals marked NO are not met: see docs/benchmarks.md for where the time goes)"
fi
exit $failed
