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
# Arguments and file names travel between Linux and Windows as UTF-8. The system locale
# (and with it the ANSI code page) is Wine's from the Linux one: a test may ask for
# another by VORLEX_WINE_LOCALE (pl_PL.UTF-8 gives Windows-1250), which must be generated.
locale="${VORLEX_WINE_LOCALE:-C.UTF-8}"
export LANG="$locale" LC_ALL="$locale"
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
wine=(wine)
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  wine=(setarch "$(uname -m)" -R wine)
fi
# The Wine server and the system's own programs that the first Windows program starts
# (services, explorer) live on after that program, holding its standard streams: a
# caller that reads the program's output to its end would wait for all of them to end,
# seconds later or as long as other programs keep them busy. So, when no server runs,
# one is started here with no streams of the caller's, and a first program without
# them; the server stays ten seconds after its last program, so that programs run one
# after another find it running. Concurrent callers wait for that start.
(
  flock 9
  # Not the lock either: they would hold it for their lives.
  if wineserver -p10 </dev/null >/dev/null 2>&1 9>&-; then
    "${wine[@]}" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX.lock"
exec "${wine[@]}" "$@"
