#!/usr/bin/env bash
# Builds Vorlex and runs the whole test suite: the release build, its end-to-end
# suite once more under valgrind, the AddressSanitizer and UndefinedBehaviorSanitizer
# build, the ThreadSanitizer build, the Windows build (mingw-w64) with all its tests
# under Wine, and a bounded run of every fuzz target (VORLEX_FUZZ_SECONDS each,
# default 20).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --workflow --preset default
cmake --workflow --preset valgrind
cmake --workflow --preset asan
cmake --workflow --preset tsan
cmake --workflow --preset windows
scripts/fuzz.sh "${VORLEX_FUZZ_SECONDS:-20}"
