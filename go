#!/usr/bin/env bash
# Entry point: ./go main  (install, build, run the host program's main job)
#              ./go test  (install, build, run all tests)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cmd="${1:-}"; shift || true
case "$cmd" in
  main|test|build) ;;
  *) echo "usage: ./go main [host options] | ./go test | ./go build" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
case "$cmd" in
  main) exec "$root/scripts/winerun" "${QK_BUILD_DIR:-$root/build}/win32/bin/qkhost.exe" "$@" ;;
  test) exec "$root/scripts/test.sh" ;;
  build) ;;
esac
