#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in their own build folder and runs each for a
# bounded time, starting from the seeds the build makes, the stored regressions and the corpus
# earlier runs grew there. Fails at the first target that finds a crash, a leak, a hang or a
# failed check, and names the input that did it. docs/fuzzing.md has the details.
#
#   scripts/fuzz.sh [TARGET...]         every target when none is named
#
# Environment:
#   FUZZ_SECONDS    time per target (default 20)
#   FUZZ_STEP       build: only build the targets; run: only run them (already built); both by default
#   FUZZ_BUILD_DIR  the build folder (default build-fuzz)
#   FUZZ_ARGS       more libFuzzer options, for example "-print_coverage=1"
#   FUZZ_JOBS       how many targets run at once (default: the number of processors)
#   FUZZ_CC, FUZZ_CXX  the compilers (default clang-14, clang++-14)
set -euo pipefail
cd "$(dirname "$0")/.."

cc=${FUZZ_CC:-clang-14}
cxx=${FUZZ_CXX:-clang++-14}
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
step=${FUZZ_STEP:-all}
all=(manifest decoder bundle pack png)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Line tables are all a report needs; full debug information would double the build.
fuzz_flags="-O1 -gline-tables-only -DNDEBUG"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$fuzz_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$fuzz_flags" \
  -DVANTMOOR_FUZZ=ON -DVANTMOOR_TESTS=OFF -DVANTMOOR_BENCH=OFF "${launcher[@]}" >/dev/null
if [ "$step" != run ]; then
  cmake --build "$build" -j"$(nproc)" --target fuzz_all
fi
[ "$step" != build ] || exit 0

# Per target: the longest input, and what else it needs.
options_for() {
  case "$1" in
    manifest) echo "-max_len=16384 -dict=$root/tests/fuzz/manifest.dict" ;; # long enough for "Too long"
    decoder) echo "-max_len=16384" ;;
    bundle) echo "-max_len=4096" ;;
    pack) echo "-max_len=65536" ;;
    png) echo "-max_len=16384" ;;
    *) echo "fuzz: no target '$1' (targets: ${all[*]})" >&2; return 1 ;;
  esac
}

# Absolute paths: the decoder target works in a folder of its own (the decoder writes relative
# to the working folder), and libFuzzer opens the corpus folders after it moved there.
root=$PWD
case "$build" in /*) ;; *) build="$root/$build" ;; esac

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/logs" "$build/artifacts"

# One target: its exit status goes to logs/TARGET.status, its output to logs/TARGET.log.
fuzz_one() {
  local t=$1 options corpus log
  options=$(options_for "$t")
  corpus="$build/corpus/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus"
  local status=0
  # shellcheck disable=SC2086  # the option lists are word lists
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" $options ${FUZZ_ARGS:-} \
    "$corpus" "$build/tests/fuzz/seeds/$t" "$root/tests/fuzz/regressions/$t" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$t.status"
}

# The targets run side by side, one a processor: each still gets its full time of one processor.
parallel=${FUZZ_JOBS:-$(nproc)}
for t in "${targets[@]}"; do
  echo "fuzz: $t for ${seconds}s"
  rm -f "$build/logs/$t.status"
  fuzz_one "$t" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait

failed=0
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  if [ "$(cat "$build/logs/$t.status" 2>/dev/null || echo 1)" != 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $t failed (whole log: $log)."
    echo "fuzz: replay with $build/bin/fuzz_$t ARTIFACT; once mended, keep it: cp ARTIFACT tests/fuzz/regressions/$t/"
    failed=1
    continue
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$log" | sed "s/^/fuzz: $t: /"
done
exit "$failed"
