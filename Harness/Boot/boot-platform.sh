#!/usr/bin/env bash
# Boots Debian's kernel (-kernel/-initrd) on the CXL platform for QEMU, OVMF
# built by Tools/build-cxl-qemu-platform.sh with CxlQemuPkg's producers and
# the CxlPlatformDevice driver in its DXE volume, on a description's CXL
# topology, and keeps the logs. No consumer application: the firmware
# dispatches the driver itself, then OVMF starts the kernel.
#
#   boot-platform.sh --tool <cxl-platform-tool> --platform <images dir>
#                    [--linux <dir>] [--timeout <seconds>] [--memory-windows <K,K...>]
#                    <description.json> <out dir>
#
# --platform: the directory with OVMF_CODE.fd and OVMF_VARS.fd
# (build/cxl-qemu-platform/DEBUG_GCC). --linux: what fetch-linux.sh made
# (default build/linux, Linux 6.1; `fetch-linux.sh --kernel 6.12` makes
# build/linux-6.12, which boots with what 6.12 needs on QEMU 7.2, below).
# A description without a "cxl" topology boots a
# plain q35. --memory-windows: the windows Linux's init puts a region behind
# and writes records through (cxl_memory= on the kernel's command line; a
# group of `cxl-platform-tool memory-groups <description> platform`);
# default its first group, "" none. The devices' backing files stay in
# <out dir>/memory for render-platform's check of where the records landed.
#
# Writes <out dir>/{debug.log (the firmware's debug console: OVMF, the PEIM,
# the driver's debug sink), com1.log (the driver's lines, then the kernel's
# console), com2.log (the driver's lines, then OVMF's console), linux.jsonl
# (the init's report, Harness/Linux/LINUX-REPORT.md), qemu.log, and for a CXL
# topology platform-cedt.bin, the CEDT the PEIM reads from fw_cfg opt/cxl/cedt,
# and when the description gives them platform-qtg.bin, its QTG table (fw_cfg
# opt/cxl/qtg, for the PEIM's CEDT HOB), and platform-generic-ports.bin, the
# host bridges' performance (fw_cfg opt/cxl/generic-ports, for the platform's
# SRAT and HMAT; QEMU then puts the CPUs and RAM in NUMA node 0, so that it
# builds the SRAT the generic ports join)}.
# Exit status: 0 Linux reported and powered off; 2 the description is
# refused (nothing booted); 3 the boot timed out; 1 anything else.
set -Eeuo pipefail

