#!/usr/bin/env bash
# Boots one platform description in QEMU + OVMF and keeps the serial logs.
# Shared by ./run and the end-to-end tests.
#
#   boot-qemu.sh --tool <cxl-platform-tool> --firmware <firmware build dir>
#                [--image <driver .efi>] [--linux <dir>] [--timeout <seconds>]
#                [--icount <shift>] [--memory-windows <K,K...>] <description.json> <out dir>
#
# --image: the driver image to boot (for example one an EDK II build made);
# by default the firmware build's own CxlPlatformDevice.efi. The consumer
# application and the yardstick drivers always come from the firmware build.
#
# --linux: what Harness/Linux/fetch-linux.sh made (default build/linux under
# the repo root), used only when the description boots Linux: the kernel and
# its initramfs then go on the ESP as \EFI\LINUX\VMLINUZ and
# \EFI\LINUX\INITRD.IMG, the machine gets 512 MiB and a fourth UART (ttyS3,
# 0x2E8) whose output, Linux's report, is kept as linux.jsonl.
#
# --memory-windows: the windows Linux's init puts a region behind and writes
# records through (cxl_memory= on the plan's command line); by default the
# first boot of `cxl-platform-tool memory-groups <description> consumer`,
# "" none. The devices' backing files stay in <out dir>/memory (sparse) for
# `render`'s check of where those records landed.
#
# --icount runs the emulated CPU with a virtual clock of 2^shift ns per guest
# instruction (QEMU -icount, sleep=off): its time-stamp counter then counts the
# firmware's instructions, not the emulator's own translation work, and is the
# same on every boot with the same QEMU and OVMF. It is for timing; the boot is
# slower.
#
# Writes <out dir>/{CXLPLAN.BIN,com1.log,com2.log,com3.log,qemu.log} (and
# linux.jsonl). Exit status: 0 QEMU ended by itself; 2 the description is
# refused (nothing booted); 3 the boot timed out; 1 anything else.
set -Eeuo pipefail

usage() {
  echo "usage: $0 --tool <cxl-platform-tool> --firmware <firmware build dir> [--image <driver .efi>] [--linux <dir>] [--timeout <s>] [--icount <shift>] [--memory-windows <K,K...>] <description.json> <out dir>" >&2
  exit 64
}

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
tool="" firmware="" image="" linux=$here/../../build/linux limit=120 icount=() windows=default
while [ $# -gt 0 ]; do
  case $1 in
    --tool) tool=${2:-}; shift 2 ;;
    --firmware) firmware=${2:-}; shift 2 ;;
    --image) image=${2:-}; [ -n "$image" ] || usage; shift 2 ;;
    --linux) linux=${2:-}; shift 2 ;;
    --timeout) limit=${2:-}; shift 2 ;;
    --icount)
      [[ ${2:-} =~ ^[0-9]+$ ]] && [ "$2" -le 10 ] || usage
      icount=(-icount "shift=$2,sleep=off"); shift 2 ;;
    --memory-windows)
      [ $# -ge 2 ] && [[ $2 =~ ^([0-9]+(,[0-9]+)*)?$ ]] || usage
      windows=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] && [ -n "$tool" ] && [ -n "$firmware" ] || usage
description=$1 out=$2

fail() { echo "boot: FAILED: $*" >&2; exit 1; }

# shellcheck source=SCRIPTDIR/qemu-steps.sh
source "$here/qemu-steps.sh"
app="$firmware/Harness/ConsumerApp/CxlConsumerApp.efi"
driver=${image:-$firmware/CxlPlatformDevice.efi}
noop="$firmware/Harness/YardstickDrivers/NoOpDriver/NoOpDriver.efi"
work="$firmware/Harness/YardstickDrivers/FirmwareWorkDriver/FirmwareWorkDriver.efi"

require_qemu_and_ovmf
[ -x "$tool" ] || fail "no cxl-platform-tool at $tool"
[ -s "$driver" ] || fail "no driver image at $driver"
[ -s "$app" ] || fail "no consumer application at $app"
[ -s "$noop" ] || fail "no do-nothing driver at $noop"
[ -s "$work" ] || fail "no firmware-work driver at $work"

mkdir -p "$out"
rm -f "$out"/CXLPLAN.BIN "$out"/com1.log "$out"/com2.log "$out"/com3.log "$out"/qemu.log "$out"/linux.jsonl

# The plan first: a refused description boots nothing.
status=0
"$tool" check "$description" >/dev/null 2>&1 || status=$?
[ $status -eq 2 ] && exit 2
if [ "$windows" = default ]; then
  windows=$("$tool" memory-groups "$description" consumer | head -n 1) || fail "cxl-platform-tool memory-groups failed"
fi
status=0
"$tool" plan "$description" "$out/CXLPLAN.BIN" "$windows" || status=$?
if [ $status -ne 0 ]; then
  [ $status -eq 2 ] && exit 2
  fail "cxl-platform-tool plan exited with $status"
fi
boots_linux=$("$tool" boots-linux "$description") || fail "cxl-platform-tool boots-linux failed"
if [ "$boots_linux" = yes ]; then
  [ -s "$linux/vmlinuz" ] || fail "no kernel at $linux/vmlinuz (run Harness/Linux/fetch-linux.sh)"
  [ -s "$linux/initramfs.cpio" ] || fail "no initramfs at $linux/initramfs.cpio (run Harness/Linux/fetch-linux.sh)"
fi

# A fresh ESP and variable store each boot: nothing of an earlier run leaks in.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cxl-boot.XXXXXX")
# The CXL devices' memory files: sparse, kept for the check of the records
# Linux wrote (./run keeps the last 5 run directories).
memory="$(readlink -f "$out")/memory"
rm -rf "$memory"
trap 'rm -rf "$scratch"' EXIT

# The machine (q35, and the description's CXL topology) from the tool, one argument a line.
"$tool" qemu-args "$description" "$memory" >"$scratch/machine.args" || fail "cxl-platform-tool qemu-args failed"
mapfile -t machine <"$scratch/machine.args"
mkdir -p "$memory"
esp="$scratch/esp"
mkdir -p "$esp/EFI/BOOT"
cp "$app" "$esp/EFI/BOOT/BOOTX64.EFI"
cp "$driver" "$esp/CxlPlatformDevice.efi"
cp "$out/CXLPLAN.BIN" "$esp/CXLPLAN.BIN"
# Always there; the application reads it only when the plan asks for the start-up timing.
cp "$noop" "$esp/NoOpDriver.efi"
cp "$work" "$esp/FirmwareWorkDriver.efi"
memory_mib=256 serials=()
if [ "$boots_linux" = yes ]; then
  mkdir -p "$esp/EFI/LINUX"
  cp "$linux/vmlinuz" "$esp/EFI/LINUX/VMLINUZ"
  cp "$linux/initramfs.cpio" "$esp/EFI/LINUX/INITRD.IMG"
  memory_mib=512 serials=(-serial file:"$out/linux.jsonl")
fi
cp "$CXL_OVMF_VARS" "$scratch/vars.fd"

echo "==> booting OVMF$([ "$boots_linux" = yes ] && echo ", then Linux") (timeout $limit s)"
run_qemu boot "$limit" "$out" "$scratch/vars.fd" "${machine[@]}" -m "$memory_mib" \
  -drive format=raw,file=fat:rw:"$esp" \
  -serial file:"$out/com1.log" -serial file:"$out/com2.log" -serial file:"$out/com3.log" "${serials[@]}" \
  "${icount[@]}"
echo "==> QEMU finished after $QEMU_ELAPSED s"
