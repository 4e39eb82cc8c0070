#!/usr/bin/env bash
# Creates the Wine prefix for programs shown to a person (build/wineprefix-x11, X11 display driver); safe to run again.
# The tests' prefix (build/wineprefix, null driver) is left alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
export WINEPREFIX="${QK_X11_WINEPREFIX:-${QK_BUILD_DIR:-$root/build}/wineprefix-x11}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# No window may come up while the prefix is made (there may be no display yet).
unset DISPLAY
lock="$WINEPREFIX.lock"
# Bumped whenever the settings below change, so that an existing prefix gets them too.
settings=2
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$lock"
flock 9
if [ "$(cat "$WINEPREFIX/.qk-ready" 2>/dev/null)" = "$settings" ]; then exit 0; fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wineprefix-x11: creating $WINEPREFIX" >&2
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null 2>&1
# Wine draws the windows' captions and frames itself: under a virtual display there is no window manager.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
wineserver -w
# The caption buttons' glyphs come from Marlett, which this Wine finds only in the prefix's font folder
# (without it the close box shows a letter "r").
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
echo "$settings" >"$WINEPREFIX/.qk-ready"
