#!/usr/bin/env python3
"""Boots the CXL platform for QEMU (Tools/build-cxl-qemu-platform.sh: OVMF with
CxlQemuPkg's PEIM and DXE driver, the CxlPlatformDevice driver and the CEDT
table builder) on one machine of the table below, until the boot manager
signals ready to boot for its first option, and checks what the firmware
logged:

  * the DXE core loaded the driver from the DXE volume (its "Loading driver
    <FILE_GUID>" line and its load address line), after CxlQemuDxe although
    the volume holds it first (its dependency expression waits for the
    system-information protocol), and did not report its start as failed
    (it returned EFI_SUCCESS);
  * the PEIM's lines, exactly, in the debug console log, and its read of
    the platform's CEDT from fw_cfg opt/cxl/cedt (cxl-platform-tool
    qemu-cedt, as Harness/Boot/boot-platform.sh writes it) and of its QTG
    table from opt/cxl/qtg where the case gives one;
  * the driver's PCI Express window is q35's ECAM as PlatformPei set it up;
  * the driver's COM1 and COM2 lines (all of them before OVMF's console
    starts) are the case's, and so are the lines the debug sink wrote;
  * the table builder logged its start and, at
    ready to boot, the CEDT it installed with one CFMWS per window the
    driver publishes and its size from them (or, on a machine without CXL,
    that it built none), after checking each window the driver publishes
    against QEMU's own CFMWS: equal, or, on a machine whose fw_cfg CEDT
    disagrees with QEMU's command line, the error line naming the window;
  * CxlQemuAcpiDxe's lines at ready to boot: the QTG SSDT over the CEDT
    HOB's table (none without the HOB), the SRAT with the generic ports
    of fw_cfg opt/cxl/generic-ports and the HMAT on a machine with a NUMA
    node, the refusal of a file that is no list or of a machine without an
    SRAT, and QEMU's SRAT kept without the file;
  * no assertion anywhere.

Usage: QemuPlatformBootTest.py --root R --firmware FV --tool T --qemu Q --out DIR --case NAME
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time

INSTALLED = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success"
NOT_READY = "[CXL] ERROR: InitializeCxlPlatformDevice - CXL CEDT HOB is not ready"
DRIVER_INF = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf"
BUILDER_INF = "CxlPlatformPkg/Universal/Dxe/CxlCedtTable/CxlCedtTable.inf"
BUILDER_STARTED = "[CXL] InitializeCxlCedtTable - the CEDT is replaced at ready to boot"
NO_PROTOCOL = "[CXL] CxlCedtTableReadyToBoot - no CxlPlatformProtocol: the CEDT gets no CFMWS"
NO_CEDT = "[CXL] CxlCedtTableReadyToBoot - the firmware installed no CEDT: none built"
SAME = "[CXL] CxlCedtTableReadyToBoot - each of the %d windows is the firmware's CFMWS at its base, byte for byte"
# The builder's outcome at ready to boot: its last line (the note on a missing protocol comes before it).
BUILDER_DONE = re.compile(r"\[CXL\] (ERROR: )?CxlCedtTableReadyToBoot - (?!no CxlPlatformProtocol|each of the |window [0-9]+ \[)")
INSTALLED_CEDT = re.compile(r"\[CXL\] CxlCedtTableReadyToBoot - CEDT of ([0-9]+) bytes with ([0-9]+) CFMWS installed at 0x([0-9A-F]+) in place of ([0-9]+) firmware CEDT$")
PLATFORM_DXE_INF = "CxlQemuPkg/CxlQemuDxe/CxlQemuDxe.inf"
ACPI_DXE_INF = "CxlQemuPkg/CxlQemuAcpiDxe/CxlQemuAcpiDxe.inf"
# The ACPI driver's last line at ready to boot.
ACPI_DONE = re.compile(r"CxlQemuAcpiDxe: (HMAT of |fw_cfg has no |ERROR: |SRAT of .*: (?!Success$))")
NO_GENERIC_PORTS = "CxlQemuAcpiDxe: fw_cfg has no opt/cxl/generic-ports: QEMU's SRAT stays, no HMAT"
# The QTG SSDT over the CEDT HOB's one QTG (QtgSsdtBuild's size for it), or
# none without the HOB.
QTG_SSDT = "CxlQemuAcpiDxe: SSDT of 403 bytes, \\_SB.CXLM._DSM over 1 QTGs: Success"
NO_QTG_SSDT = "CxlQemuAcpiDxe: no CEDT HOB: no QTG SSDT"
# The boot manager's first line: every DXE driver has been dispatched.
BDS_ENTRY = "[Bds] Entry..."
BOOT_LIMIT_S = 240
# From the boot manager's entry to its first ready to boot takes about a
# second: a platform without the builder fails after this, not the limit.
READY_LIMIT_S = 60


# name: (QEMU machine: a platform description or arguments, fw_cfg print level,
#        the PEIM's lines, the driver's COM1/COM2 lines, the debug sink's lines
#        until the boot manager starts, the builder's lines after its start
#        line when it installs nothing)
CASES = {
    # QEMU's CXL topology of the Linux round trip: three windows, QTG id 0.
    "cxl-linux": ("Platforms/cxl-linux.json", None,
                  ["CxlQemuPei: CEDT HOB: 3 windows, 1 QTGs",
                   "CxlQemuPei: print-level HOB: 0x80000040"],
                  [INSTALLED], [INSTALLED], None),
    # Three host bridges, a 1-way window on each and a 3-way window over all.
    "three-bridges": ("Platforms/cxl-three-bridges.json", None,
                      ["CxlQemuPei: CEDT HOB: 4 windows, 1 QTGs",
                       "CxlQemuPei: print-level HOB: 0x80000040"],
                      [INSTALLED], [INSTALLED], None),
    # A print level that is no number (a letter O for a zero): refused with
    # its line, the build's level instead.
    "junk-print-level": ("Platforms/cxl-linux.json", "0x8000004O",
                         ["CxlQemuPei: CEDT HOB: 3 windows, 1 QTGs",
                          "CxlQemuPei: ERROR: opt/cxl/print-level holds no 32-bit number: the build's level instead",
                          "CxlQemuPei: print-level HOB: 0x80000040"],
                         [INSTALLED], [INSTALLED], None),
    # QEMU's 256 windows, one more than the HOB holds: the PEIM refuses
    # window 255 and makes no HOB. Level 0x80000000 (errors alone) still
    # shows the driver's line on both UARTs: it is at error level. The
    # builder finds no protocol and installs QEMU's CHBS alone.
    "refused-hob": ("Platforms/cxl-256-windows.json", "0x80000000",
                    ["CxlQemuPei: ERROR: CFMWS 255: the HOB holds 255 windows at most: no CEDT HOB",
                     "CxlQemuPei: ERROR: no CEDT HOB: Unsupported",
                     "CxlQemuPei: print-level HOB: 0x80000000"],
                    [NOT_READY], [NOT_READY], None),
    # q35 without CXL: no CEDT, so no HOB. Level 0 silences the UARTs; the
    # sink keeps its own mask and still takes the error line. No protocol and
    # no firmware CEDT: the builder makes none.
    "no-cxl": (["-machine", "q35"], "0",
               ["CxlQemuPei: fw_cfg has no opt/cxl/cedt (no CXL host bridge or window)",
                "CxlQemuPei: print-level HOB: 0x00000000"],
               [], [NOT_READY], [NO_PROTOCOL, NO_CEDT]),
    # The fw_cfg CEDT of cxl-linux with window 1 at 4 KiB, QEMU's at 8 KiB:
    # the driver publishes the PEIM's window, the builder says where it
    # differs from QEMU's and still installs it.
    "disagreeing-cedt": ("Platforms/cxl-linux.json", None,
                         ["CxlQemuPei: CEDT HOB: 3 windows, 1 QTGs",
                          "CxlQemuPei: print-level HOB: 0x80000040"],
                         [INSTALLED], [INSTALLED],
                         ["[CXL] ERROR: CxlCedtTableReadyToBoot - window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 28 on",
                          re.compile(r"\[CXL\] CxlCedtTableReadyToBoot - CEDT of 224 bytes with 3 CFMWS installed at 0x[0-9A-F]+ in place of 1 firmware CEDT$")]),
    # A fw_cfg CEDT that is no CEDT (300 bytes counting up from 0): the PEIM
    # says so and makes no CEDT HOB; the driver's HOB is not ready, and the
    # builder keeps QEMU's CHBS with no CFMWS.
    "junk-cedt": ("Platforms/cxl-linux.json", None,
                  ["CxlQemuPei: ERROR: fw_cfg opt/cxl/cedt (300 bytes) is no CEDT: its signature is not CEDT",
                   "CxlQemuPei: ERROR: the platform's CEDT cannot be read: Volume Corrupt",
                   "CxlQemuPei: print-level HOB: 0x80000040"],
                  [NOT_READY], [NOT_READY], None),
    # The platform's QTG table of 3 groups (fw_cfg opt/cxl/qtg) and window 1
    # with QTG id 1 in the fw_cfg CEDT: the HOB holds the 3 groups, and the
    # builder says that window 1 differs from QEMU's CFMWS (id 0) in that alone.
    "qtg-table": ("Platforms/cxl-linux.json", None,
                  ["CxlQemuPei: the platform's QTG table: 3 groups from fw_cfg opt/cxl/qtg",
                   "CxlQemuPei: CEDT HOB: 3 windows, 3 QTGs",
                   "CxlQemuPei: print-level HOB: 0x80000040"],
                  [INSTALLED], [INSTALLED],
                  ["[CXL] ERROR: CxlCedtTableReadyToBoot - window 1 [0x210000000-0x40FFFFFFF]: the firmware's CFMWS 1 gives QTG id 0, the protocol 1",
                   re.compile(r"\[CXL\] CxlCedtTableReadyToBoot - CEDT of 224 bytes with 3 CFMWS installed at 0x[0-9A-F]+ in place of 1 firmware CEDT$")]),
    # A fw_cfg QTG table of 3 bytes: the PEIM says why it is none, in one
    # line, and makes no CEDT HOB, as for a junk CEDT.
    "junk-qtg": ("Platforms/cxl-linux.json", None,
                 ["CxlQemuPei: ERROR: fw_cfg opt/cxl/qtg (3 bytes) is no QTG table: its size is not a multiple of 4 bytes (one UINT32 a QTG)",
                  "CxlQemuPei: print-level HOB: 0x80000040"],
                 [NOT_READY], [NOT_READY], None),
}

# The description changes of the fw_cfg CEDT (of the case's own, by default).
FW_CFG_CHANGES = {"disagreeing-cedt": lambda Topology: Topology["windows"][1].update(granularity=4096),
                  "qtg-table": lambda Topology: Topology["windows"][1].update(qtg_id=1)}
# The bytes of the fw_cfg CEDT, in place of the description's.
FW_CFG_BYTES = {"junk-cedt": bytes(I % 256 for I in range(300))}
# The bytes of fw_cfg opt/cxl/qtg (none by default).
FW_CFG_QTG = {"qtg-table": struct.pack("<3I", 16000, 3000, 7), "junk-qtg": b"\x01\x02\x03"}

# fw_cfg opt/cxl/generic-ports: {UID, read and write latency (ps), read and
# write bandwidth (MB/s)} per host bridge, or bytes that are no such list;
# the cases with a NUMA node for the CPUs and RAM (QEMU then builds an SRAT);
# and the ACPI driver's lines after its SSDT line (default: NO_GENERIC_PORTS).
GENERIC_PORTS = {
    "three-bridges": [(12, 100000, 150000, 20000, 10000), (100, 250000, 300000, 8000, 4000), (222, 418000, 488000, 200, 100)],
    "junk-print-level": bytes(19),
    # 17 records: refused on its size alone, unread.
    "disagreeing-cedt": bytes(17 * 20),
    "junk-cedt": [(12, 100000, 150000, 20000, 10000)],
}
NUMA = {"three-bridges"}
NO_HOB = {"refused-hob", "no-cxl", "junk-cedt", "junk-qtg"}
# The QTG SSDT of a case whose QTG table is not the PEIM's one-entry fill:
# three groups from fw_cfg opt/cxl/qtg.
QTG_SSDTS = {"qtg-table": "CxlQemuAcpiDxe: SSDT of 410 bytes, \\_SB.CXLM._DSM over 3 QTGs: Success"}
ACPI_LINES = {
    # QEMU's SRAT of 184 bytes (header, one CPU, three memory structures)
    # and three 32-byte generic ports; the HMAT's 40-byte header, three
    # 40-byte domains and four localities of 32 + 4 + 3 * 4 + 3 * 2 bytes.
    "three-bridges": ["CxlQemuAcpiDxe: SRAT of 280 bytes with 3 generic ports: Success",
                      "CxlQemuAcpiDxe: HMAT of 376 bytes: Success"],
    "junk-print-level": ["CxlQemuAcpiDxe: ERROR: fw_cfg opt/cxl/generic-ports (19 bytes) is no generic-port list: "
                         "its size is no whole number of 20-byte records"],
    "disagreeing-cedt": ["CxlQemuAcpiDxe: ERROR: fw_cfg opt/cxl/generic-ports (340 bytes) is no generic-port list: "
                         "it holds more than 16 records"],
    "junk-cedt": ["CxlQemuAcpiDxe: ERROR: the firmware installed no SRAT (QEMU makes one with -numa): "
                  "the generic ports of opt/cxl/generic-ports get no SRAT and no HMAT"],
}


def FileGuid(Root, Inf):
    with open(os.path.join(Root, Inf), encoding="utf-8") as File:
        return re.search(r"FILE_GUID\s*=\s*([0-9A-Fa-f-]+)", File.read()).group(1).upper()


def Text(Path):
    with open(Path, "rb") as File:
        return File.read().decode("latin-1")


def Lines(Data):
    return [L.rstrip("\r") for L in Data.split("\n")]


def Boot(Args, Out):
    """Runs QEMU until the builder's ready-to-boot outcome is logged, whole
    lines only (or the limit), and the ACPI driver's when Args.acpi_outcome
    (a firmware without the driver has none); the debug console log. Args
    may leave out generic_ports, numa and acpi_outcome (DriverOnlyBootTest)."""
    Log = os.path.join(Out, "debug.log")
    Command = [Args.qemu] + Args.machine + [
        "-m", "1G", "-vga", "none", "-nographic", "-no-reboot", "-net", "none",
        "-drive", "if=pflash,format=raw,readonly=on,file=" + os.path.join(Args.firmware, "OVMF_CODE.fd"),
        "-drive", "if=pflash,format=raw,file=" + os.path.join(Out, "vars.fd"),
        "-debugcon", "file:" + Log, "-global", "isa-debugcon.iobase=0x402",
        "-serial", "file:" + os.path.join(Out, "com1.log"), "-serial", "file:" + os.path.join(Out, "com2.log"),
        "-monitor", "none", "-display", "none"]
    if Args.print_level is not None:
        Command += ["-fw_cfg", "name=opt/cxl/print-level,string=" + Args.print_level]
    if Args.cedt is not None:
        Command += ["-fw_cfg", "name=opt/cxl/cedt,file=" + Args.cedt]
    # A caller of its own (DriverOnlyBootTest.py) gives no QTG table.
    if getattr(Args, "qtg", None) is not None:
        Command += ["-fw_cfg", "name=opt/cxl/qtg,file=" + Args.qtg]
    if getattr(Args, "generic_ports", None) is not None:
        Command += ["-fw_cfg", "name=opt/cxl/generic-ports,file=" + Args.generic_ports]
    if getattr(Args, "numa", False):
        Command += ["-object", "memory-backend-ram,id=numa0,size=1G", "-numa", "node,nodeid=0,memdev=numa0"]
    with open(os.path.join(Out, "qemu.log"), "wb") as QemuLog:
        Qemu = subprocess.Popen(Command, stdin=subprocess.DEVNULL, stdout=QemuLog, stderr=subprocess.STDOUT)
    Start = time.monotonic()
    Bds = None
    try:
        while time.monotonic() - Start < BOOT_LIMIT_S:
            if Qemu.poll() is not None:
                raise RuntimeError("QEMU ended first (status %d): %s" % (Qemu.returncode, Text(os.path.join(Out, "qemu.log"))))
            Data = Text(Log) if os.path.exists(Log) else ""
            if BDS_ENTRY in Data:
                Whole = Lines(Data)[:-1]
                Acpi = not getattr(Args, "acpi_outcome", False) or any(ACPI_DONE.match(L) for L in Whole)
                if any(BUILDER_DONE.match(L) for L in Whole) and Acpi:
                    return Data, time.monotonic() - Start
                Bds = Bds or time.monotonic()
                if time.monotonic() - Bds > READY_LIMIT_S:
                    raise RuntimeError("no CxlCedtTableReadyToBoot outcome in the debug log %d s after %r" % (READY_LIMIT_S, BDS_ENTRY))
            time.sleep(0.25)
        raise RuntimeError("no %r and CxlCedtTableReadyToBoot outcome in the debug log within %d s" % (BDS_ENTRY, BOOT_LIMIT_S))
    finally:
        if Qemu.poll() is None:
            Qemu.kill()
        Qemu.wait()


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--firmware", "--tool", "--qemu", "--out", "--case"):
        Parser.add_argument(Name, required=True)
    Args = Parser.parse_args()
    Machine, Args.print_level, PeiLines, ComLines, SinkLines, BuilderLines = CASES[Args.case]

    Out = os.path.join(Args.out, Args.case)
    shutil.rmtree(Out, ignore_errors=True)
    os.makedirs(os.path.join(Out, "memory"))
    shutil.copyfile(os.path.join(Args.firmware, "OVMF_VARS.fd"), os.path.join(Out, "vars.fd"))
    Windows = Bridges = Args.cedt = Args.qtg = None
    if Args.case in FW_CFG_QTG:
        Args.qtg = os.path.join(Out, "platform-qtg.bin")
        with open(Args.qtg, "wb") as File:
            File.write(FW_CFG_QTG[Args.case])
    if isinstance(Machine, str):
        Description = os.path.join(Args.root, Machine)
        with open(Description, encoding="utf-8") as File:
            Whole = json.load(File)
        Topology = Whole["cxl"]
        Windows, Bridges = Topology["windows"], len(Topology["host_bridges"])
        Machine = subprocess.run([Args.tool, "qemu-args", Description, os.path.join(Out, "memory")],
                                 check=True, capture_output=True, text=True).stdout.split("\n")
        Machine = [A for A in Machine if A]
        # The PEIM's windows, as boot-platform.sh writes them.
        if Args.case in FW_CFG_CHANGES:
            FW_CFG_CHANGES[Args.case](Whole["cxl"])
            Description = os.path.join(Out, "fw-cfg.json")
            with open(Description, "w", encoding="utf-8") as File:
                json.dump(Whole, File)
        Args.cedt = os.path.join(Out, "platform-cedt.bin")
        if Args.case in FW_CFG_BYTES:
            with open(Args.cedt, "wb") as File:
                File.write(FW_CFG_BYTES[Args.case])
        else:
            subprocess.run([Args.tool, "qemu-cedt", Description, Args.cedt], check=True)
    Args.machine = Machine
    Args.generic_ports, Args.numa, Args.acpi_outcome = None, Args.case in NUMA, True
    if Args.case in GENERIC_PORTS:
        Ports = GENERIC_PORTS[Args.case]
        Args.generic_ports = os.path.join(Out, "generic-ports.bin")
        with open(Args.generic_ports, "wb") as File:
            File.write(Ports if isinstance(Ports, bytes) else b"".join(struct.pack("<5I", *P) for P in Ports))

    Results = []

    def Check(Ok, What):
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Results.append(bool(Ok))

    try:
        Debug, Seconds = Boot(Args, Out)
    except RuntimeError as Error:
        print("FAIL  boot: %s (logs in %s)" % (Error, Out))
        print("0 passed, 1 failed")
        return 1
    print("booted to the boot manager's ready to boot in %.1f s (logs in %s)" % (Seconds, Out))
    DebugLines = Lines(Debug)

    # The DXE core's load lines: "Loading driver <GUID>", then the image's address and name.
    Loads = {}
    for Index, Line in enumerate(DebugLines):
        Match = re.match(r"Loading driver ([0-9A-F-]{36})$", Line)
        if Match:
            Loads.setdefault(Match.group(1), Index)
    Driver, Platform = FileGuid(Args.root, DRIVER_INF), FileGuid(Args.root, PLATFORM_DXE_INF)
    Check(Driver in Loads, "the DXE core loads the driver from the FV: Loading driver %s" % Driver)
    Check(Platform in Loads and Driver in Loads and Loads[Platform] < Loads[Driver],
          "CxlQemuDxe (%s), after the driver in the volume, is loaded before it: the driver waits for its protocol" % Platform)
    Base = None
    if Driver in Loads:
        for Line in DebugLines[Loads[Driver]:Loads[Driver] + 8]:
            Match = re.match(r"Loading driver at 0x0*([0-9A-F]+) EntryPoint=0x[0-9A-F]+ CxlPlatformDevice\.efi$", Line)
            if Match:
                Base = Match.group(1)
    Check(Base is not None, "the driver's image is loaded at an address (CxlPlatformDevice.efi)")
    Failed = [L for L in DebugLines if re.match(r"Error: Image at 0*%s start failed" % (Base or "-"), L)]
    Check(Base is not None and not Failed, "the driver's start returned EFI_SUCCESS (no 'start failed' line): %s" % Failed)
    Check("CxlQemuDxe: system information (1 CPUs) and debug sink (mask 0x80000040): Success" in DebugLines,
          "CxlQemuDxe installed the system-information protocol and the debug sink")

    # The driver's PCI Express window is the one PlatformPei programmed into
    # q35's PCIEXBAR and reserved (256 MiB): the build's fixed value, read by
    # the driver's PciExpressLib with PcdGet64.
    AutoGen = os.path.join(Args.firmware, "..", "X64", os.path.dirname(DRIVER_INF), "CxlPlatformDevice", "DEBUG", "AutoGen.c")
    Value = re.search(r"_PCD_VALUE_PcdPciExpressBaseAddress\s+(0x[0-9A-Fa-f]+)", Text(AutoGen)) if os.path.exists(AutoGen) else None
    Ecam = int(Value.group(1), 16) if Value else None
    Reserved = "Memory Allocation 0x00000000 0x%08X - 0x%08X" % (Ecam or 0, (Ecam or 0) + (256 << 20) - 1)
    Check(Ecam is not None and Reserved in DebugLines,
          "the driver's PcdPciExpressBaseAddress (%s) is q35's ECAM window as PlatformPei reserved it" % (hex(Ecam) if Ecam else None))

    Read = "CxlQemuPei: the platform's CEDT: "
    Pei = [L for L in DebugLines if L.startswith("CxlQemuPei: ") and not L.startswith(Read)
           and "timer-frequency" not in L]
    Check(Pei == PeiLines, "the PEIM's lines are %s: %s" % (PeiLines, Pei))
    if Args.cedt is not None and Args.case not in FW_CFG_BYTES:
        Want = "%s%d bytes from fw_cfg opt/cxl/cedt" % (Read, os.path.getsize(Args.cedt))
        Check([L for L in DebugLines if L.startswith(Read)] == [Want], "the PEIM read the platform's CEDT: %s" % Want)
    Check(any(re.match(r"CxlQemuPei: timer-frequency HOB: [1-9][0-9]* Hz \(PM timer at 0x608\)$", L) for L in DebugLines),
          "the PEIM timed the TSC against q35's PM timer at 0x608")

    for Com in ("com1.log", "com2.log"):
        # The driver writes both UARTs; OVMF's own console starts at the boot manager, with ESC.
        Own = [L for L in Lines(Text(os.path.join(Out, Com)).split("\x1b", 1)[0]) if L]
        Check(Own == ComLines, "%s before OVMF's console is exactly %s: %s" % (Com, ComLines, Own))
    # Until the boot manager starts: the driver's start alone (at ready to
    # boot the builder's calls into the protocol add the sink's lines of them).
    Bds = DebugLines.index(BDS_ENTRY)
    Sink = [L for L in DebugLines[:Bds] if L.startswith("[CXL]") and "CxlCedtTable" not in L]
    Check(Sink == SinkLines, "the debug sink wrote exactly %s to the debug console before the boot manager: %s" % (SinkLines, Sink))

    # The builder: its image (its place among the dispatches does not
    # matter), its start line, and at ready to boot one outcome. QEMU's CEDT is its CHBS and CFMWS only, so ours is
    # the 36-byte header, the 32-byte CHBS of each bridge and a CFMWS of 36
    # bytes and 4 per target for each window.
    Builder = FileGuid(Args.root, BUILDER_INF)
    Check(Builder in Loads, "the DXE core loads the table builder (%s)" % Builder)
    Own = [L for L in DebugLines if L.startswith("[CXL]") and "CxlCedtTable" in L]
    Check(Own[:1] == [BUILDER_STARTED] and DebugLines.index(BUILDER_STARTED) < Bds,
          "the builder's start line, before the boot manager: %s" % Own[:1])
    if BuilderLines is not None:
        Same = len(Own) == 1 + len(BuilderLines) and all(W == L if isinstance(W, str) else W.match(L) for W, L in zip(BuilderLines, Own[1:]))
        Check(Same, "the builder's lines at ready to boot are exactly %s: %s" % (BuilderLines, Own[1:]))
    else:
        # Without the driver's protocol the builder says so, and keeps QEMU's
        # CHBS alone; with it, it checks each window against QEMU's CFMWS first.
        Held = Windows if INSTALLED in SinkLines else []
        Note = [SAME % len(Held)] if INSTALLED in SinkLines else [NO_PROTOCOL]
        Size = 36 + 32 * Bridges + sum(36 + 4 * len(W["targets"]) for W in Held)
        Match = INSTALLED_CEDT.match(Own[-1]) if len(Own) == 2 + len(Note) and Own[1:-1] == Note else None
        Check(Match is not None and Match.group(1, 2, 4) == (str(Size), str(len(Held)), "1"),
              "at ready to boot, %sCEDT of %d bytes with %d CFMWS (the windows the driver publishes) in place of 1 firmware CEDT: %s"
              % ("".join(N + ", then " for N in Note), Size, len(Held), Own[1:]))

    # The ACPI driver: its image, and at ready to boot its lines, exactly.
    Check(FileGuid(Args.root, ACPI_DXE_INF) in Loads, "the DXE core loads CxlQemuAcpiDxe (%s)" % FileGuid(Args.root, ACPI_DXE_INF))
    Acpi = [L for L in DebugLines if L.startswith("CxlQemuAcpiDxe: ")]
    Want = [NO_QTG_SSDT if Args.case in NO_HOB else QTG_SSDTS.get(Args.case, QTG_SSDT)] + ACPI_LINES.get(Args.case, [NO_GENERIC_PORTS])
    Check(Acpi == Want and DebugLines.index(Acpi[0]) > Bds, "CxlQemuAcpiDxe's lines at ready to boot are exactly %s: %s" % (Want, Acpi))

    for Log in ("debug.log", "com1.log", "com2.log"):
        Asserts = [L for L in Lines(Text(os.path.join(Out, Log))) if "ASSERT" in L]
        Check(not Asserts, "no assertion in %s: %s" % (Log, Asserts))

    print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
    return 0 if all(Results) else 1


if __name__ == "__main__":
    sys.exit(Main())
