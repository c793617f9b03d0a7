#!/usr/bin/env bash
# Boots one platform description in QEMU + OVMF and keeps the three serial
# logs. Shared by ./run and the end-to-end tests.
#
#   boot-qemu.sh --tool <cxl-platform-tool> --firmware <firmware build dir>
#                [--timeout <seconds>] [--icount <shift>] <description.json> <out dir>
#
# --icount runs the emulated CPU with a virtual clock of 2^shift ns per guest
# instruction (QEMU -icount, sleep=off): its time-stamp counter then counts the
# firmware's instructions, not the emulator's own translation work, and is the
# same on every boot with the same QEMU and OVMF. It is for timing; the boot is
# slower.
#
# Writes <out dir>/{CXLPLAN.BIN,com1.log,com2.log,com3.log,qemu.log}.
# Exit status: 0 QEMU ended by itself; 2 the description is refused (nothing
# booted); 3 the boot timed out; 1 anything else.
set -Eeuo pipefail

usage() {
  echo "usage: $0 --tool <cxl-platform-tool> --firmware <firmware build dir> [--timeout <s>] [--icount <shift>] <description.json> <out dir>" >&2
  exit 64
}

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
tool="" firmware="" limit=120 icount=()
while [ $# -gt 0 ]; do
  case $1 in
    --tool) tool=${2:-}; shift 2 ;;
    --firmware) firmware=${2:-}; shift 2 ;;
    --timeout) limit=${2:-}; shift 2 ;;
    --icount)
      [[ ${2:-} =~ ^[0-9]+$ ]] && [ "$2" -le 10 ] || usage
      icount=(-icount "shift=$2,sleep=off"); shift 2 ;;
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
driver="$firmware/CxlPlatformDevice.efi"
noop="$firmware/Harness/YardstickDrivers/NoOpDriver/NoOpDriver.efi"
work="$firmware/Harness/YardstickDrivers/FirmwareWorkDriver/FirmwareWorkDriver.efi"

require_qemu_and_ovmf
[ -x "$tool" ] || fail "no cxl-platform-tool at $tool"
[ -s "$driver" ] || fail "no driver image at $driver"
[ -s "$app" ] || fail "no consumer application at $app"
[ -s "$noop" ] || fail "no do-nothing driver at $noop"
[ -s "$work" ] || fail "no firmware-work driver at $work"

mkdir -p "$out"
rm -f "$out"/CXLPLAN.BIN "$out"/com1.log "$out"/com2.log "$out"/com3.log "$out"/qemu.log

# The plan first: a refused description boots nothing.
status=0
"$tool" plan "$description" "$out/CXLPLAN.BIN" || status=$?
if [ $status -ne 0 ]; then
  [ $status -eq 2 ] && exit 2
  fail "cxl-platform-tool plan exited with $status"
fi

# A fresh ESP and variable store each boot: nothing of an earlier run leaks in.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cxl-boot.XXXXXX")
# The CXL devices' memory files: sparse, but their full size on paper, so gone after the boot.
memory="$(readlink -f "$out")/memory"
rm -rf "$memory"
trap 'rm -rf "$scratch" "$memory"' EXIT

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
cp "$CXL_OVMF_VARS" "$scratch/vars.fd"

echo "==> booting OVMF (timeout $limit s)"
run_qemu boot "$limit" "$out" "$scratch/vars.fd" "${machine[@]}" -m 256 \
  -drive format=raw,file=fat:rw:"$esp" \
  -serial file:"$out/com1.log" -serial file:"$out/com2.log" -serial file:"$out/com3.log" \
  "${icount[@]}"
echo "==> QEMU finished after $QEMU_ELAPSED s"
