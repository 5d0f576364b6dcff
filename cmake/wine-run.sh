#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build tree's own, quietly and
# without a display. The prefix is made on first use; concurrent first uses wait
# for one another.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogs
unset DISPLAY WAYLAND_DISPLAY
# Arguments and file names travel between Linux and Windows as UTF-8.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
if [ ! -f "$WINEPREFIX/.vorlex-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.vorlex-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
      touch "$WINEPREFIX/.vorlex-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
