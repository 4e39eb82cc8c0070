#!/usr/bin/env bash
# Creates the project's private Wine prefix (build/wineprefix) with the null display driver; safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
export WINEPREFIX="${QK_WINEPREFIX:-${QK_BUILD_DIR:-$root/build}/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
lock="$WINEPREFIX.lock"
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$lock"
flock 9
if [ -f "$WINEPREFIX/.qk-ready" ]; then exit 0; fi
echo "wineprefix: creating $WINEPREFIX" >&2
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.qk-ready"
