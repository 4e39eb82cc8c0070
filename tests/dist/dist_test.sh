#!/usr/bin/env bash
# Checks the distribution: exactly the expected files, checksums that hold, the module stripped with its debug
# file linked, and the stripped module loading, drawing and storing with the distributed language library.
# Arguments: output folder, qkhost.exe, objdump of the win32 toolchain.
set -uo pipefail
out=$1 host=$2 objdump=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { local p; p=$(realpath -m -- "$1"); printf 'Z:%s' "${p//\//\\}"; }

"$root/scripts/dist.sh" --out "$out" || { echo "FAIL: scripts/dist.sh"; exit 1; }

expected='SHA256SUMS
VERSION
doc/integration.md
doc/language-library.md
qkoc.qkx
qkoc.qkx.debug
tsqk24ru.dll'
actual=$(cd "$out" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the set of files is"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"

(cd "$out" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
listed=$(awk '{ print $2 }' "$out/SHA256SUMS" | LC_ALL=C sort)
[ "$listed" = "$(grep -v '^SHA256SUMS$' <<<"$expected")" ] || fail "SHA256SUMS lists: $listed"

grep -qE '^qkoc\.qkx [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+ ' "$out/VERSION" || fail "VERSION lacks the module's version"
grep -qE '^tsqk24ru\.dll [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+ ' "$out/VERSION" || fail "VERSION lacks the library's version"
grep -q '^source ' "$out/VERSION" || fail "VERSION lacks the source revision"

flags=$("$objdump" -f "$out/qkoc.qkx")
grep -qE 'HAS_SYMS' <<<"$flags" && fail "qkoc.qkx still has a symbol table"
"$objdump" -h "$out/qkoc.qkx" | grep -q '\.debug_' && fail "qkoc.qkx still has debug sections"
"$objdump" -h "$out/qkoc.qkx" | grep -q '\.gnu_debuglink' || fail "qkoc.qkx does not name its debug file"
"$objdump" -h "$out/qkoc.qkx.debug" | grep -q '\.debug_info' || fail "qkoc.qkx.debug holds no debug sections"
built="$(dirname "$host")/qkoc.qkx"
[ "$(stat -c %s "$out/qkoc.qkx")" -lt "$(stat -c %s "$built")" ] || fail "qkoc.qkx is not smaller than the built module"

# The stripped module as the engine meets it, with the distributed library: it reports its texts from the
# library, draws the sample, and its stored stream loads into a second object that draws the same.
log=$("$root/scripts/winerun" "$host" --module "$(winpath "$out/qkoc.qkx")" --langres "$(winpath "$out/tsqk24ru.dll")" \
  --save "$(winpath "$out.stream.qkx")" --png "$(winpath "$out.png")" 2>&1)
rc=$?
echo "$log"
[ "$rc" -eq 0 ] || fail "qkhost with the distributed module ended with $rc"
for want in 'name +OLECONT' 'description +OLE Контейнер' 'Show +S_OK' 'DllCanUnloadNow +S_OK \(after'; do
  grep -qE "$want" <<<"$log" || fail "qkhost printed no line matching '$want'"
done
[ -s "$out.png" ] || fail "no picture drawn by the distributed module"
rm -f "$out.png" "$out.stream.qkx"

if [ "$failures" -eq 0 ]; then echo "dist_test: passed"; else echo "dist_test: $failures failures"; exit 1; fi
