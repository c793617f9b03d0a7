#!/usr/bin/env python3
"""Shows what a boot of the CXL QEMU platform (Harness/Boot/boot-platform.sh)
logged: the firmware's side (CxlQemuPkg's lines, the DXE core loading the
driver from its volume, the driver's lines on COM2 and through the debug
sink, the CEDT table builder's lines) and Linux's view of the CEDT (the
table it read, its root decoders, "CXL Window" lines and CXL log lines;
Harness/Linux/LINUX-REPORT.md), with the table Linux read set against the
one the builder installed.

Usage: render-platform-boot.py <tree root> <run dir>
Exit status: 0 the driver was dispatched, started, asserted nothing,
Linux's report is complete and its CEDT is the one the builder installed
(or neither has one); 1 otherwise.
"""

import json
import os
import re
import sys

DRIVER_INF = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf"
BUILDER_EVENT = "CxlCedtTableReadyToBoot - "
INSTALLED = re.compile(r"\[CXL\] CxlCedtTableReadyToBoot - CEDT of ([0-9]+) bytes with ([0-9]+) CFMWS installed at 0x([0-9A-Fa-f]+) in place of ([0-9]+) firmware CEDT$")
NONE_BUILT = "[CXL] CxlCedtTableReadyToBoot - the firmware installed no CEDT: none built"


def Text(Path):
    if not os.path.exists(Path):
        return ""
    with open(Path, "rb") as File:
        return File.read(16 << 20).decode("latin-1")


def Lines(Data):
    return [L.rstrip("\r") for L in Data.split("\n") if L.rstrip("\r")]


def Main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 64
    Root, Run = sys.argv[1], sys.argv[2]
    with open(os.path.join(Root, DRIVER_INF), encoding="utf-8") as File:
        Guid = re.search(r"FILE_GUID\s*=\s*([0-9A-Fa-f-]+)", File.read()).group(1).upper()
    Debug = Lines(Text(os.path.join(Run, "debug.log")))
    Problems = []

    print("-- Firmware (debug console, COM2)")
    for Line in Debug:
        if Line.startswith(("CxlQemuPei: ", "CxlQemuDxe: ")):
            print("  " + Line)
    Loaded = "Loading driver %s" % Guid in Debug
    Base = next((M.group(1) for M in (re.match(r"Loading driver at 0x0*([0-9A-F]+) .* CxlPlatformDevice\.efi$", L) for L in Debug) if M), None)
    Failed = Base is not None and any(re.match(r"Error: Image at 0*%s start failed" % Base, L) for L in Debug)
    print("  driver %s: %s" % (Guid, "loaded by the DXE core from the DXE volume" if Loaded else "NOT loaded"))
    print("  its start: %s" % ("failed" if Failed else "EFI_SUCCESS" if Base else "-"))
    Problems += [] if Loaded and Base and not Failed else ["the driver was not dispatched and started"]
    # The driver's own lines: COM2 before OVMF's console (which starts with ESC).
    for Line in Lines(Text(os.path.join(Run, "com2.log")).split("\x1b", 1)[0]):
        print("  COM2: " + Line)
    for Line in Debug:
        if Line.startswith("[CXL]") and "CxlCedtTable" not in Line:
            print("  sink: " + Line)
    Builder = [L for L in Debug if L.startswith("[CXL]") and "CxlCedtTable" in L]
    for Line in Builder:
        print("  builder: " + Line)
    Outcome = [L for L in Builder if BUILDER_EVENT in L and "no CxlPlatformProtocol" not in L]
    Asserts = [L for L in Debug if "ASSERT" in L]
    for Line in Asserts:
        print("  " + Line)
    Problems += ["%d assertion(s)" % len(Asserts)] if Asserts else []

    print("-- Linux")
    Done = False
    Cedts = []
    for Line in Lines(Text(os.path.join(Run, "linux.jsonl"))):
        try:
            Event = json.loads(Line)
        except ValueError:
            print("  damaged line: %r" % Line[:120])
            Problems.append("a damaged line in Linux's report")
            continue
        Kind = Event.get("kind")
        if Kind == "decoder":
            print("  %s: start %s size %s ways %s granularity %s targets %s ram %s pmem %s type2 %s type3 %s locked %s" % tuple(
                str(Event.get(K, "")) for K in ("name", "start", "size", "interleave_ways", "interleave_granularity", "target_list",
                                               "cap_ram", "cap_pmem", "cap_type2", "cap_type3", "locked")))
        elif Kind == "iomem":
            print("  /proc/iomem %s-%s : %s" % (Event.get("start"), Event.get("end"), Event.get("name")))
        elif Kind in ("log", "insmod-failed"):
            print("  %s: %s" % (Kind, Event.get("text", Event.get("message", ""))))
        elif Kind == "cedt":
            Cedts.append(Event)
        elif Kind == "done":
            Done = True
            print("  done: %s root decoders" % Event.get("decoders"))
    Problems += [] if Done else ["Linux's report has no done line"]

    # The table Linux read against the one the builder says it installed.
    print("-- CEDT: the builder's against Linux's")
    Installed = INSTALLED.match(Outcome[0]) if len(Outcome) == 1 else None
    Cedt = Cedts[0] if len(Cedts) == 1 else {}
    Hex, Address, Tables = str(Cedt.get("hex", "")), str(Cedt.get("address", "")), Cedt.get("tables")
    Length = len(Hex) // 2 if re.fullmatch(r"(?:[0-9a-f]{2})*", Hex) else None
    print("  Linux: %s" % ("%s bytes at %s, %s CEDT listed" % (Length, Address or "-", Tables) if Cedt else "no cedt line"))
    if len(Cedts) != 1:
        Problems.append("Linux's report has %d cedt lines, not 1" % len(Cedts))
    elif Installed:
        Size, Windows, Where, Replaced = int(Installed.group(1)), Installed.group(2), int(Installed.group(3), 16), Installed.group(4)
        print("  builder: %d bytes with %s CFMWS at 0x%X, %s firmware CEDT replaced" % (Size, Windows, Where, Replaced))
        Seen = int(Address, 16) if re.fullmatch(r"0x[0-9A-Fa-f]+", Address) else None
        Same = Tables == 1 and Seen == Where and Length == Size
        print("  %s" % ("Linux read the CEDT the builder installed" if Same else "Linux did NOT read the CEDT the builder installed"))
        if not Same:
            Problems.append("Linux's CEDT (%s bytes at %s, %s listed) is not the builder's (%d bytes at 0x%X, 1 listed)" % (Length, Address or "-", Tables, Size, Where))
    elif Outcome == [NONE_BUILT]:
        Same = Tables == 0 and Hex == "" and Address == ""
        print("  builder: none built (the firmware has no CEDT); Linux %s" % ("has none either" if Same else "has one"))
        if not Same:
            Problems.append("the builder built no CEDT, yet Linux read one (%s bytes at %s)" % (Length, Address or "-"))
    else:
        print("  builder: %s" % ("no outcome line" if not Outcome else " / ".join(Outcome)))
        Problems.append("the builder installed no CEDT: %s" % ("no outcome line" if not Outcome else " / ".join(Outcome)))

    for Problem in Problems:
        print("FAILED: " + Problem)
    return 1 if Problems else 0


if __name__ == "__main__":
    sys.exit(Main())
