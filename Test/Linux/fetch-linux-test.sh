#!/usr/bin/env bash
# The fetch script's behaviour that needs no archive: its usage, a fetch
# whose apt fails (one line and status 1, for either kernel), and, given a
# directory it fetched, a warm run that does no apt work, two at once.
#
#   fetch-linux-test.sh <fetch-linux.sh> <scratch dir> [<fetched dir> <kernel line>]
set -uo pipefail
fetch=$1 scratch=$2 fetched=${3:-} line=${4:-}
failed=0
expect() {
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected [$2], got [$3]"
    failed=1
  fi
}
rm -rf "$scratch"
mkdir -p "$scratch/bin"
# An apt that always fails, and notes each call.
for tool in apt-get apt-cache; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/apt-calls"\nexit 100\n' "$tool" "$scratch" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
run() { PATH="$scratch/bin:$PATH" "$fetch" "$@" >"$scratch/out" 2>"$scratch/err"; echo $?; }

if [ -z "$fetched" ]; then
  expect "an unknown kernel line is a usage error" 64 "$(run --kernel 5.10 "$scratch/x")"
  expect "--kernel without a line is a usage error" 64 "$(run --kernel)"
  expect "two directories are a usage error" 64 "$(run "$scratch/a" "$scratch/b")"
  expect "nothing is made on a usage error" "" "$(ls "$scratch" | grep -v -e bin -e out -e err)"
  for kernel in 6.1 6.12; do
    rm -f "$scratch/apt-calls"
    expect "Linux $kernel: apt failing fails the fetch" 1 "$(run --kernel "$kernel" "$scratch/linux-$kernel")"
    expect "Linux $kernel: the failure is one line" "fetch-linux: FAILED: apt-get update failed for Linux $kernel (log: $scratch/linux-$kernel/apt-update.log)" "$(cat "$scratch/err")"
    wanted="apt-cache depends linux-image-amd64;apt-get update -q;"
    [ "$kernel" = 6.1 ] || wanted="apt-cache pkgnames linux-image-6.12.;apt-get update -q;"
    expect "Linux $kernel: apt was asked, then its lists updated once" "$wanted" "$(sed -E 's/ -o [^ ]+//g' "$scratch/apt-calls" | tr '\n' ';')"
    expect "Linux $kernel: no stamp is left" "" "$(ls -A "$scratch/linux-$kernel/debs" 2>/dev/null)"
  done
  # Linux 6.12's apt state is its own: the sources it was given list only bookworm-backports.
  expect "Linux 6.12: its own sources" "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-backports main" "$(cat "$scratch/linux-6.12/apt/sources.list")"
  expect "Linux 6.12: apt is pointed at them, each time" 2 "$(grep -c "Dir::Etc::sourcelist=$scratch/linux-6.12/apt/sources.list .*Dir::State::Lists=$scratch/linux-6.12/apt/lists" "$scratch/apt-calls")"
else
  # Warm: no apt work, nothing rebuilt, the same answer from two runs at once.
  rm -f "$scratch/apt-calls"
  before=$(stat -c %Y "$fetched/initramfs.cpio")
  PATH="$scratch/bin:$PATH" "$fetch" --kernel "$line" "$fetched" >"$scratch/out1" 2>&1 &
  first=$!
  second=$(run --kernel "$line" "$fetched")
  wait $first
  expect "warm runs at once both succeed" "0 0" "$? $second"
  expect "warm runs ask apt nothing" "" "$(cat "$scratch/apt-calls" 2>/dev/null)"
  expect "warm runs say only where Linux is" "==> Linux $(cat "$fetched/kernel-version") and its initramfs are in $(readlink -f "$fetched")" "$(sort -u "$scratch/out1" "$scratch/out")"
  expect "warm runs rebuild nothing" "$before" "$(stat -c %Y "$fetched/initramfs.cpio")"
fi
exit $failed
