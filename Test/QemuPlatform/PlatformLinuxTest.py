#!/usr/bin/env python3
"""./run --platform's boot as a test: the CXL QEMU platform (OVMF with
CxlQemuPkg, the driver and the CEDT table builder) on a description of the
table below, Debian's kernel started by OVMF with -kernel/-initrd
(Harness/Boot/boot-platform.sh). The driver is dispatched and publishes,
nothing asserts, the report (cxl-platform-tool render-platform) renders with
status 0 (Linux read the CEDT the builder installed, and each window matches
QEMU's CFMWS for the description's topology), and against the reference
boot of the same topology on Debian's own OVMF with QEMU's CEDT
(Linux.Reference's report, or booted here with Harness/Linux/boot-linux.sh):

  * Linux lists one CEDT, at the address the builder logged, of the size
    it logged, with one CFMWS per window of the description;
  * its CFMWS are the reference table's byte for byte, in order, and so are
    its CHBS (the builder keeps the firmware's);
  * Linux's root decoders and "CXL Window" lines are the reference boot's,
    and cxl_acpi took the table (settled "bound").

On a machine whose CEDT HOB the PEIM refuses (QEMU's 256 windows, one more
than the HOB holds) the firmware's debug log shows instead: the PEIM's line
naming window 255 and its "no CEDT HOB" line, no HOB line; the DXE core
loading the driver, the driver's "not ready" line (on both UARTs too), its
start ending in EFI_SUCCESS (the DXE core logs no "start failed" for its
image), no protocol installed; the builder's "no CxlPlatformProtocol" line
and its CEDT of 0 CFMWS. Linux reads that table at the builder's address:
QEMU's CHBS (the reference boot's), no CFMWS, no decoder, no "CXL Window"
line, cxl_acpi bound. ./run --platform's report is not asked here.

Usage: PlatformLinuxTest.py --root R --platform DIR --tool T --linux DIR [--reference linux.jsonl] --out DIR --case NAME
"""

import argparse
import json
import os
import re
import subprocess
import sys

DRIVER_INF = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf"
INSTALLED = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success"
BUILT = re.compile(r"\[CXL\] CxlCedtTableReadyToBoot - CEDT of ([0-9]+) bytes with ([0-9]+) CFMWS installed at 0x([0-9A-F]+) in place of 1 firmware CEDT$")
# What the firmware logs when the PEIM refuses QEMU's window 255.
REFUSED_PEIM = ["CxlQemuPei: ERROR: CFMWS 255: the HOB holds 255 windows at most: no CEDT HOB",
                "CxlQemuPei: ERROR: no CEDT HOB: Unsupported"]
NOT_READY = "[CXL] ERROR: InitializeCxlPlatformDevice - CXL CEDT HOB is not ready"
NO_PROTOCOL = "[CXL] CxlCedtTableReadyToBoot - no CxlPlatformProtocol: the CEDT gets no CFMWS"
PROTOCOL_GUID = "7708C163-DBE5-4C66-A1EF-7E9DC1EDC615"  # gCxlPlatformProtocolGuid

# name: (the description booted on the platform and, without --reference, on
#        Debian's OVMF; whether the PEIM builds its CEDT HOB and the driver
#        publishes its windows)
CASES = {
    "cxl-linux": ("Platforms/cxl-linux.json", True),
    "three-bridges": ("Platforms/cxl-three-bridges.json", True),
    "refused-hob": ("Platforms/cxl-256-windows.json", False),
}


def Events(Path, Kinds):
    with open(Path, encoding="utf-8") as File:
        return [E for E in (json.loads(L) for L in File if L.strip()) if E.get("kind") in Kinds]


def Subtables(Hex, Type):
    """The subtables of one type of a CEDT given as hex, in table order."""
    Table = bytes.fromhex(Hex)
    Found, Offset = [], 36
    while Offset + 4 <= len(Table):
        Length = int.from_bytes(Table[Offset + 2:Offset + 4], "little")
        if Length < 4:
            break
        if Table[Offset] == Type:
            Found.append(Table[Offset:Offset + Length].hex())
        Offset += Length
    return Found


