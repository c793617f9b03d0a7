#!/usr/bin/env bash
# Shows CLinkageTest.sh catching a mangled GUID: an object compiled for the
# image's target with a GUID of C++ linkage is named, and the run fails.
# Usage: CLinkageDriftTest.sh <llvm-nm> <CLinkageTest.sh> <object>
set -uo pipefail
nm=$1 check=$2 object=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/CMakeFiles"
cp "$object" "$dir/CMakeFiles/Mangled.obj"
output=$("$check" "$nm" "$dir")
status=$?
expected="FAIL CMakeFiles/Mangled.obj: mangled: ?gFixtureGuid@@3UGUID@@A"
if [ "$status" -eq 1 ] && grep -qxF "$expected" <<<"$output"; then
  echo "ok    $expected"
  echo "1 passed, 0 failed"
  exit 0
fi
echo "FAIL  expected exit 1 and: $expected"
echo "      got exit $status:"
sed 's/^/      /' <<<"$output"
echo "0 passed, 1 failed"
exit 1
