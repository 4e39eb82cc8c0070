#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing and makes the locales the Wine processes run
# under (scripts/locales.sh, into the build tree, without root); safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

need_i386=0
for p in "${wanted[@]}"; do case "$p" in *:i386) need_i386=1 ;; esac; done
if [ "$need_i386" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: enabling the i386 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  updated=0
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ] || [ "${updated:-1}" != 1 ]; then
  echo "setup: installing ${missing[*]:-(package lists only)}"
  "${sudo_cmd[@]}" apt-get update -q
  if [ "${#missing[@]}" -gt 0 ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
  fi
fi

# ru_RU.UTF-8 (code page 1251) and ja_JP.UTF-8 (932), from the sources of the package locales.
"$here/locales.sh"
