#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, starting from the
# committed seeds (and the real-package templates for the string list). A failing
# input is kept under build/fuzz/crashes/ and ends the run with an error. The targets
# run side by side.
# Usage: scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

mkdir -p build/fuzz/crashes build/fuzz/seeds-dpk
for template in tests/e2e/dpk-real/*/template.dpk; do
  cp "$template" "build/fuzz/seeds-dpk/$(basename "$(dirname "$template")").dpk"
done

# One target's run; its log is build/fuzz/TARGET.log.
fuzz() {
  local target="$1" work="build/fuzz/corpus/$1"
  local seeds=("fuzz/corpus/$target")
  [ "$target" = StrListFuzz ] && seeds+=(build/fuzz/seeds-dpk)
  local dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  mkdir -p "$work"
  "build/fuzz/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/crashes/$target-" "$work" "${seeds[@]}" \
    >"build/fuzz/$target.log" 2>&1
}

# The targets run side by side, one more at a time than there are processors, so that
# six of them take two rounds rather than three on a small machine.
targets=(CmdLineFuzz ColorTagFuzz WrapFuzz ReplaceAllFuzz TextPipelineFuzz StrListFuzz)
at_once=$(($(nproc) + 1))
echo "== ${#targets[@]} fuzz targets for ${seconds} s each, ${at_once} at a time"
declare -A pids
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  fuzz "$target" &
  pids[$target]=$!
done
failed=0
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  log="build/fuzz/$target.log"
  echo "-- $target"
  grep -E '^stat::number_of_executed_units|DONE|invariant|ERROR|SUMMARY' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "$target failed (exit $status); inputs kept in build/fuzz/crashes/" >&2
    failed=1
  fi
done
exit "$failed"
