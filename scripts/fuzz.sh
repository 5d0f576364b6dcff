#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, starting from the
# committed seeds (and the real-package templates for the string list). A failing
# input is kept under build/fuzz/crashes/ and ends the run with an error.
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/crashes
for target in CmdLineFuzz ColorTagFuzz WrapFuzz ReplaceAllFuzz StrListFuzz; do
  work="build/fuzz/corpus/$target"
  mkdir -p "$work"
  seeds=("fuzz/corpus/$target")
  if [ "$target" = StrListFuzz ]; then
    mkdir -p build/fuzz/seeds-dpk
    for template in tests/e2e/dpk-real/*/template.dpk; do
      cp "$template" "build/fuzz/seeds-dpk/$(basename "$(dirname "$template")").dpk"
    done
    seeds+=(build/fuzz/seeds-dpk)
  fi
  echo "== $target for ${seconds} s"
  log="build/fuzz/$target.log"
  status=0
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/crashes/$target-" "$work" "${seeds[@]}" \
    >"$log" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units|DONE|invariant|ERROR|SUMMARY' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "$target failed (exit $status); inputs kept in build/fuzz/crashes/" >&2
    exit 1
  fi
done
