#!/usr/bin/env bash
# Boots Debian 12's kernel with the reporting initramfs (fetch-linux.sh) in
# QEMU q35 + OVMF with a CXL topology, the firmware's own CEDT left in place,
# and keeps the serial logs. OVMF loads the kernel (-kernel/-initrd).
#
#   boot-linux.sh [--linux <dir>] [--timeout <seconds>] <topology> <out dir>
#
# <topology>: see reference.topology. --linux: what fetch-linux.sh made
# (default build/linux under the repo root).
# Writes <out dir>/{linux.jsonl,console.log,qemu.log}: linux.jsonl is the
# init's report (LINUX-REPORT.md), console.log the kernel's console.
# Exit status: 0 the report is complete; 2 the topology is refused (nothing
# booted); 3 the boot timed out; 1 anything else.
set -Eeuo pipefail

usage() {
  echo "usage: $0 [--linux <dir>] [--timeout <s>] <topology> <out dir>" >&2
  exit 64
}

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
linux=$here/../../build/linux limit=120
while [ $# -gt 0 ]; do
  case $1 in
    --linux) linux=${2:-}; shift 2 ;;
    --timeout) limit=${2:-}; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
topology=$1 out=$2

fail() { echo "boot-linux: FAILED: $*" >&2; exit 1; }
refuse() { echo "boot-linux: $topology:$line_no: $*" >&2; exit 2; }

# shellcheck source=SCRIPTDIR/../../Tools/ovmf.env
source "$here/../../Tools/ovmf.env"
command -v qemu-system-x86_64 >/dev/null 2>&1 || fail "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)"
[ -r "$CXL_OVMF_CODE" ] && [ -r "$CXL_OVMF_VARS" ] || fail "no OVMF images at $CXL_OVMF_CODE and $CXL_OVMF_VARS (Debian package ovmf)"
[ -s "$linux/vmlinuz" ] || fail "no kernel at $linux/vmlinuz (run Harness/Linux/fetch-linux.sh)"
[ -s "$linux/initramfs.cpio" ] || fail "no initramfs at $linux/initramfs.cpio (run Harness/Linux/fetch-linux.sh)"
[ -r "$topology" ] || fail "no topology file $topology"

mkdir -p "$out"
out=$(readlink -f "$out")
rm -f "$out"/linux.jsonl "$out"/console.log "$out"/qemu.log "$out"/com2.log "$out"/com3.log
memory="$out/memory"
rm -rf "$memory"
mkdir -p "$memory"
# The backing files are sparse, but 256 MiB each on paper: gone after the boot.
trap 'rm -rf "$memory"' EXIT

# ------------------------------------------------------------ topology
declare -A bridges ports
devices=() windows=0 fmw="" line_no=0
while read -r kind a b c d e rest || [ -n "${kind:-}" ]; do
  line_no=$((line_no + 1))
  [ -z "${kind:-}" ] || [ "${kind:0:1}" = "#" ] && continue
  case $kind in
    host-bridge)
      [[ -n $a && $b =~ ^[0-9]+$ && -z $c ]] || refuse "host-bridge <id> <bus_nr>"
      bridges[$a]=$b
      devices+=(-device "pxb-cxl,bus_nr=$b,bus=pcie.0,id=$a") ;;
    root-port)
      [[ -n ${bridges[$b]:-} ]] || refuse "root-port $a: no host bridge '$b' above"
      [[ $c =~ ^[0-9]+$ && $d =~ ^[0-9]+$ && $e =~ ^[0-9]+$ ]] || refuse "root-port <id> <host-bridge> <port> <chassis> <slot>"
      ports[$a]=$b
      devices+=(-device "cxl-rp,port=$c,bus=$b,id=$a,chassis=$d,slot=$e") ;;
    type3)
      [[ -n ${ports[$b]:-} ]] || refuse "type3 $a: no root port '$b' above"
      [[ $c =~ ^[0-9]+$ ]] || refuse "type3 <id> <root-port> <MiB>"
      truncate -s "${c}M" "$memory/$a.mem" "$memory/$a.lsa"
      devices+=(-object "memory-backend-file,id=$a-mem,share=on,mem-path=$memory/$a.mem,size=${c}M"
                -object "memory-backend-file,id=$a-lsa,share=on,mem-path=$memory/$a.lsa,size=${c}M"
                -device "cxl-type3,bus=$b,memdev=$a-mem,lsa=$a-lsa,id=$a") ;;
    window)
      [[ $a =~ ^[0-9]+$ && $b =~ ^[0-9]+$ && -n $c ]] || refuse "window <MiB> <granularity> <host-bridge>..."
      k=$windows t=0
      fmw+="${fmw:+,}cxl-fmw.$k.size=${a}M,cxl-fmw.$k.interleave-granularity=$b"
      for target in $c $d $e $rest; do
        [[ -n ${bridges[$target]:-} ]] || refuse "window $k: no host bridge '$target' above"
        fmw+=",cxl-fmw.$k.targets.$t=$target"
        t=$((t + 1))
      done
      windows=$((windows + 1)) ;;
    *) refuse "unknown item '$kind'" ;;
  esac
done <"$topology"
[ ${#bridges[@]} -gt 0 ] || { line_no=0; refuse "no host bridge"; }
# shellcheck disable=SC2054  # one QEMU argument, its commas QEMU's own
machine=(-machine q35,cxl=on)
[ -z "$fmw" ] || machine+=(-M "$fmw")

# ------------------------------------------------------------ boot
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cxl-linux.XXXXXX")
trap 'rm -rf "$memory" "$scratch"' EXIT
cp "$CXL_OVMF_VARS" "$scratch/vars.fd"

echo "==> booting Linux $(cat "$linux/kernel-version" 2>/dev/null) on $(basename "$topology") (timeout $limit s)"
start=$(date +%s.%N)
status=0
# TCG only (KVM hangs on these machines); no stdin. COM1 is the kernel's
# console (OVMF writes there too), COM4 (ttyS3, 0x2E8) only the init's report.
timeout --kill-after=5 "$limit" qemu-system-x86_64 "${machine[@]}" -m 512 -vga none -nographic -no-reboot \
  -drive if=pflash,format=raw,readonly=on,file="$CXL_OVMF_CODE" \
  -drive if=pflash,format=raw,file="$scratch/vars.fd" \
  -kernel "$linux/vmlinuz" -initrd "$linux/initramfs.cpio" -append "console=ttyS0 panic=-1 quiet loglevel=4" \
  -serial file:"$out/console.log" -serial null -serial null -serial file:"$out/linux.jsonl" \
  -monitor none -display none -net none "${devices[@]}" \
  </dev/null >"$out/qemu.log" 2>&1 || status=$?
elapsed=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')

if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "boot-linux: FAILED: boot timed out after $limit s (logs in $out)" >&2
  exit 3
fi
if [ $status -ne 0 ]; then
  echo "boot-linux: FAILED: QEMU exited with status $status after $elapsed s; its output:" >&2
  cat "$out/qemu.log" >&2
  exit 1
fi
grep -q '"kind":"done"' "$out/linux.jsonl" 2>/dev/null ||
  fail "QEMU ended after $elapsed s but the init's report has no done line (kernel console: $out/console.log)"
echo "==> Linux reported and powered off after $elapsed s"
