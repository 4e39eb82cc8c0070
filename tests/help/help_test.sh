#!/usr/bin/env bash
# Every program and script answers --help with its usage on standard output, nothing on standard error, exit 0.
# Arguments: the win32 tree's bin folder, the native tools' bin folder.
set -uo pipefail
bin=$1 native=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
failures=0
check() { # label, command...
  local label=$1; shift
  local out err rc
  err=$(mktemp)
  out=$("$@" --help 2>"$err")
  rc=$?
  if [ "$rc" -ne 0 ]; then echo "FAIL: $label --help exits $rc"; failures=$((failures + 1)); fi
  if ! grep -qi 'usage' <<<"$out"; then echo "FAIL: $label --help prints no usage on standard output"; failures=$((failures + 1)); fi
  if [ -s "$err" ]; then echo "FAIL: $label --help writes to standard error:"; cat "$err"; failures=$((failures + 1)); fi
  rm -f "$err"
  echo "checked: $label"
}
for exe in qkhost qksheet qkdialog qkdump; do check "$exe.exe" "$root/scripts/winerun" "$bin/$exe.exe"; done
# The benchmark is a target of its own, built on request.
if [ -f "$bin/qkbench.exe" ]; then check qkbench.exe "$root/scripts/winerun" "$bin/qkbench.exe"; else echo "not built: qkbench.exe"; fi
for tool in qkpicture qkribbon; do check "$tool" "$native/$tool"; done
check "./go" "$root/go"
check "./go test" "$root/go" test
check "./go dist" "$root/go" dist
for script in test.sh dist.sh dialog.sh; do check "scripts/$script" "$root/scripts/$script"; done
if [ "$failures" -eq 0 ]; then echo "help_test: passed"; else echo "help_test: $failures failures"; exit 1; fi
