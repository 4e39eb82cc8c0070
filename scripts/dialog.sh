#!/usr/bin/env bash
# Opens the properties dialog of one OLE container object for a person (qkdialog.exe under Wine's X11 driver).
# Usage: scripts/dialog.sh [qkdialog options], e.g. scripts/dialog.sh --file build/win32/bin/sample.qkpic
# With a DISPLAY the dialog shows there; without one it runs under xvfb-run (a virtual display), where nobody
# can answer it: it is then closed after 10 s unless --auto-ok or --auto-close says otherwise, and a
# screenshot goes to build/editoledlg.png unless --screenshot names a file. Paths may be Linux paths.
# Environment: QK_BUILD_DIR (default build/), QK_DIALOG_LANG (the Wine process's locale, default
# ru_RU.UTF-8: the Russian ANSI code page 1251), QK_DIALOG_XVFB=1 (a virtual display even with DISPLAY set),
# QK_DIALOG_SCREEN (the virtual screen, default 1024x768x24).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="${QK_BUILD_DIR:-$root/build}"
exe="$build/win32/bin/qkdialog.exe"

usage() {
  cat <<'EOF'
usage: scripts/dialog.sh [options of the script and of qkdialog.exe]
Opens the properties dialog of one OLE container object for a person: qkdialog.exe under Wine's X11 driver,
in the prefix build/wineprefix-x11 (made on first use by scripts/wineprefix-x11.sh).

Options the script reads (the rest go to qkdialog.exe as they are):
  --module, --langres, --server, --file, --load, --save, --png, --screenshot PATH
                        Linux paths are turned into Wine paths (drive Z:) before qkdialog.exe sees them
  --auto-ok, --auto-close SECONDS
                        with a virtual display, the script adds --auto-close 10 unless one of them is given
  --screenshot PATH     with a virtual display, build/editoledlg.png unless given
  --help                this text, then the options of qkdialog.exe

Environment:
  DISPLAY               the X display to show the dialog on; without one the script runs under xvfb-run
  QK_BUILD_DIR          the build folder (default build/)
  QK_DIALOG_LANG        the Wine process's locale (default ru_RU.UTF-8: the Russian ANSI code page 1251)
  QK_DIALOG_XVFB=1      a virtual display even with DISPLAY set
  QK_DIALOG_SCREEN      the virtual screen (default 1024x768x24)
  QK_X11_WINEPREFIX     another Wine prefix instead of build/wineprefix-x11
  WINEDEBUG, WINEDLLOVERRIDES   passed to Wine (defaults -all and mscoree,mshtml=)

Exit codes (those of qkdialog.exe): 0 OK, 1 a step failed, 2 a wrong command line, 3 cancelled or closed.
EOF
}
for a in "$@"; do
  if [ "$a" = --help ] || [ "$a" = -h ]; then
    usage
    echo
    if [ -f "$exe" ]; then
      echo "Options of qkdialog.exe:"
      QK_BUILD_DIR="$build" "$here/winerun" "$exe" --help
    else
      echo "(build first to list the options of qkdialog.exe: $exe is missing)"
    fi
    exit 0
  fi
done

if [ ! -f "$exe" ]; then
  echo "dialog.sh: $exe is missing; build first (scripts/build.sh)" >&2
  exit 1
fi

# A Linux path as Wine sees it (drive Z:); Windows paths (with a drive letter) are kept.
winpath() {
  case "$1" in
    [A-Za-z]:*) printf '%s' "$1" ;;
    *) local p; p=$(realpath -m -- "$1"); printf 'Z:%s' "${p//\//\\}" ;;
  esac
}

args=()
auto=no shot=no
while [ $# -gt 0 ]; do
  case "$1" in
    --module|--langres|--server|--file|--load|--save|--png|--screenshot)
      [ "$1" = --screenshot ] && shot=yes
      if [ $# -lt 2 ]; then echo "dialog.sh: $1 needs a value" >&2; exit 2; fi
      args+=("$1" "$(winpath "$2")"); shift 2 ;;
    --auto-ok|--auto-close)
      auto=yes; args+=("$1"); shift ;;
    *) args+=("$1"); shift ;;
  esac
done

virtual=no
if [ -z "${DISPLAY:-}" ] || [ "${QK_DIALOG_XVFB:-0}" = 1 ]; then virtual=yes; fi
if [ $virtual = yes ]; then
  if [ $auto = no ]; then
    echo "dialog.sh: no display: the dialog is closed after 10 s (give --auto-ok or --auto-close to choose)" >&2
    args+=(--auto-close 10)
  fi
  if [ $shot = no ]; then
    args+=(--screenshot "$(winpath "$build/editoledlg.png")")
  fi
fi

export QK_BUILD_DIR="$build"
"$here/wineprefix-x11.sh"
export WINEPREFIX="${QK_X11_WINEPREFIX:-$build/wineprefix-x11}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export QK_DIALOG_LOCALE="${QK_DIALOG_LANG:-ru_RU.UTF-8}"
# Wine converts its command line from UTF-8 only when the Linux locale exists (else a Cyrillic path arrives
# garbled); it is made in the build tree when the system has none.
case "$QK_DIALOG_LOCALE" in
  C.UTF-8 | C) ;;
  *)
    "$here/locales.sh" "$QK_DIALOG_LOCALE"
    if [ -d "$build/locale/$QK_DIALOG_LOCALE" ]; then export LOCPATH="$build/locale"; fi ;;
esac

# The job, then a wait until this prefix's Wine server has ended, so that nothing of Wine outlives the
# display it used.
job='rc=0; env LANG="$QK_DIALOG_LOCALE" LC_ALL="$QK_DIALOG_LOCALE" wine "$0" "$@" || rc=$?; wineserver -w || true; exit $rc'
if [ $virtual = yes ]; then
  exec xvfb-run -a -s "-screen 0 ${QK_DIALOG_SCREEN:-1024x768x24}" bash -c "$job" "$exe" "${args[@]}"
else
  exec bash -c "$job" "$exe" "${args[@]}"
fi
