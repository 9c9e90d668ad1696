#!/usr/bin/env bash
# Installs, checks that every command the scripts call is there
# (scripts/check-tools.sh), builds and runs every test: the normal build, then the unit tests
# again under ThreadSanitizer and under AddressSanitizer with UBSan. Every
# build runs even when an earlier one failed, so one run shows every failure;
# the exit status is non-zero when any build or test failed.
# Between the normal build and its tests, scripts/check-layers.sh checks that
# no include goes up a layer. The test builds treat warnings as errors
# (QM_WERROR=ON); a developer's own build does not.
# Then it fuzzes every parser of outside input for a bounded time
# (scripts/fuzz.sh). Between the normal build and the sanitizer builds,
# scripts/package.sh makes the release artifacts. QM_SKIP_SANITIZERS=1 runs only the normal build (quick
# local loop); QM_SKIP_FUZZ=1 leaves out the fuzzing. At the end it prints
# each stage's wall time. It compiles through ccache when that is installed.
set -uo pipefail
cd "$(dirname "$0")/.."
JOBS="$(nproc)"
ROOT="$PWD"

# Test builds point every service at a closed loopback port.
HOSTS=(-C "$ROOT/cmake/LoopbackHosts.cmake")
STRICT=(-DQM_WERROR=ON)
failed=()
# ccache, when there, compiles each unchanged source once across runs (the
# compiler's output does not change with it; the cache keys on every flag).
# Paths under the checkout are hashed relative to it and the build folder is
# left out, so a fresh clone in another folder, and the packaging build after
# the normal one, reuse what an earlier build compiled.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
fi

# Each stage's wall time, printed at the end.
times=()
stage_start=$SECONDS
stage() {  # name: ends the stage that began at the previous call
  local t=$((SECONDS - stage_start))
  times+=("$(printf '%-28s %3d:%02d' "$1" $((t / 60)) $((t % 60)))")
  stage_start=$SECONDS
}

run_tests() {  # build-dir timeout
  (cd "$1" && \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/support/tsan.supp" \
    ASAN_OPTIONS="detect_leaks=1" \
    LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp" \
    UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
    ctest --output-on-failure -j "$JOBS" --timeout "$2")
}

# First the packages, then the check that every command the scripts call is
# there (cheap; a missing one is named before any build).
bash scripts/setup.sh --packages-only || failed+=("set-up (scripts/setup.sh)")
bash scripts/check-tools.sh || failed+=("tools (scripts/check-tools.sh)")
stage "set-up and tools"
built=0
# The normal build has the release's flags, so the packaging build below
# compiles only what differs (the service hosts).
source scripts/release-flags.sh
cmake -S . -B build -G Ninja "${RELEASE_CMAKE_ARGS[@]}" "${HOSTS[@]}" "${STRICT[@]}" >/dev/null &&
  cmake --build build && built=1
stage "build (normal)"
# Cheap, before any test; needs only python3, which the set-up installs.
bash scripts/check-layers.sh || failed+=("layers (scripts/check-layers.sh)")
stage "layers"
if ((built)); then
  run_tests build 300 || failed+=("tests (normal build)")
else
  failed+=("build (normal)")
fi
stage "tests (normal)"

# The release artifacts (.deb through CPack with lintian, portable bundle):
# catches packaging breaks. The clean-root check (scripts/check-package.sh)
# fetches a base system and runs separately.
bash scripts/package.sh build-release "${STRICT[@]}" || failed+=("packaging")
stage "packaging"

if [ "${QM_SKIP_SANITIZERS:-0}" != "1" ]; then
  for kind in thread address; do
    dir="build-$kind"
    if cmake "${HOSTS[@]}" -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE="$kind" "${STRICT[@]}" >/dev/null &&
       cmake --build "$dir"; then
      stage "build ($kind sanitizer)"
      run_tests "$dir" 900 || failed+=("tests ($kind sanitizer)")
      stage "tests ($kind sanitizer)"
    else
      failed+=("build ($kind sanitizer)")
      stage "build ($kind sanitizer)"
    fi
  done
fi

# Every parser of outside input under libFuzzer for a bounded time.
if [ "${QM_SKIP_SANITIZERS:-0}" != "1" ] && [ "${QM_SKIP_FUZZ:-0}" != "1" ]; then
  bash scripts/fuzz.sh "${HOSTS[@]}" || failed+=("fuzzing")
  stage "fuzzing"
fi

echo "Stage times (min:s):"
printf '  %s\n' "${times[@]}"
printf '  %-28s %3d:%02d\n' total $((SECONDS / 60)) $((SECONDS % 60))

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All test builds passed."
