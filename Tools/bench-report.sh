#!/usr/bin/env bash
# Writes the Markdown report of one ./bench run (docs/PERFORMANCE.md) to
# standard output, from that run's directory: the figures ./bench measured
# (figures.sh, its variables as `declare -p` printed them) and the outputs
# the report quotes (bench.txt, ports-warm.txt, ports-cold.txt).
#
#   Tools/bench-report.sh <bench run directory>
#
# ./bench measures, then calls this; run on a kept run directory
# (build/bench/bench.latest) it writes that run's report again.
set -Eeuo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 <bench run directory>" >&2
  exit 64
fi
logs=$1
for file in figures.sh bench.txt ports-warm.txt ports-cold.txt; do
  if [ ! -f "$logs/$file" ]; then
    echo "bench-report: $logs/$file is missing (not a directory of a ./bench run that got to its report)" >&2
    exit 1
  fi
done
# The run's own record, written by ./bench (not input from elsewhere).
# shellcheck source=/dev/null
source "$logs/figures.sh"

# The figures below are the variables figures.sh sets.
# shellcheck disable=SC2154
cat <<EOF
# Performance and footprint

Written by \`./bench\` on $written on a machine with $cores cores.
Boots: $versions.
The figures only: what they show, and what was done about them, is in \`docs/PERFORMANCE-NOTES.md\`.

## Operations (Google Benchmark, host build over the emulated platform)

\`build/host/Test/Benchmarks/CxlOperationsBenchmark --benchmark_min_time=0.2 --benchmark_repetitions=5\`,
full CEDT HOB (255 windows, 255 QTG entries). Argument 0: debug output off; 1: every line to the sink and both UARTs.

\`\`\`
$(grep -E '_median' "$logs/bench.txt")
\`\`\`

\`CxlPlatformGetCfmwsData\`, debug output off: index 254 / index 0 = **$ratio** (target ≤ 1.2).

## Instructions per call (callgrind, debug output off)

\`valgrind --tool=callgrind --toggle-collect=<operation> build/host/Test/Benchmarks/CxlOperationsCount <operation> <parameter> 200\`,
instructions inside the operation divided by the 200 calls; every window has 4 targets (a 48-byte record).

| Operation | Instructions per call |
|---|---|
| \`GetCfmwsCount\` | $icount |
| \`GetCfmwsData\` index 0 | $idata0 |
| \`GetCfmwsData\` index 128 | $idata128 |
| \`GetCfmwsData\` index 254 | $idata254 |

\`GetQtqId\` over QTG tables of n entries, every entry passing (the list holds the whole table); the count
includes the pool calls into the emulated boot services:

| n | Instructions per call | per n·log2 n | Pool allocations per call |
|---|---|---|---|
$qtg_rows
## Start-up port accesses

\`build/host/Test/Benchmarks/StartUpPortAccesses\`: the whole start-up with the timer-frequency HOB, on a
platform whose UARTs and Super I/O earlier firmware already set up. Timer-port reads: **$timer_reads**.

\`\`\`
$(cat "$logs/ports-warm.txt")
\`\`\`

The same start-up on a platform where nothing is set up yet (\`--cold\`), by device:

\`\`\`
$(grep -E '^start-up|^  [A-Z]' "$logs/ports-cold.txt")
\`\`\`

## Start-up in real firmware (QEMU + OVMF)

\`Harness/Boot/boot-qemu.sh [--icount 2] … Platforms/startup-timing.json\`: the consumer application
times \`LoadImage\` to the return of \`StartImage\` with the time-stamp counter for, in one boot: the
do-nothing driver, CxlPlatformDevice, the firmware-work driver (\`Harness/YardstickDrivers/FirmwareWorkDriver\`: the
same firmware calls as the driver's start-up — a protocol on its image handle, three lookups, 3 pages of
runtime-services code below 4 GiB installed on a new handle, a pool device path installed with a protocol on
another new handle — and nothing else), and the do-nothing driver again; debug output off, every input given.

Wall clock (TCG): the counter follows the host's clock.

$timing_tcg

Instructions (\`--icount 2\`): the emulated CPU's clock advances 4 ns per guest instruction, so the counter
counts guest instructions.

$timing_icount

## Linux round trip (QEMU + OVMF, TCG)

\`Harness/Boot/boot-qemu.sh … --linux build/linux Platforms/cxl-linux.json\`: OVMF, the consumer, the
driver, the CEDT built from the protocol, then Debian's kernel and the reporting initramfs (target: a warm
\`./run\` of it ≤ 30 s). The memory step (\`--memory-windows 0,2\`: a pmem region, a namespace and 32 records
written and read back with direct I/O behind each of windows 0 and 2) against a boot without it
(\`--memory-windows ""\`); its guest time is the init's \`memory_ms\`.

$linux_timing

## CXL platform for QEMU (EDK II build, QEMU + TCG)

\`Tools/build-cxl-qemu-platform.sh GCC:DEBUG\` (OVMF with CxlQemuPkg, the driver and the CEDT table
builder) on $cores cores, then one boot of each \`Edk2.cxl-qemu-platform.*\` case and Linux on the platform
(\`Harness/Boot/boot-platform.sh\`).

$platform_timing

## Image

\`build/firmware/CxlPlatformDevice.efi\` (DEBUG): **$size bytes** (target ≤ 16384).
\`build/firmware-release/CxlPlatformDevice.efi\` (RELEASE, debug output and assertions compiled out):
**$release_size bytes** (target ≤ 8192).

| Section | Virtual size | Raw size |
|---|---|---|
$sections
EOF
