#!/usr/bin/env bash
# Writes the distribution from the built trees: the two deliverables stripped, their debug files, the version,
# the documentation and a SHA-256 checksum list (./go dist builds first, then runs this).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="${QK_BUILD_DIR:-$root/build}"
out="$build/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --out) [ $# -ge 2 ] || { echo "dist.sh: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
    --help | -h)
      cat <<'USAGE'
usage: scripts/dist.sh [--out DIR]
Installs the built win64 and win32 trees (cmake --install) into DIR (default build/dist/, emptied first):
  qkoc.qkx, tsqk24ru.dll          the deliverables, stripped
  qkoc.qkx.debug, tsqk24ru.dll.debug   their symbols and debug sections (linked by name from each file)
  VERSION                         the file versions and the source revision
  doc/                            integration.md, language-library.md
  SHA256SUMS                      sha256sum of every other file (check: cd DIR && sha256sum -c SHA256SUMS)
Environment: QK_BUILD_DIR (default build/). Exit codes: 0 written, 1 a tree is not built or a step failed,
2 a wrong command line.
USAGE
      exit 0 ;;
    *) echo "dist.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
  esac
done

for tree in win64 win32; do
  if [ ! -f "$build/$tree/cmake_install.cmake" ]; then
    echo "dist.sh: $build/$tree is not built (scripts/build.sh)" >&2
    exit 1
  fi
done
rm -rf "$out"
mkdir -p "$out"
for tree in win64 win32; do
  cmake --install "$build/$tree" --prefix "$out" >"$out.install-$tree.log" 2>&1 || { cat "$out.install-$tree.log" >&2; exit 1; }
  rm -f "$out.install-$tree.log"
done
revision=$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)
echo "source $revision" >>"$out/VERSION"
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
echo "dist: $out"
(cd "$out" && find . -type f -printf '%P\t%s\n' | LC_ALL=C sort | awk -F'\t' '{ printf "  %-26s %9d bytes\n", $1, $2 }')
