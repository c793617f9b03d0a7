#!/usr/bin/env bash
# Boots Debian 12's kernel with the reporting initramfs (fetch-linux.sh) in
# QEMU q35 + OVMF with a CXL topology, the firmware's own CEDT left in place,
# and keeps the serial logs. OVMF loads the kernel (-kernel/-initrd).
#
#   boot-linux.sh --tool <cxl-platform-tool> [--linux <dir>] [--timeout <seconds>]
#                 [--memory-windows <K,K...>] <description.json> <out dir>
#
# The description's "cxl" key gives the topology (reference.json is one);
# --linux: what fetch-linux.sh made (default build/linux under the repo root).
# --memory-windows: the windows (decoder0.K) Linux puts a region behind and
# writes records through (the kernel's cxl_memory=); default the first group
# of `cxl-platform-tool memory-groups <description> reference`, "" none.
# Writes <out dir>/{linux.jsonl,console.log,qemu.log}: linux.jsonl is the
# init's report (LINUX-REPORT.md), console.log the kernel's console; the
# devices' backing files stay in <out dir>/memory (sparse) for the host's check.
# Exit status: 0 the report is complete; 2 the description is refused or has no topology (nothing
# booted); 3 the boot timed out; 1 anything else.
set -Eeuo pipefail

usage() {
  echo "usage: $0 --tool <cxl-platform-tool> [--linux <dir>] [--timeout <s>] [--memory-windows <K,K...>] <description.json> <out dir>" >&2
  exit 64
}

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
linux=$here/../../build/linux limit=120 tool="" windows=default
while [ $# -gt 0 ]; do
  case $1 in
    --tool) tool=${2:-}; shift 2 ;;
    --linux) linux=${2:-}; shift 2 ;;
    --timeout) limit=${2:-}; shift 2 ;;
    --memory-windows)
      [ $# -ge 2 ] && [[ $2 =~ ^([0-9]+(,[0-9]+)*)?$ ]] || usage
      windows=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] && [ -n "$tool" ] || usage
description=$1 out=$2

fail() { echo "boot-linux: FAILED: $*" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/../Boot/qemu-steps.sh
source "$here/../Boot/qemu-steps.sh"
require_qemu_and_ovmf
[ -s "$linux/vmlinuz" ] || fail "no kernel at $linux/vmlinuz (run Harness/Linux/fetch-linux.sh)"
[ -s "$linux/initramfs.cpio" ] || fail "no initramfs at $linux/initramfs.cpio (run Harness/Linux/fetch-linux.sh)"
[ -x "$tool" ] || fail "no cxl-platform-tool at $tool"

mkdir -p "$out"
out=$(readlink -f "$out")
rm -f "$out"/linux.jsonl "$out"/console.log "$out"/qemu.log "$out"/com2.log "$out"/com3.log
memory="$out/memory"
rm -rf "$memory"
mkdir -p "$memory"

# ------------------------------------------------------------ topology
# The description's CXL topology as QEMU's arguments, one a line.
machine_args "$tool" "$description" "$memory" "$out/machine.args"
rm -f "$out/machine.args"
[ "${machine[1]:-}" = "q35,cxl=on" ] || { echo "boot-linux: $description: no cxl topology" >&2; exit 2; }
if [ "$windows" = default ]; then
  windows=$("$tool" memory-groups "$description" reference | head -n 1) || fail "cxl-platform-tool memory-groups failed"
fi

# ------------------------------------------------------------ boot
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cxl-linux.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$CXL_OVMF_VARS" "$scratch/vars.fd"

echo "==> booting Linux $(cat "$linux/kernel-version" 2>/dev/null) on $(basename "$description") (timeout $limit s)"
# COM1 is the kernel's console (OVMF writes there too), COM4 (ttyS3, 0x2E8)
# only the init's report.
run_qemu boot-linux "$limit" "$out" "$scratch/vars.fd" "${machine[@]}" -m 512 \
  -kernel "$linux/vmlinuz" -initrd "$linux/initramfs.cpio" -append "console=ttyS0 panic=-1 quiet loglevel=4${windows:+ cxl_memory=$windows}" \
  -serial file:"$out/console.log" -serial null -serial null -serial file:"$out/linux.jsonl"
elapsed=$QEMU_ELAPSED
grep -q '"kind":"done"' "$out/linux.jsonl" 2>/dev/null ||
  fail "QEMU ended after $elapsed s but the init's report has no done line (kernel console: $out/console.log)"
echo "==> Linux reported and powered off after $elapsed s"
