#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ in build-fuzz (clang, ASan + UBSan),
# replays each harness's regression inputs, then fuzzes it for a bounded time
# (QM_FUZZ_SECONDS, 20 by default) starting from its seed corpus. Prints the
# executions per second and the corpus entries of every harness, also kept in
# build-fuzz/fuzz-summary.txt. The harnesses run side by side, one per core
# (QM_FUZZ_JOBS). Exit status non-zero when the build fails or any
# harness crashes, leaks, hangs or runs out of memory; the input that did it
# is left in build-fuzz/fuzz-artifacts/<name>/.
# Usage: scripts/fuzz.sh [extra cmake arguments...]
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build-fuzz"
SECONDS_EACH="${QM_FUZZ_SECONDS:-20}"

if ! cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON \
       -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@" >/dev/null ||
   ! cmake --build "$BUILD"; then
  echo "FAILED: fuzz build"
  exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# Harnesses that write files work in memory: a sync to disk per input would
# leave little time for fuzzing.
[ -d /dev/shm ] && export QM_FUZZ_SCRATCH=/dev/shm
FLAGS=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1)

summary="$BUILD/fuzz-summary.txt"
results="$BUILD/fuzz-results"
rm -rf "$results" && mkdir -p "$results"

# One harness: its regression inputs, then its bounded run. Writes its summary
# row to $results/<name>.row and, when it fails, the reason to <name>.failed.
fuzz_one() {  # name exe
  local name="$1" exe="$2"
  local log="$BUILD/fuzz-logs/$name.log"
  local work="$BUILD/fuzz-corpus/$name"
  local artifacts="$BUILD/fuzz-artifacts/$name/"
  mkdir -p "$(dirname "$log")" "$artifacts"
  rm -rf "$work" && mkdir -p "$work"

  local regressions=("$ROOT/fuzz/regressions/$name"/*)
  if [ -e "${regressions[0]}" ] &&
     ! "$exe" "${FLAGS[@]}" "${regressions[@]}" >"$log.regressions" 2>&1; then
    echo "$name (regression input, see $log.regressions)" > "$results/$name.failed"
    return
  fi

  if ! "$exe" "${FLAGS[@]}" -max_total_time="$SECONDS_EACH" -artifact_prefix="$artifacts" \
         "$work" "$ROOT/fuzz/corpus/$name" >"$log" 2>&1; then
    echo "$name (see $log)" > "$results/$name.failed"
  fi
  local rate runs entries
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  entries="$(grep -o 'corp: [0-9]*' "$log" | tail -1 | tr -dc 0-9)"
  printf '%-18s %10s %10s %8s\n' "$name" "${rate:-?}" "${runs:-?}" "${entries:-?}" > "$results/$name.row"
}

# Each harness is one process on one core: as many run at once as there are
# cores, and each still gets its whole time.
slots="${QM_FUZZ_JOBS:-$(nproc)}"
for source in "$ROOT"/fuzz/*_fuzzer.cpp; do
  name="$(basename "$source" _fuzzer.cpp)"
  exe="$BUILD/fuzz/${name}_fuzzer"
  [ -x "$exe" ] || continue
  while (( $(jobs -rp | wc -l) >= slots )); do wait -n || true; done
  fuzz_one "$name" "$exe" &
done
wait

printf '%-18s %10s %10s %8s\n' harness exec/s runs corpus > "$summary"
cat "$results"/*.row >> "$summary" 2>/dev/null
failed=()
for f in "$results"/*.failed; do
  [ -e "$f" ] && failed+=("$(cat "$f")")
done

cat "$summary"
if ((${#failed[@]})); then
  printf 'FAILED: fuzzing %s\n' "${failed[@]}"
  exit 1
fi
echo "Every harness ran ${SECONDS_EACH} s without a fault."
