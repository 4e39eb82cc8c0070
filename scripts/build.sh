#!/usr/bin/env bash
# The one build entry: configures and builds the native tools, win64 and win32 trees under build/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="${QK_BUILD_DIR:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
type="${QK_BUILD_TYPE:-Release}"

configure() { # tree, dir, extra args...
  local tree=$1 dir=$2; shift 2
  cmake -S "$root" -B "$dir" -DQK_TREE="$tree" -DCMAKE_BUILD_TYPE="$type" \
    -DQK_WINEPREFIX="$build/wineprefix" -DQK_NATIVE_BIN="$build/native/bin" -DQK_WIN64_BIN="$build/win64/bin" \
    "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}

mkdir -p "$build"
# Windows programs run during the build (generators, test discovery) need the prefix first.
"$here/wineprefix.sh"

configure native "$build/native"
cmake --build "$build/native" -j "$jobs"
configure win64 "$build/win64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake"
cmake --build "$build/win64" -j "$jobs"
configure win32 "$build/win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
cmake --build "$build/win32" -j "$jobs"
