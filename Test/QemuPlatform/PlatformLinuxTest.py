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

# name: the description booted on the platform and, without --reference, on Debian's OVMF.
CASES = {
    "cxl-linux": "Platforms/cxl-linux.json",
    "three-bridges": "Platforms/cxl-three-bridges.json",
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


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--platform", "--tool", "--linux", "--out", "--case"):
        Parser.add_argument(Name, required=True)
    Parser.add_argument("--reference")
    Args = Parser.parse_args()
    Description = os.path.join(Args.root, CASES[Args.case])
    with open(Description, encoding="utf-8") as File:
        Windows = len(json.load(File)["cxl"]["windows"])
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

    Render = subprocess.run([Args.tool, "render-platform", Description, os.path.join(Args.root, DRIVER_INF), Out],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
    print(Render.stdout + Render.stderr)
    Check(Render.returncode == 0, "the driver was dispatched and started, nothing asserted, the report is complete, Linux read the builder's CEDT")
    Lines = Render.stdout.splitlines()
    Matching = [L for L in Lines if re.match(r"  window [0-9]+ \[0x[0-9a-f]+-0x[0-9a-f]+\]: Linux's decoder0\.[0-9]+ matches QEMU's CFMWS$", L)]
    Check(len(Matching) == Windows and "  each CFMWS of Linux's CEDT is byte for byte QEMU's CFMWS it was built from" in Lines
          and "  Linux's verdict: accepted the table, %d root decoders from %d CFMWS" % (Windows, Windows) in Lines,
          "the report's verdict: each of the %d windows matches QEMU's CFMWS, decoder and bytes: %s" % (Windows, Matching))
    Check(("  COM2: " + INSTALLED) in Render.stdout.splitlines(), "the driver published its protocol")

    with open(os.path.join(Out, "debug.log"), "rb") as File:
        Debug = [L.rstrip("\r") for L in File.read().decode("latin-1").split("\n")]
    Built = [M for M in (BUILT.match(L) for L in Debug) if M]
    Check(len(Built) == 1 and int(Built[0].group(2)) == Windows,
          "the builder logged one CEDT installed, with the description's %d windows: %s" % (Windows, [M.group(0) for M in Built]))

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
        Check(len(Mine) == Windows and Mine == Ref, "its %d CFMWS are the reference table's byte for byte: %s" % (len(Ref), Mine))
        Check(Subtables(Hex, 0) == Subtables(RefCedt[0]["hex"], 0) and Subtables(Hex, 0),
              "its CHBS are the reference table's (the firmware's, kept)")
    else:
        Check(False, "one builder line, one cedt line here and in the reference report")
    for Kind in ("decoder", "iomem"):
        Mine = [E for E in Ours if E["kind"] == Kind]
        Ref = [E for E in Theirs if E["kind"] == Kind]
        Check(Mine == Ref and len(Mine) == Windows, "Linux's %s lines equal the reference boot's (%d): %s" % (Kind, len(Ref), Mine))
    Done = [E for E in Ours if E["kind"] == "done"]
    Check(len(Done) == 1 and Done[0].get("decoders") == Windows and Done[0].get("settled") == "bound",
          "Linux reports %d root decoders, cxl_acpi bound: %s" % (Windows, Done))
    return Finish()


if __name__ == "__main__":
    sys.exit(Main())
