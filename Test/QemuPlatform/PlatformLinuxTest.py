#!/usr/bin/env python3
"""./run --platform's boot as a test: the CXL QEMU platform (OVMF with
CxlQemuPkg and the driver) on Platforms/cxl-linux.json's topology, Debian's
kernel started by OVMF with -kernel/-initrd (Harness/Boot/boot-platform.sh).
The driver is dispatched and publishes, nothing asserts (the report renders
with status 0), and Linux's root decoders and "CXL Window" lines are the
reference boot's on Debian's own OVMF (Linux.Reference): the platform's
firmware hands Linux QEMU's CEDT as it found it.

Usage: PlatformLinuxTest.py --root R --platform DIR --tool T --linux DIR --reference linux.jsonl --out DIR
"""

import argparse
import json
import os
import subprocess
import sys

INSTALLED = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success"


def Events(Path, Kinds):
    with open(Path, encoding="utf-8") as File:
        return [E for E in (json.loads(L) for L in File if L.strip()) if E.get("kind") in Kinds]


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--platform", "--tool", "--linux", "--reference", "--out"):
        Parser.add_argument(Name, required=True)
    Args = Parser.parse_args()
    Results = []

    def Check(Ok, What):
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Results.append(bool(Ok))

    Boot = subprocess.run([os.path.join(Args.root, "Harness/Boot/boot-platform.sh"), "--tool", Args.tool, "--platform", Args.platform,
                           "--linux", Args.linux, "--timeout", "180", os.path.join(Args.root, "Platforms/cxl-linux.json"), Args.out],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    print(Boot.stdout + Boot.stderr)
    Check(Boot.returncode == 0, "Linux booted on the platform and reported (boot-platform.sh exit %d)" % Boot.returncode)
    if Boot.returncode != 0:
        print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
        return 1

    Render = subprocess.run([os.path.join(Args.root, "Harness/Boot/render-platform-boot.py"), Args.root, Args.out],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True)
    print(Render.stdout + Render.stderr)
    Check(Render.returncode == 0, "the driver was dispatched and started, nothing asserted, the report is complete")
    Check(("  COM2: " + INSTALLED) in Render.stdout.splitlines(), "the driver published its protocol")

    Ours = Events(os.path.join(Args.out, "linux.jsonl"), ("decoder", "iomem", "done"))
    Reference = Events(Args.reference, ("decoder", "iomem", "done"))
    for Kind in ("decoder", "iomem"):
        Mine = [E for E in Ours if E["kind"] == Kind]
        Theirs = [E for E in Reference if E["kind"] == Kind]
        Check(Mine == Theirs and Mine, "Linux's %s lines equal the reference boot's (%d): %s" % (Kind, len(Theirs), Mine))
    Done = [E for E in Ours if E["kind"] == "done"]
    Check(len(Done) == 1 and Done[0].get("decoders") == 3, "Linux reports 3 root decoders: %s" % Done)

    print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
    return 0 if all(Results) else 1


if __name__ == "__main__":
    sys.exit(Main())