usage() {
  echo "usage: $0 --tool <cxl-platform-tool> --platform <images dir> [--linux <dir>] [--timeout <s>] [--memory-windows <K,K...>] <description.json> <out dir>" >&2
  exit 64
}

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
tool="" platform="" linux=$here/../../build/linux limit=120 windows=default
while [ $# -gt 0 ]; do
  case $1 in
    --tool) tool=${2:-}; shift 2 ;;
    --platform) platform=${2:-}; shift 2 ;;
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
[ $# -eq 2 ] && [ -n "$tool" ] && [ -n "$platform" ] || usage
description=$1 out=$2
# The guest's RAM (MiB): -m, and NUMA node 0's memory when there is one.
ram_mib=512

fail() { echo "boot-platform: FAILED: $*" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/qemu-steps.sh
source "$here/qemu-steps.sh"
command -v qemu-system-x86_64 >/dev/null 2>&1 || fail "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)"
# run_qemu boots the images these name: the platform's, not Debian's OVMF.
CXL_OVMF_CODE=$platform/OVMF_CODE.fd CXL_OVMF_VARS=$platform/OVMF_VARS.fd
[ -s "$CXL_OVMF_CODE" ] && [ -s "$CXL_OVMF_VARS" ] || fail "no platform images in $platform (run Tools/build-cxl-qemu-platform.sh)"
[ -s "$linux/vmlinuz" ] || fail "no kernel at $linux/vmlinuz (run Harness/Linux/fetch-linux.sh)"
[ -s "$linux/initramfs.cpio" ] || fail "no initramfs at $linux/initramfs.cpio (run Harness/Linux/fetch-linux.sh)"
[ -x "$tool" ] || fail "no cxl-platform-tool at $tool"

mkdir -p "$out"
out=$(readlink -f "$out")
rm -f "$out"/{debug.log,com1.log,com2.log,linux.jsonl,qemu.log,platform-cedt.bin,platform-qtg.bin,platform-generic-ports.bin}
memory="$out/memory"
rm -rf "$memory"
mkdir -p "$memory"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cxl-platform.XXXXXX")
# QEMU makes the backing files, sparse; they stay for the check of Linux's records.
trap 'rm -rf "$scratch"' EXIT

machine_args "$tool" "$description" "$memory" "$scratch/machine.args"
[ ${#machine[@]} -gt 0 ] || machine=(-machine q35)
if [ "$windows" = default ]; then
  windows=$("$tool" memory-groups "$description" platform | head -n 1) || fail "cxl-platform-tool memory-groups failed"
fi
# The PEIM's CXL windows: the CEDT QEMU builds for this command line, written
# from the same description (CxlQemuPkg/Readme.md says why not QEMU's own).
if [ "${machine[1]:-}" = "q35,cxl=on" ]; then
  "$tool" qemu-cedt "$description" "$out/platform-cedt.bin" || fail "cxl-platform-tool qemu-cedt failed"
  machine+=(-fw_cfg name=opt/cxl/cedt,file="$out/platform-cedt.bin")
  # Each written only when the description gives it (the tool says so otherwise).
  "$tool" qemu-qtg "$description" "$out/platform-qtg.bin" >/dev/null || fail "cxl-platform-tool qemu-qtg failed"
  [ ! -e "$out/platform-qtg.bin" ] || machine+=(-fw_cfg name=opt/cxl/qtg,file="$out/platform-qtg.bin")
  "$tool" qemu-generic-ports "$description" "$out/platform-generic-ports.bin" >/dev/null || fail "cxl-platform-tool qemu-generic-ports failed"
  if [ -e "$out/platform-generic-ports.bin" ]; then
    machine+=(-fw_cfg name=opt/cxl/generic-ports,file="$out/platform-generic-ports.bin"
      -object memory-backend-ram,id=numa0,size=${ram_mib}M -numa node,nodeid=0,memdev=numa0)
  fi
fi
cp "$CXL_OVMF_VARS" "$scratch/vars.fd"

# The kernel's line, from what fetch-linux.sh recorded ("6.12.95+deb12-amd64").
# Linux 6.12 on QEMU 7.2 (FIRMWARE-NOTES.md): cxl_pci fails every device
# without pcie_ports=compat, and committing a region warns that the CPU cache
# cannot be synchronized unless the CPU claims no hypervisor. It also logs the
# AML's Debug stores (the QTG _DSM's input and answer) and its own debug lines
# on QoS classes: cxl_acpi's, and cxl_core's performance computation (cdat.c).
kernel=$(cat "$linux/kernel-version" 2>/dev/null || true)
extras="" cpu=()
if [[ $kernel =~ ^([0-9]+)\.([0-9]+)[.-] ]] && { [ "${BASH_REMATCH[1]}" -gt 6 ] || { [ "${BASH_REMATCH[1]}" -eq 6 ] && [ "${BASH_REMATCH[2]}" -ge 12 ]; }; }; then
  extras=" pcie_ports=compat acpi.aml_debug_output=1 cxl_acpi.dyndbg=+p dyndbg=\"file drivers/cxl/core/cdat.c +p\""
  cpu=(-cpu qemu64,-hypervisor)
fi

echo "==> booting Linux $(cat "$linux/kernel-version" 2>/dev/null) on the CXL QEMU platform, $(basename "$description") (timeout $limit s)"
# COM1 is the kernel's console, COM4 (ttyS3, 0x2E8) only the init's report.
run_qemu boot-platform "$limit" "$out" "$scratch/vars.fd" "${machine[@]}" "${cpu[@]}" -m $ram_mib \
  -debugcon file:"$out/debug.log" -global isa-debugcon.iobase=0x402 \
  -kernel "$linux/vmlinuz" -initrd "$linux/initramfs.cpio" -append "console=ttyS0 panic=-1 quiet loglevel=4${windows:+ cxl_memory=$windows}$extras" \
  -serial file:"$out/com1.log" -serial file:"$out/com2.log" -serial null -serial file:"$out/linux.jsonl"
grep -q '"kind":"done"' "$out/linux.jsonl" 2>/dev/null ||
  fail "QEMU ended after $QEMU_ELAPSED s but the init's report has no done line (kernel console: $out/com1.log)"
echo "==> Linux reported and powered off after $QEMU_ELAPSED s"
