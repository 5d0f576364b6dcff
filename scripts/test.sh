#!/usr/bin/env bash
# Builds Vorlex and runs the whole test suite. Each leg finds faults the others cannot:
#   default   the release build and every test (unit, end-to-end, packages, docs)
#   valgrind  the end-to-end suite again, every run of vorlex under valgrind
#   asan      every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer
#   windows   the Windows build (mingw-w64) and every test under Wine, the zip's recipes too
#   fuzz      every fuzz target for VORLEX_FUZZ_SECONDS (default 20) each
#   lint      clang-tidy, clang-format and shellcheck with the project's configuration
# Tests run two at a time per processor the machine has, since many of them mostly wait
# (for Wine, for a writer, for a pause); CTEST_PARALLEL_LEVEL changes that. The time each
# leg took is printed as it ends, and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$((2 * $(nproc)))}"
scripts/deps.sh

times=()
leg() {
  local name="$1" start=$SECONDS
  shift
  echo "== $name"
  "$@"
  times+=("$(printf '%-9s %4d s' "$name" $((SECONDS - start)))")
  echo "== $name took $((SECONDS - start)) s"
}
leg default cmake --workflow --preset default
leg valgrind cmake --workflow --preset valgrind
leg asan cmake --workflow --preset asan
leg windows cmake --workflow --preset windows
leg fuzz scripts/fuzz.sh "${VORLEX_FUZZ_SECONDS:-20}"
leg lint scripts/lint.sh
printf '%s\n' "${times[@]}" "total     $(printf '%4d' "$SECONDS") s"
