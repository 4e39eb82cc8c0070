#!/usr/bin/env bash
# Runs every tree's tests under Wine and prints one closing line over all of them; arguments go to ctest.
set -uo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  cat <<'EOF'
usage: scripts/test.sh [ctest options]
Runs the tests of build/native, build/win64 and build/win32 with ctest (under Wine for the Windows trees)
and closes with one line "N passed, N failed", counted from ctest's JUnit output (build/TREE.junit.xml).
Options go to every ctest run, for example:
  scripts/test.sh -R params          tests whose name matches
  scripts/test.sh -L content         tests of one subsystem (labels: ctest --print-labels)
Environment: QK_BUILD_DIR (default build/). Exit code 0 when every test ran and passed.
EOF
  exit 0
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build="${QK_BUILD_DIR:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
unset DISPLAY

# One wineserver for the whole run, and a GUI holder so Wine's desktop process
# does not keep each GUI test's output open.
wineserver -p 2>/dev/null || true
holder_pid=
if [ -f "$build/win32/bin/qkholder.exe" ]; then
  # Bring up Wine's desktop and services first, with their output away from any test's.
  QK_BUILD_DIR="$build" "$here/winerun" "$build/win32/bin/qkholder.exe" --once </dev/null >/dev/null 2>&1
  QK_BUILD_DIR="$build" "$here/winerun" "$build/win32/bin/qkholder.exe" </dev/null >/dev/null 2>&1 &
  holder_pid=$!
fi
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

passed=0 failed=0 status=0
for tree in native win64 win32; do
  dir="$build/$tree"
  [ -f "$dir/CTestTestfile.cmake" ] || continue
  log="$build/$tree.ctest.log" junit="$build/$tree.junit.xml"
  rm -f "$junit"
  echo "== tests of the $tree tree"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --output-junit "$junit" "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  # One <testcase> per test; status "run" is a pass, "fail" and "notrun" (a missing program) are failures.
  if [ -f "$junit" ]; then
    n=$(grep -c '<testcase ' "$junit" || true)
    ok=$(grep '<testcase ' "$junit" | grep -c 'status="run"' || true)
    passed=$((passed + ok)); failed=$((failed + n - ok))
  fi
  [ "$rc" -eq 0 ] || status=1
done
# Every test of the win32 tree runs under code page 1252 and again under 1251 (the parameter list's also under 932):
# ctest's label summary says how many ran under each, and the closing line counts them all.
cat "$build"/*.ctest.log 2>/dev/null | sed -nE 's/^cp([0-9]+) += .*\(([0-9]+) tests?\)$/\1 \2/p' | sort -k1,1nr |
  awk '{if (!($1 in n)) order[++k] = $1; n[$1] += $2}
       END {for (i = 1; i <= k; i++) line = line (i > 1 ? ", " : "") order[i] ": " n[order[i]];
            if (k) print "tests by code page: " line}'
echo "$passed passed, $failed failed"
[ "$passed" -gt 0 ] || status=1
exit $status
