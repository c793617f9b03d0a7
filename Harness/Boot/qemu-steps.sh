# The steps every boot script of the harness takes with QEMU, sourced by
# boot-qemu.sh, boot-platform.sh and boot-linux.sh: the checks that QEMU and
# OVMF are there, the description's machine as QEMU's arguments, and one
# bounded QEMU run with its logs. The caller defines fail().

# shellcheck source=SCRIPTDIR/../../Tools/ovmf.env
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../Tools/ovmf.env"

require_qemu_and_ovmf() {
  command -v qemu-system-x86_64 >/dev/null 2>&1 || fail "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)"
  [ -r "$CXL_OVMF_CODE" ] && [ -r "$CXL_OVMF_VARS" ] || fail "no OVMF images at $CXL_OVMF_CODE and $CXL_OVMF_VARS (Debian package ovmf)"
}

# machine_args <tool> <description> <memory dir> <file>: the description's
# machine as QEMU's arguments (cxl-platform-tool qemu-args, one a line in
# <file>), read into the array machine. Exits 2 when the tool refuses the
# description; fails on any other status.
machine_args() {
  local status=0
  "$1" qemu-args "$2" "$3" >"$4" || status=$?
  if [ $status -ne 0 ]; then
    [ $status -eq 2 ] && exit 2
    fail "cxl-platform-tool qemu-args exited with $status"
  fi
  # shellcheck disable=SC2034  # the caller's array
  mapfile -t machine <"$4"
}

# run_qemu <label> <timeout s> <out dir> <vars.fd copy> <qemu arguments...>
# Boots OVMF (its code read-only, the given variable store) with the
# arguments, QEMU's own output in <out dir>/qemu.log, and sets QEMU_ELAPSED
# (seconds). Returns when QEMU ended by itself; exits 3 on the time-out and 1
# on any other failure. TCG only (KVM stops with an internal error,
# emulation failure, on these machines); no stdin, so CI cannot block it.
run_qemu() {
  local label=$1 limit=$2 out=$3 vars=$4 start status=0
  shift 4
  start=$(date +%s.%N)
  timeout --kill-after=5 "$limit" qemu-system-x86_64 "$@" -vga none -nographic -no-reboot \
    -drive if=pflash,format=raw,readonly=on,file="$CXL_OVMF_CODE" \
    -drive if=pflash,format=raw,file="$vars" \
    -monitor none -display none -net none \
    </dev/null >"$out/qemu.log" 2>&1 || status=$?
  QEMU_ELAPSED=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    echo "$label: FAILED: boot timed out after $limit s (logs in $out)" >&2
    exit 3
  fi
  if [ $status -ne 0 ]; then
    echo "$label: FAILED: QEMU exited with status $status after $QEMU_ELAPSED s; its output:" >&2
    cat "$out/qemu.log" >&2
    exit 1
  fi
}