def LogLines(Path):
    with open(Path, "rb") as File:
        return [L.rstrip("\r") for L in File.read().decode("latin-1").split("\n")]


def CheckRefusedFirmware(Check, Root, Out, Debug, Topology):
    """The firmware's lines of a boot whose CEDT HOB the PEIM refuses."""
    # The platform's CEDT: the header, a CHBS a bridge and a CFMWS of 36 + 4 a target a window.
    Size = 36 + 32 * len(Topology["host_bridges"]) + sum(36 + 4 * len(W["targets"]) for W in Topology["windows"])
    Seen = [L for L in Debug if L.startswith("CxlQemuPei: the platform's CEDT: ")]
    Check(Seen == ["CxlQemuPei: the platform's CEDT: %d bytes from fw_cfg opt/cxl/cedt" % Size],
          "the PEIM read the platform's CEDT of %d bytes (%d windows): %s" % (Size, len(Topology["windows"]), Seen))
    At = [I for I, L in enumerate(Debug) if L == REFUSED_PEIM[0]]
    Check(len(At) == 1 and Debug[At[0] + 1:At[0] + 2] == REFUSED_PEIM[1:],
          "the PEIM refused window 255, then the HOB: %s" % [L for L in Debug if L.startswith("CxlQemuPei: ERROR")])
    Check(not [L for L in Debug if L.startswith("CxlQemuPei: CEDT HOB:")], "the PEIM logged no CEDT HOB")

    with open(os.path.join(Root, DRIVER_INF), encoding="utf-8") as File:
        Guid = re.search(r"FILE_GUID\s*=\s*([0-9A-Fa-f-]+)", File.read()).group(1).upper()
    Load = [I for I, L in enumerate(Debug) if L == "Loading driver " + Guid]
    Base = None
    for Line in Debug[Load[0]:Load[0] + 8] if Load else []:
        Match = re.match(r"Loading driver at 0x0*([0-9A-F]+) EntryPoint=0x[0-9A-F]+ CxlPlatformDevice\.efi$", Line)
        Base = Match.group(1) if Match else Base
    Check(len(Load) == 1 and Base is not None, "the DXE core loaded the driver (%s) at 0x%s" % (Guid, Base))
    Said = [I for I, L in enumerate(Debug) if L == NOT_READY]
    Check(len(Said) == 1 and Load and Said[0] > Load[0], "the driver said, once, after its load: %s" % NOT_READY)
    for Com in ("com1.log", "com2.log"):
        # Its lines come before the kernel's console (COM1) and OVMF's (COM2, from ESC on).
        Own = [L for L in LogLines(os.path.join(Out, Com)) if L.startswith("[CXL]")]
        Check(Own == [NOT_READY], "%s has the driver's one line: %s" % (Com, Own))
    # The DXE core logs "Error: Image at <base> start failed: <status>" for
    # an image whose entry point returned an error, and nothing otherwise.
    Failed = [L for L in Debug if Base and re.match(r"Error: Image at 0*%s start failed" % Base, L)]
    Check(Base is not None and not Failed, "the driver's start returned EFI_SUCCESS (no 'start failed' line for its image): %s" % Failed)
    Installed = [L for L in Debug if L == INSTALLED or L.startswith("InstallProtocolInterface: " + PROTOCOL_GUID)]
    Check(not Installed, "no CxlPlatformProtocol was installed: %s" % Installed)
    for Log in ("debug.log", "com1.log", "com2.log"):
        Asserts = [L for L in LogLines(os.path.join(Out, Log)) if "ASSERT" in L]
        Check(not Asserts, "no assertion in %s: %s" % (Log, Asserts))
    Builder = [L for L in Debug if L.startswith("[CXL] CxlCedtTableReadyToBoot - ")]
    Check(len(Builder) == 2 and Builder[0] == NO_PROTOCOL and BUILT.match(Builder[1]),
          "the builder found no protocol and installed its CEDT: %s" % Builder)


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--platform", "--tool", "--linux", "--out", "--case"):
        Parser.add_argument(Name, required=True)
    Parser.add_argument("--reference")
    Args = Parser.parse_args()
    Path, Published = CASES[Args.case]
    Description = os.path.join(Args.root, Path)
    with open(Description, encoding="utf-8") as File:
        Topology = json.load(File)["cxl"]
    # The windows our CEDT and Linux have: QEMU's, or none when the HOB is refused.
    Windows = len(Topology["windows"]) if Published else 0
    Results = []

    def Check(Ok, What):
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Results.append(bool(Ok))

    def Finish():
        print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
        return 0 if all(Results) else 1

    Reference = Args.reference
    if Reference is None:
        Run = os.path.join(Args.out, "reference")
        Boot = subprocess.run([os.path.join(Args.root, "Harness/Linux/boot-linux.sh"), "--tool", Args.tool, "--linux", Args.linux,
                               "--timeout", "180", Description, Run], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        print(Boot.stdout + Boot.stderr)
        Check(Boot.returncode == 0, "the reference boot (Debian's OVMF, QEMU's CEDT) reported (boot-linux.sh exit %d)" % Boot.returncode)
        if Boot.returncode != 0:
            return Finish()
        Reference = os.path.join(Run, "linux.jsonl")

    Out = os.path.join(Args.out, "platform")
    Boot = subprocess.run([os.path.join(Args.root, "Harness/Boot/boot-platform.sh"), "--tool", Args.tool, "--platform", Args.platform,
                           "--linux", Args.linux, "--timeout", "180", Description, Out],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    print(Boot.stdout + Boot.stderr)
    Check(Boot.returncode == 0, "Linux booted on the platform and reported (boot-platform.sh exit %d)" % Boot.returncode)
    if Boot.returncode != 0:
        return Finish()

    Debug = LogLines(os.path.join(Out, "debug.log"))
    Render = subprocess.run([Args.tool, "render-platform", Description, os.path.join(Args.root, DRIVER_INF), Out],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    print(Render.stdout + Render.stderr)
    Check(Render.returncode == 0, "the driver was dispatched and started, nothing asserted, the report is complete, Linux read the builder's CEDT")
    Lines = Render.stdout.splitlines()
    if Published:
        Matching = [L for L in Lines if re.match(r"  window [0-9]+ \[0x[0-9a-f]+-0x[0-9a-f]+\]: Linux's decoder0\.[0-9]+ matches QEMU's CFMWS$", L)]
        Check(len(Matching) == Windows and "  each CFMWS of Linux's CEDT is byte for byte QEMU's CFMWS it was built from" in Lines
              and "  Linux's verdict: accepted the table, %d root decoders from %d CFMWS" % (Windows, Windows) in Lines,
              "the report's verdict: each of the %d windows matches QEMU's CFMWS, decoder and bytes: %s" % (Windows, Matching))
        Check(("  COM2: " + INSTALLED) in Lines, "the driver published its protocol")
    else:
        Verdict = "  the PEIM refused QEMU's CEDT (CFMWS 255: the HOB holds 255 windows at most): no window is published, and Linux made no root decoder"
        Check(Verdict in Lines, "the report's verdict: %s" % Verdict.strip())
        CheckRefusedFirmware(Check, Args.root, Out, Debug, Topology)

    Built = [M for M in (BUILT.match(L) for L in Debug) if M]
    Check(len(Built) == 1 and int(Built[0].group(2)) == Windows,
          "the builder logged one CEDT installed, with %d windows: %s" % (Windows, [M.group(0) for M in Built]))

    Ours = Events(os.path.join(Out, "linux.jsonl"), ("decoder", "iomem", "cedt", "done"))
    Theirs = Events(Reference, ("decoder", "iomem", "cedt", "done"))
    Cedt = [E for E in Ours if E["kind"] == "cedt"]
    RefCedt = [E for E in Theirs if E["kind"] == "cedt"]
    Check(len(Cedt) == 1 and Cedt[0]["tables"] == 1, "Linux lists one CEDT: %s" % [(E["address"], E["tables"]) for E in Cedt])
    if len(Built) == 1 and len(Cedt) == 1 and len(RefCedt) == 1:
        Size, Address = int(Built[0].group(1)), int(Built[0].group(3), 16)
        Hex = Cedt[0]["hex"]
        Check(Cedt[0]["address"] and int(Cedt[0]["address"], 16) == Address,
              "Linux found it at the builder's address 0x%X: %s" % (Address, Cedt[0]["address"]))
        Check(len(Hex) == 2 * Size and int.from_bytes(bytes.fromhex(Hex[8:16]), "little") == Size,
              "its length is the builder's %d bytes: %d" % (Size, len(Hex) // 2))
        Mine, Ref = Subtables(Hex, 1), Subtables(RefCedt[0]["hex"], 1)
        if Published:
            Check(len(Mine) == Windows and Mine == Ref, "its %d CFMWS are the reference table's byte for byte: %s" % (len(Ref), Mine))
        else:
            Check(not Mine and len(Ref) == len(Topology["windows"]),
                  "it has no CFMWS (the reference table has QEMU's %d): %s" % (len(Ref), Mine))
        Check(Subtables(Hex, 0) == Subtables(RefCedt[0]["hex"], 0) and Subtables(Hex, 0),
              "its CHBS are the reference table's (the firmware's, kept)")
    else:
        Check(False, "one builder line, one cedt line here and in the reference report")
    for Kind in ("decoder", "iomem"):
        Mine = [E for E in Ours if E["kind"] == Kind]
        Ref = [E for E in Theirs if E["kind"] == Kind] if Published else []
        Check(Mine == Ref and len(Mine) == Windows, "Linux's %s lines are %d (the reference boot's when published): %s" % (Kind, Windows, Mine))
    # What Linux made of the memory devices, their endpoint decoders and the
    # bridges' ports and decoders: the reference boot's, order aside (memN
    # and the ACPI0016 instance are numbered in probe order).
    def Topology_(Path):
        Lines = Events(Path, ("memdev", "endpoint-decoder", "port", "port-decoder"))
        return sorted(json.dumps({K: V for K, V in E.items() if K != "uport"}, sort_keys=True) for E in Lines)
    Mine, Ref = Topology_(os.path.join(Out, "linux.jsonl")), Topology_(Reference)
    Devices = sum(1 for E in Events(Reference, ("memdev",)))
    Check(Mine == Ref and (Devices == len(Topology["type3_devices"])),
          "Linux's %d memory devices, their decoders and the bridges' ports are the reference boot's: %s" % (Devices, Mine))

    # The memory step: each boot's windows (cxl-platform-tool memory-groups),
    # the first in this boot, the others in boots of their own; every record
    # where QEMU's decode puts it (render-platform's check).
    Groups = subprocess.run([Args.tool, "memory-groups", Description, "platform"], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=60).stdout.split()
    Check(Published == bool(Groups), "the windows take boots %s" % Groups)
    for N, Group in enumerate(Groups):
        Dir, Text = Out, Lines
        if N > 0:
            Dir = os.path.join(Args.out, "platform-boot-%d" % (N + 1))
            Boot = subprocess.run([os.path.join(Args.root, "Harness/Boot/boot-platform.sh"), "--tool", Args.tool, "--platform", Args.platform,
                                   "--linux", Args.linux, "--timeout", "180", "--memory-windows", Group, Description, Dir],
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True)
            Again = subprocess.run([Args.tool, "render-platform", Description, os.path.join(Args.root, DRIVER_INF), Dir],
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
            print(Again.stdout + Again.stderr)
            Check(Boot.returncode == 0 and Again.returncode == 0, "boot %d (cxl_memory=%s) booted and its report passed" % (N + 1, Group))
            Text = Again.stdout.splitlines()
        for K in Group.split(","):
            Landed = [L for L in Text if re.match(r"  window %s \[0x[0-9a-f]+-0x[0-9a-f]+\]: 32 of 32 records in the devices at the decoded offsets$" % K, L)]
            Check(len(Landed) == 1, "window %s: Linux's 32 records are in the devices at the decoded offsets: %s" % (K, Landed))

    Done = [E for E in Ours if E["kind"] == "done"]
    Check(len(Done) == 1 and Done[0].get("decoders") == Windows and Done[0].get("settled") == "bound",
          "Linux reports %d root decoders, cxl_acpi bound: %s" % (Windows, Done))
    return Finish()


if __name__ == "__main__":
    sys.exit(Main())
