#!/usr/bin/env bash
# BuildStepsTest.sh <case> <scratch dir>: one case of the shared shell steps.
#   build-lock   two builds of one tree run one after the other
#   reconfigure  a tree is configured again exactly when its arguments change
set -Eeuo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
case_name=${1:?case} work=${2:?scratch dir}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
source "$root/Tools/BuildSteps.sh"

failures=0
expect() {   # expect <what> <expected> <actual>
  if [ "$2" != "$3" ]; then
    printf 'FAILED: %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}
expect_true() {   # expect_true <what> <command...>
  local what=$1
  shift
  "$@" || { echo "FAILED: $what" >&2; failures=$((failures + 1)); }
}

case $case_name in
build-lock|reconfigure)
  # A tiny project: configuring records X; building takes a second between
  # "begin" and "end".
  cat >CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Fixture NONE)
set(X "" CACHE STRING "")
file(APPEND ${CMAKE_SOURCE_DIR}/configures.txt "X=${X}\n")
add_custom_target(slow ALL COMMAND sh ${CMAKE_SOURCE_DIR}/slow.sh ${CMAKE_SOURCE_DIR}/trace.txt)
CMAKE
  printf 'echo begin >>"$1"\nsleep 1\necho end >>"$1"\n' >slow.sh
  if [ "$case_name" = build-lock ]; then
    configure_and_build tree -DX=1 >out.1 2>&1 &
    first=$!
    configure_and_build tree -DX=1 >out.2 2>&1 &
    second=$!
    wait "$first"
    wait "$second"
    expect "the builds' trace" $'begin\nend\nbegin\nend' "$(cat trace.txt)"
    expect "builders that waited" "==> waiting for another build of tree" "$(cat out.1 out.2 | grep waiting)"
    expect "configures" "X=1" "$(cat configures.txt)"
  else
    configure_tree tree -DX=1 >out 2>&1
    configure_tree tree -DX=1 >>out 2>&1
    configure_tree tree -DX=2 >>out 2>&1
    configure_tree tree >>out 2>&1      # X dropped: gone from the cache too
    rm tree/.configure-args
    configure_tree tree >>out 2>&1
    expect "configures" $'X=1\nX=2\nX=\nX=' "$(cat configures.txt)"
    expect "messages" "$(printf '%s\n' "==> reconfiguring tree: its configure arguments changed" \
      "==> reconfiguring tree: its configure arguments changed" \
      "==> reconfiguring tree: its configure arguments were not recorded")" "$(cat out)"
    # A failed configure records nothing: the next call tries again.
    if configure_tree tree -DX=3 -DCMAKE_TOOLCHAIN_FILE=/nonexistent >out 2>&1; then
      expect "a configure with a missing toolchain file fails" 1 0
    fi
    expect_true "no arguments recorded after a failed configure" [ ! -f tree/.configure-args ]
    configure_tree tree -DX=3 >out 2>&1
    expect "configures after the failure" $'X=1\nX=2\nX=\nX=\nX=3' "$(cat configures.txt)"
  fi
  ;;
*)
  echo "usage: BuildStepsTest.sh build-lock|reconfigure <scratch dir>" >&2
  exit 64
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$case_name: $failures check(s) failed" >&2
  exit 1
fi
echo "$case_name: passed"
