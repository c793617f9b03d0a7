#!/usr/bin/env python3
"""Boots OVMF built with the driver's lines of CxlPlatformPkg/Readme.md and
no CxlQemuPkg (Tools/build-cxl-qemu-platform.sh --driver-only) on QEMU's CXL
machine of Platforms/cxl-linux.json, until the boot manager signals ready to
boot, and checks what an integrator sees before supplying any input:

  * the boot reaches the boot manager ("[Bds] Entry...");
  * the DXE core never loads the driver (nothing installs the
    system-information protocol its dependency expression names) and, at
    the end of dispatch, reports it: "Driver <FILE_GUID> was discovered but
    not loaded!!";
  * the driver wrote nothing to COM1 or COM2;
  * the table builder is loaded, finds no CxlPlatformProtocol at ready to
    boot and installs QEMU's CEDT with its CHBS alone (no CFMWS);
  * no assertion anywhere.

Usage: DriverOnlyBootTest.py --root R --firmware FV --tool T --qemu Q --out DIR
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import QemuPlatformBootTest as Platform  # noqa: E402

DESCRIPTION = "Platforms/cxl-linux.json"


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--firmware", "--tool", "--qemu", "--out"):
        Parser.add_argument(Name, required=True)
    Args = Parser.parse_args()
    Out = os.path.join(Args.out, "driver-only")
    shutil.rmtree(Out, ignore_errors=True)
    os.makedirs(os.path.join(Out, "memory"))
    shutil.copyfile(os.path.join(Args.firmware, "OVMF_VARS.fd"), os.path.join(Out, "vars.fd"))
    Description = os.path.join(Args.root, DESCRIPTION)
    with open(Description, encoding="utf-8") as File:
        Bridges = len(json.load(File)["cxl"]["host_bridges"])
    Machine = subprocess.run([Args.tool, "qemu-args", Description, os.path.join(Out, "memory")],
                             check=True, capture_output=True, text=True).stdout.split("\n")
    # No fw_cfg CEDT or print level: nothing here would read them.
    Args.machine, Args.print_level, Args.cedt = [A for A in Machine if A], None, None

    Results = []

    def Check(Ok, What):
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Results.append(bool(Ok))

    try:
        Debug, Seconds = Platform.Boot(Args, Out)
    except RuntimeError as Error:
        print("FAIL  boot: %s (logs in %s)" % (Error, Out))
        print("0 passed, 1 failed")
        return 1
    print("booted to the boot manager's ready to boot in %.1f s (logs in %s)" % (Seconds, Out))
    DebugLines = Platform.Lines(Debug)
    Check(Platform.BDS_ENTRY in DebugLines, "the boot reaches the boot manager: %r" % Platform.BDS_ENTRY)

    Driver = Platform.FileGuid(Args.root, Platform.DRIVER_INF)
    Builder = Platform.FileGuid(Args.root, Platform.BUILDER_INF)
    Loads = [L for L in DebugLines if re.match(r"Loading driver [0-9A-F-]{36}$", L)]
    Check("Loading driver %s" % Driver not in Loads, "the DXE core never loads the driver (%s)" % Driver)
    Report = "Driver %s was discovered but not loaded!!" % Driver
    Check(DebugLines.count(Report) == 1, "the DXE core reports it once: %s" % Report)
    Check("Loading driver %s" % Builder in Loads, "the DXE core loads the table builder (%s)" % Builder)
    Check(not any(L.startswith("CxlQemu") for L in DebugLines), "no CxlQemuPkg module ran")

    for Com in ("com1.log", "com2.log"):
        Own = [L for L in Platform.Lines(Platform.Text(os.path.join(Out, Com)).split("\x1b", 1)[0]) if L]
        Check(Own == [], "%s before OVMF's console is empty (the driver never ran): %s" % (Com, Own))

    # QEMU's CEDT is its CHBS (32 bytes a bridge) and CFMWS: kept without the CFMWS.
    Own = [L for L in DebugLines if L.startswith("[CXL]")]
    Size = 36 + 32 * Bridges
    Match = Platform.INSTALLED_CEDT.match(Own[-1]) if len(Own) == 3 else None
    Check(Own[:2] == [Platform.BUILDER_STARTED, Platform.NO_PROTOCOL] and Match is not None
          and Match.group(1, 2, 4) == (str(Size), "0", "1"),
          "the builder's lines are its start, %r and a CEDT of %d bytes with 0 CFMWS in place of 1 firmware CEDT: %s"
          % (Platform.NO_PROTOCOL, Size, Own))

    for Log in ("debug.log", "com1.log", "com2.log"):
        Asserts = [L for L in Platform.Lines(Platform.Text(os.path.join(Out, Log))) if "ASSERT" in L]
        Check(not Asserts, "no assertion in %s: %s" % (Log, Asserts))

    print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
    return 0 if all(Results) else 1


if __name__ == "__main__":
    sys.exit(Main())
