#!/usr/bin/env bash
# Entry point: ./go main  (install, build, run the host program's main job)
#              ./go test  (install, build, run all tests)
#              ./go sheets (install, build, draw the language library's sheets into build/sheets)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
cmd="${1:-}"; shift || true
case "$cmd" in
  main|test|build|sheets) ;;
  *) echo "usage: ./go main [host options] | ./go test | ./go build | ./go sheets" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
case "$cmd" in
  main) exec "$root/scripts/winerun" "${QK_BUILD_DIR:-$root/build}/win32/bin/qkhost.exe" "$@" ;;
  test) exec "$root/scripts/test.sh" ;;
  build) ;;
  sheets)
    out="${QK_BUILD_DIR:-$root/build}/sheets"
    "$root/scripts/winerun" "${QK_BUILD_DIR:-$root/build}/win32/bin/qksheet.exe" --out "$out" >"$out.log" 2>&1 ||
      { rc=$?; cat "$out.log" >&2; exit "$rc"; }
    grep -E '^(dialogs|ribbon|menus|pictures|strings|sheets:) ' "$out.log" || true
    echo "sheets written to $out (open $out/index.html); the full log is $out.log" ;;
esac
