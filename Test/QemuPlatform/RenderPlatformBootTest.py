#!/usr/bin/env python3
"""Harness/Boot/render-platform-boot.py over small hand-made run directories:
its exit status and CEDT lines when Linux's CEDT is, or is not, the one the
table builder logged installing. Each case changes one thing of a boot that
renders clean.

Usage: RenderPlatformBootTest.py --root R --out DIR
"""

import argparse
import json
import os
import subprocess
import sys

GUID = "6C1D7A95-3E48-4B02-8F6A-D29E51C40B87"
INSTALLED = "[CXL] CxlCedtTableReadyToBoot - CEDT of 60 bytes with 0 CFMWS installed at 0x1F775000 in place of 1 firmware CEDT"
# A 60-byte CEDT: the header (its length at 4) and one CHBS of 24 bytes of padding.
TABLE = "43454454" + "3c000000" + "00" * 28 + "00" * 24
READ = {"kind": "cedt", "hex": TABLE, "address": "0x000000001F775000", "tables": 1}
NONE = {"kind": "cedt", "hex": "", "address": "", "tables": 0}
DONE = {"kind": "done", "decoders": 0, "waited_ms": 200, "settled": "bound"}

# name: (the builder's lines after its start line, Linux's report lines, exit status, a line the report shows)
CASES = {
    "same table": ([INSTALLED], [READ, DONE], 0, "  Linux read the CEDT the builder installed"),
    "another address": ([INSTALLED], [dict(READ, address="0x000000001F774000"), DONE], 1,
                        "FAILED: Linux's CEDT (60 bytes at 0x000000001F774000, 1 listed) is not the builder's (60 bytes at 0x1F775000, 1 listed)"),
    "two tables listed": ([INSTALLED], [dict(READ, tables=2), DONE], 1, "  Linux did NOT read the CEDT the builder installed"),
    "another length": ([INSTALLED], [dict(READ, hex=TABLE + "00" * 4), DONE], 1, "  Linux did NOT read the CEDT the builder installed"),
    "address no number": ([INSTALLED], [dict(READ, address="0xZZ"), DONE], 1, "  Linux did NOT read the CEDT the builder installed"),
    "hex no bytes": ([INSTALLED], [dict(READ, hex="4345X"), DONE], 1, "  Linux did NOT read the CEDT the builder installed"),
    "no cedt line": ([INSTALLED], [DONE], 1, "FAILED: Linux's report has 0 cedt lines, not 1"),
    "builder refused": (["[CXL] ERROR: CxlCedtTableReadyToBoot - InstallAcpiTable refused the CEDT built: Out of Resources"], [READ, DONE], 1,
                        "FAILED: the builder installed no CEDT: [CXL] ERROR: CxlCedtTableReadyToBoot - InstallAcpiTable refused the CEDT built: Out of Resources"),
    "builder silent": ([], [READ, DONE], 1, "FAILED: the builder installed no CEDT: no outcome line"),
    "none built, none read": (["[CXL] CxlCedtTableReadyToBoot - no CxlPlatformProtocol: the CEDT gets no CFMWS",
                               "[CXL] CxlCedtTableReadyToBoot - the firmware installed no CEDT: none built"], [NONE, DONE], 0,
                              "  builder: none built (the firmware has no CEDT); Linux has none either"),
    "none built, one read": (["[CXL] CxlCedtTableReadyToBoot - the firmware installed no CEDT: none built"], [READ, DONE], 1,
                             "FAILED: the builder built no CEDT, yet Linux read one (60 bytes at 0x000000001F775000)"),
}


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--out"):
        Parser.add_argument(Name, required=True)
    Args = Parser.parse_args()
    Failed = 0
    for Name, (Builder, Report, Status, Shown) in CASES.items():
        Run = os.path.join(Args.out, Name.replace(" ", "-").replace(",", ""))
        os.makedirs(Run, exist_ok=True)
        with open(os.path.join(Run, "debug.log"), "w", encoding="latin-1") as File:
            File.write("\n".join(["Loading driver " + GUID, "Loading driver at 0x0001E000000 EntryPoint=0x0001E001000 CxlPlatformDevice.efi",
                                  "[CXL] InitializeCxlCedtTable - the CEDT is replaced at ready to boot"] + Builder) + "\n")
        with open(os.path.join(Run, "linux.jsonl"), "w", encoding="utf-8") as File:
            File.write("".join(json.dumps(E) + "\n" for E in Report))
        Render = subprocess.run([sys.executable, os.path.join(Args.root, "Harness/Boot/render-platform-boot.py"), Args.root, Run],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        Ok = Render.returncode == Status and Shown in Render.stdout.splitlines()
        print("%s  %s: exit %d (want %d), shows %r" % ("ok  " if Ok else "FAIL", Name, Render.returncode, Status, Shown))
        if not Ok:
            print(Render.stdout + Render.stderr)
            Failed += 1
    print("%d passed, %d failed" % (len(CASES) - Failed, Failed))
    return 1 if Failed else 0


if __name__ == "__main__":
    sys.exit(Main())
