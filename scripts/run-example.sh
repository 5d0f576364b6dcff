#!/usr/bin/env bash
# Builds vorlex and generates a DPK file from the example template.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default --target vorlex >/dev/null

out=build/example/WidgetsD290.dpk
build/default/vorlex -t examples/template.dpk -o "$out" \
  -d "Widgets runtime package" -p "My" -s "D290" -v "29.0"
echo
cat "$out"
