#!/usr/bin/env bash
# Builds vorlex and generates a DPK file from the example template.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
# Its own build of vorlex alone, so that it needs nothing the tests need.
cmake --preset release >/dev/null
cmake --build --preset release --target vorlex >/dev/null

out=build/example/290/MyWidgets.dpk
build/release/vorlex -t examples/template.dpk -o "$out" \
  -d "Widgets runtime package" -p "My" -s "290" -v "29.0"
echo
cat "$out"
