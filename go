#!/usr/bin/env bash
# Entry point: installs what is missing, builds, then runs one subcommand (./go --help lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build="${QK_BUILD_DIR:-$root/build}"

usage() {
  cat <<'EOF'
usage: ./go COMMAND [arguments]

  main [host options]   build, then run the host program's main job (./go main --help lists its options)
  test [ctest options]  build, then run all tests; options go to ctest (./go test -R params, ./go test -L content)
  build                 build the three trees (build/native, build/win64, build/win32)
  dist                  build, then write the distribution to build/dist/ (scripts/dist.sh)
  sheets                build, then draw the language library's sheets into build/sheets/ (index.html)
  --help                this text

Every command first installs the missing Debian packages of scripts/packages.txt. QK_BUILD_DIR moves the
build folder (default build/). Exit codes: those of the command; 2 for an unknown command.
EOF
}

cmd="${1:-}"
shift || true
case "$cmd" in
  main | test | build | dist | sheets) ;;
  --help | -h | help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac
# A subcommand's own help needs no build when it comes from a script.
case "$cmd:${1:-}" in
  test:--help | test:-h) exec "$root/scripts/test.sh" --help ;;
  dist:--help | dist:-h) exec "$root/scripts/dist.sh" --help ;;
esac
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
case "$cmd" in
  main) exec "$root/scripts/winerun" "$build/win32/bin/qkhost.exe" "$@" ;;
  test) exec "$root/scripts/test.sh" "$@" ;;
  dist) exec "$root/scripts/dist.sh" "$@" ;;
  build) ;;
  sheets)
    out="$build/sheets"
    "$root/scripts/winerun" "$build/win32/bin/qksheet.exe" --out "$out" >"$out.log" 2>&1 ||
      { rc=$?; cat "$out.log" >&2; exit "$rc"; }
    grep -E '^(dialogs|ribbon|menus|pictures|strings|sheets:) ' "$out.log" || true
    echo "sheets written to $out (open $out/index.html); the full log is $out.log" ;;
esac
