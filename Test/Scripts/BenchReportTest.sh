#!/usr/bin/env bash
# BenchReportTest.sh <case> <scratch dir>: one case of ./bench's report writer
# (Tools/bench-report.sh).
#   recorded   the run directory BenchRun/ (figures and outputs kept from a
#              run) gives exactly BenchReport.md, the report the writer's
#              heredoc wrote inside ./bench before it was taken out
#   refusals   no argument, two, or a run directory lacking any one of the
#              four files: the exact refusal, and no report on stdout
# BenchRun/ holds the figures of docs/PERFORMANCE.md as of 2 January 2027
# (plus one row each for the driver-only and Linux 6.12 platform boots),
# Google Benchmark's console output of that run and StartUpPortAccesses'
# listings, warm and cold.
set -Eeuo pipefail
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
root=$(cd "$here/../.." && pwd)
case_name=${1:?case} work=${2:?scratch dir}
rm -rf "$work"
mkdir -p "$work"
cd "$work"

source "$here/ScriptChecks.sh"

# report <args...>: runs the writer; sets status, out (stdout) and err.
report() {
  status=0
  "$root/Tools/bench-report.sh" "$@" >out 2>err </dev/null || status=$?
}

case $case_name in
recorded)
  report "$here/BenchRun"
  expect "exit status" 0 "$status"
  expect "standard error" "" "$(cat err)"
  if ! cmp -s out "$here/BenchReport.md"; then
    echo "FAILED: the report differs from BenchReport.md:" >&2
    diff "$here/BenchReport.md" out >&2 || true
    failures=$((failures + 1))
  fi
  ;;
refusals)
  usage="usage: $root/Tools/bench-report.sh <bench run directory>"
  report
  expect "no argument: exit status" 64 "$status"
  expect "no argument: the line" "$usage" "$(cat err)"
  report "$here/BenchRun" extra
  expect "two arguments: exit status" 64 "$status"
  expect "two arguments: the line" "$usage" "$(cat err)"
  for missing in figures.sh bench.txt ports-warm.txt ports-cold.txt; do
    rm -rf run
    cp -r "$here/BenchRun" run
    rm "run/$missing"
    report run
    expect "without $missing: exit status" 1 "$status"
    expect "without $missing: the line" \
      "bench-report: run/$missing is missing (not a directory of a ./bench run that got to its report)" "$(cat err)"
    expect "without $missing: bytes of report" 0 "$(wc -c <out)"
  done
  ;;
*)
  echo "usage: BenchReportTest.sh recorded|refusals <scratch dir>" >&2
  exit 64
  ;;
esac

finish_case
