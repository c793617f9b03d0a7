#!/usr/bin/env bash
# Checks the firmware objects' external symbols: none is a C++-mangled name,
# and the names an EDK II build generates or links by name (GUIDs, PCDs, the
# caller's name, the entry point's lists, the table globals) are defined
# under their plain C names. An EDK II build's AutoGen.c defines those in C,
# so a mangled reference would not link there.
# Usage: CLinkageTest.sh <llvm-nm> <firmware build dir>
set -uo pipefail
nm=$1
dir=$2

mapfile -t objects < <(find "$dir/CMakeFiles" -name '*.obj' | sort)
if [ ${#objects[@]} -eq 0 ]; then
  echo "FAIL no objects under $dir/CMakeFiles"
  echo "0 passed, 1 failed"
  exit 1
fi

passed=0
failed=0
symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
for object in "${objects[@]}"; do
  # External symbols only, defined or not; "??_C@" names are the compiler's
  # string-literal pools, which no other module names.
  if ! "$nm" --extern-only --no-sort "$object" > "$symbols.one" 2> "$symbols.err"; then
    echo "FAIL ${object#"$dir"/}: $nm: $(head -1 "$symbols.err")"
    failed=$((failed + 1))
    continue
  fi
  cat "$symbols.one" >> "$symbols"
  mangled=$(awk '{print $NF}' "$symbols.one" | grep -E '^(\?|_Z)' | grep -v '^??_C@' || true)
  if [ -n "$mangled" ]; then
    echo "FAIL ${object#"$dir"/}: mangled: $(echo $mangled)"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
rm -f "$symbols.one" "$symbols.err"

# One of each kind, defined under its C name.
for name in gCxlCedtHobGuid gCxlPlatformProtocolGuid gEfiHobListGuid gLnkHostDataProtocolGuid \
            gEfiCallerBaseName _gUefiDriverRevision _gDriverUnloadImageCount \
            _gPcd_FixedAtBuild_PcdDebugPropertyMask _gPcd_BinaryPatch_PcdPciExpressBaseAddress \
            gImageHandle gST gBS gRT gDS _ModuleEntryPoint InitializeCxlPlatformDevice \
            ProcessLibraryConstructorList; do
  if awk -v n="$name" '$NF == n && $(NF-1) != "U" { found = 1 } END { exit !found }' "$symbols"; then
    passed=$((passed + 1))
  else
    echo "FAIL $name is not defined under its C name"
    failed=$((failed + 1))
  fi
done
echo "${#objects[@]} objects checked"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
