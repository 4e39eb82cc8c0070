#!/usr/bin/env bash
# Generates the Linux locales the Wine processes run under (ru_RU.UTF-8, ja_JP.UTF-8) into build/locale; no root needed.
# Usage: scripts/locales.sh [LOCALE ...]   (default: every locale of the project's code pages)
# A locale the system already has is skipped. Wine takes a process's ANSI code page from its LANG even without the
# locale, but needs the locale itself to convert its command line and environment from UTF-8; scripts/winerun
# points LOCPATH here for the locales generated.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
dir="${QK_BUILD_DIR:-$root/build}/locale"
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(ru_RU.UTF-8 ja_JP.UTF-8)

# "ru_RU.UTF-8" as locale -a lists it: "ru_RU.utf8".
system_has() { locale -a 2>/dev/null | grep -qix "${1%%.*}.utf8"; }

mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9
for name in "${wanted[@]}"; do
  case "$name" in
    C.UTF-8 | C | POSIX) continue ;;
    *.UTF-8) ;;
    *) echo "locales: only UTF-8 locales are made here, not $name" >&2; exit 2 ;;
  esac
  if system_has "$name" || [ -f "$dir/$name/LC_CTYPE" ]; then continue; fi
  source="${name%%.*}"
  if [ ! -f "/usr/share/i18n/locales/$source" ]; then
    echo "locales: /usr/share/i18n/locales/$source is missing (Debian package locales)" >&2
    exit 1
  fi
  echo "locales: generating $name into $dir" >&2
  # localedef warns about things glibc's own build ignores as well; its exit status 1 means warnings only.
  rc=0
  localedef -i "$source" -f UTF-8 "$dir/$name" 2>"$dir/$name.log" || rc=$?
  if [ "$rc" -gt 1 ] || [ ! -f "$dir/$name/LC_CTYPE" ]; then
    cat "$dir/$name.log" >&2
    echo "locales: localedef failed for $name" >&2
    exit 1
  fi
  rm -f "$dir/$name.log"
done
