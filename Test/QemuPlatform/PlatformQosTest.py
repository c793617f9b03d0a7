#!/usr/bin/env python3
"""QoS classes through the platform, booted: Platforms/cxl-qos.json on the
CXL QEMU platform with Linux 6.12 (Harness/Boot/boot-platform.sh), and its
report (cxl-platform-tool render-platform), which sets each memory device's
QoS class beside the driver's own GetQtqId answer for the input Linux passed
to the platform's _DSM and fails on any disagreement. Here the report must
pass and show each case of the description's design, by the device's PCI
path (the topology fixes them):

  * 0000:0d:00.0 (bridge 12): every group carries it, the first id 3 is
    window 0's QTG id, Linux keeps class 3;
  * 0000:3d:00.0 (bridge 60): groups 1 and 0, window 1 has QTG id 1: class 1;
  * 0000:79:00.0 (bridge 120): groups 2 1 0, but the window over its bridge
    has QTG id 0: no class;
  * 0000:df:00.0 (bridge 222): no group carries it (the _DSM answers no id):
    no class;
  * each root decoder's qos_class is its window's QTG id, and each _DSM
    answer is the driver's.

Usage: PlatformQosTest.py --root R --platform DIR --tool T --linux DIR --out DIR
"""

import argparse
import os
import re
import subprocess
import sys

DESCRIPTION = "Platforms/cxl-qos.json"
DRIVER_INF = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf"
DEVICES = [
    ("0000:0d:00.0", 12, "window 0 over its bridge has QTG id 3; Linux's class 3"),
    ("0000:3d:00.0", 60, "window 1 over its bridge has QTG id 1; Linux's class 1"),
    ("0000:79:00.0", 120, "no window over its bridge has QTG id 2, so no class; Linux's class absent"),
    ("0000:df:00.0", 222, "the driver's ids none; no group carries it, so no class; Linux's class absent"),
]


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--platform", "--tool", "--linux", "--out"):
        Parser.add_argument(Name, required=True)
    Args = Parser.parse_args()
    Boot = [os.path.join(Args.root, "Harness/Boot/boot-platform.sh"), "--tool", Args.tool, "--platform", Args.platform,
            "--linux", Args.linux, "--timeout", "240", os.path.join(Args.root, DESCRIPTION), Args.out]
    Booted = subprocess.run(Boot, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=280)
    print(Booted.stdout + Booted.stderr, end="")
    if Booted.returncode != 0:
        print(f"FAIL  boot-platform.sh exited {Booted.returncode}")
        return 1
    Render = subprocess.run([Args.tool, "render-platform", os.path.join(Args.root, DESCRIPTION), os.path.join(Args.root, DRIVER_INF), Args.out],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    Report = Render.stdout
    with open(os.path.join(Args.out, "report.txt"), "w", encoding="utf-8") as File:
        File.write(Report)
    Failed = 0

    def Check(Ok, What):
        nonlocal Failed
        print(("ok    " if Ok else "FAIL  ") + What)
        Failed += 0 if Ok else 1

    Check(Render.returncode == 0, f"render-platform passes the boot (exit {Render.returncode}; report in {Args.out}/report.txt)")
    for Line in Report.splitlines():
        if Line.startswith("FAILED: "):
            print("      " + Line)
    Check("-- QoS classes: Linux's against the driver's GetQtqId over the QTG table of 4 groups" in Report, "the report has the QoS section")
    for Pci, Uid, Verdict in DEVICES:
        Pattern = re.compile(r"^  memory device " + re.escape(Pci) + r" \(host bridge " + str(Uid) + r"\): RL [0-9]+ ps, WL [0-9]+ ps, RB [0-9]+ MB/s, WB [0-9]+ MB/s; .*" +
                             re.escape(Verdict) + "$", re.M)
        Check(Pattern.search(Report) is not None, f"{Pci}: ...{Verdict}")
    Decoders = re.findall(r"^  root decoder decoder0\.([0-9]+): qos_class ([0-9]+), window \1's QTG id ([0-9]+)$", Report, re.M)
    Check(sorted((int(K), int(C)) for K, C, _ in Decoders) == [(0, 3), (1, 1), (2, 0), (3, 0)], f"root decoders' classes are the windows' QTG ids 3 1 0 0: {Decoders}")
    Calls = re.findall(r"^  _DSM .*: ids (.*); the driver's: (.*)$", Report, re.M)
    Check(len(Calls) == 4 and all(A == B for A, B in Calls), f"four _DSM evaluations, each the driver's answer: {Calls}")
    print(f"{'all passed' if Failed == 0 else str(Failed) + ' failed'}")
    return 0 if Failed == 0 else 1


if __name__ == "__main__":
    sys.exit(Main())
