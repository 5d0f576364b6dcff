#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the build tree's own, quietly and
# without a display. The prefix is made on first use; concurrent first uses wait
# for one another.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEARCH=win64
export WINEDEBUG="${VORLEX_WINEDEBUG:--all}"  # a test may ask for Wine's own messages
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
# Without address-space randomisation: with it, Wine now and then fails to start a
# process at all ("failed to map the shared user data"), and a test fails that never ran.
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  exec setarch "$(uname -m)" -R wine "$@"
fi
exec wine "$@"
