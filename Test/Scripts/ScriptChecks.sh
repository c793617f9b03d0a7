# Sourced by the script tests (BuildStepsTest.sh, BenchReportTest.sh):
# their checks, each failure counted and shown, and the line that ends a
# case. Expects case_name to be set.
# shellcheck shell=bash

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
# finish_case: fails the case if any check failed, else says it passed.
finish_case() {
  if [ "$failures" -ne 0 ]; then
    echo "$case_name: $failures check(s) failed" >&2
    exit 1
  fi
  echo "$case_name: passed"
}
