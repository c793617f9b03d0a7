#!/usr/bin/env python3
"""Boots the CXL platform for QEMU with PciProbe (Test/QemuPlatform/PciProbe)
as the ESP's BOOTX64.EFI, and checks the functions it read through
CxlPlatformPkg's PCI Express library against QEMU's own list of the same
machine (QMP query-pci, asked once the app has powered the machine off;
-no-shutdown keeps QEMU and the devices' state until then):

  * the app's window is the driver's PcdPciExpressBaseAddress in the platform;
  * the app lists exactly QEMU's functions, bus, device and function, with
    QEMU's vendor and device IDs and class;
  * 00:00.0 is q35's host bridge 8086:29c0, and each root port of the
    description is on its host bridge's bus_nr;
  * its count line matches, no ERROR or ASSERT line.

Usage: PciProbeTest.py --root R --firmware FV --probe EFI --tool T --qemu Q --out DIR --case NAME
"""

import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

BOOT_LIMIT_S = 240
# PrintLib's %x writes upper-case digits.
LINE = re.compile(r"PciProbe: ([0-9A-F]{2}):([0-9A-F]{2})\.([0-7]) ([0-9A-F]{4}):([0-9A-F]{4}) class ([0-9A-F]{6})$")
ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")

# name: the machine (a platform description, or QEMU arguments)
CASES = {
    # Two pxb-cxl host bridges (bus_nr 12 and 222), a root port and a type-3
    # device below each.
    "cxl-linux": "Platforms/cxl-linux.json",
    # q35 alone: bus 0 only, every other bus reads all-ones.
    "no-cxl": ["-machine", "q35"],
}


def Text(Path):
    with open(Path, "rb") as File:
        return File.read().decode("latin-1")


class Qmp:
    def __init__(self, Path, Limit):
        Start = time.monotonic()
        while True:
            try:
                self.Socket = socket.socket(socket.AF_UNIX)
                self.Socket.connect(Path)
                break
            except OSError:
                self.Socket.close()
                if time.monotonic() - Start > Limit:
                    raise RuntimeError("no QMP socket at %s" % Path)
                time.sleep(0.1)
        self.File = self.Socket.makefile("rw")
        self.File.readline()
        self.Run("qmp_capabilities")

    def Run(self, Command):
        self.File.write(json.dumps({"execute": Command}) + "\n")
        self.File.flush()
        while True:
            Line = self.File.readline()
            if not Line:
                raise RuntimeError("QMP closed during %s" % Command)
            Reply = json.loads(Line)
            if "error" in Reply:
                raise RuntimeError("QMP %s: %s" % (Command, Reply["error"]))
            if "return" in Reply:
                return Reply["return"]


def QemuFunctions(Buses):
    """{(bus, device, function): (vendor, device id, class)} of query-pci's tree."""
    Found = {}

    def Walk(Devices):
        for Device in Devices:
            Key = (Device["bus"], Device["slot"], Device["function"])
            Found[Key] = (Device["id"]["vendor"], Device["id"]["device"], Device["class_info"]["class"], Device.get("qdev_id", ""))
            Walk(Device.get("pci_bridge", {}).get("devices", []))

    for Bus in Buses:
        Walk(Bus["devices"])
    return Found


def Boot(Args, Out, Machine):
    """Runs the app; its console lines and QEMU's functions once it powered off."""
    Esp = os.path.join(Out, "esp", "EFI", "BOOT")
    os.makedirs(Esp)
    shutil.copyfile(Args.probe, os.path.join(Esp, "BOOTX64.EFI"))
    # A socket path has at most 107 bytes: a short directory of its own.
    SocketDir = tempfile.mkdtemp(prefix="pciprobe-")
    Socket = os.path.join(SocketDir, "qmp.sock")
    Com1 = os.path.join(Out, "com1.log")
    Command = [Args.qemu] + Machine + [
        "-m", "1G", "-vga", "none", "-nographic", "-no-reboot", "-no-shutdown", "-net", "none",
        "-drive", "if=pflash,format=raw,readonly=on,file=" + os.path.join(Args.firmware, "OVMF_CODE.fd"),
        "-drive", "if=pflash,format=raw,file=" + os.path.join(Out, "vars.fd"),
        "-drive", "format=raw,file=fat:rw:" + os.path.join(Out, "esp"),
        "-serial", "file:" + Com1, "-serial", "file:" + os.path.join(Out, "com2.log"),
        "-qmp", "unix:%s,server=on,wait=off" % Socket, "-monitor", "none", "-display", "none"]
    with open(os.path.join(Out, "qemu.log"), "wb") as QemuLog:
        Qemu = subprocess.Popen(Command, stdin=subprocess.DEVNULL, stdout=QemuLog, stderr=subprocess.STDOUT)
    Start = time.monotonic()
    try:
        Monitor = Qmp(Socket, 30)
        while Monitor.Run("query-status")["status"] != "shutdown":
            if Qemu.poll() is not None:
                raise RuntimeError("QEMU ended first (status %d): %s" % (Qemu.returncode, Text(os.path.join(Out, "qemu.log"))))
            if time.monotonic() - Start > BOOT_LIMIT_S:
                raise RuntimeError("the machine was not powered off within %d s" % BOOT_LIMIT_S)
            time.sleep(0.25)
        Seconds = time.monotonic() - Start
        Functions = QemuFunctions(Monitor.Run("query-pci"))
        Monitor.Run("quit")
    finally:
        if Qemu.poll() is None:
            Qemu.kill()
        Qemu.wait()
        shutil.rmtree(SocketDir, ignore_errors=True)
    Lines = [ESCAPE.sub("", L).strip("\r") for L in Text(Com1).split("\n")]
    # The console may put its own text before the app's on the same row.
    Lines = [L[L.index("PciProbe: "):] for L in Lines if "PciProbe: " in L] + \
            [L for L in Lines if "ASSERT" in L and "PciProbe: " not in L]
    return Lines, Functions, Seconds


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--firmware", "--probe", "--tool", "--qemu", "--out", "--case"):
        Parser.add_argument(Name, required=True)
    Args = Parser.parse_args()
    Machine = CASES[Args.case]

    Out = os.path.join(Args.out, Args.case)
    shutil.rmtree(Out, ignore_errors=True)
    os.makedirs(os.path.join(Out, "memory"))
    shutil.copyfile(os.path.join(Args.firmware, "OVMF_VARS.fd"), os.path.join(Out, "vars.fd"))
    HostBridges, RootPorts = {}, []
    if isinstance(Machine, str):
        with open(os.path.join(Args.root, Machine), encoding="utf-8") as File:
            Cxl = json.load(File).get("cxl", {})
        HostBridges = {B["id"]: B["bus_nr"] for B in Cxl.get("host_bridges", [])}
        RootPorts = [(P["id"], HostBridges[P["host_bridge"]]) for P in Cxl.get("root_ports", [])]
        Machine = subprocess.run([Args.tool, "qemu-args", os.path.join(Args.root, Machine), os.path.join(Out, "memory")],
                                 check=True, capture_output=True, text=True).stdout.split("\n")
        Machine = [A for A in Machine if A]

    Results = []

    def Check(Ok, What):
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Results.append(bool(Ok))

    try:
        Lines, Qemu, Seconds = Boot(Args, Out, Machine)
    except (RuntimeError, OSError) as Error:
        print("FAIL  boot: %s (logs in %s)" % (Error, Out))
        print("0 passed, 1 failed")
        return 1
    print("powered off after %.1f s (logs in %s)" % (Seconds, Out))

    # The window the driver's library reads in the platform.
    AutoGen = os.path.join(Args.firmware, "..", "X64", "CxlPlatformPkg", "Universal", "Dxe", "CxlPlatformDevice",
                           "CxlPlatformDevice", "DEBUG", "AutoGen.c")
    Value = re.search(r"_PCD_VALUE_PcdPciExpressBaseAddress\s+(0x[0-9A-Fa-f]+)", Text(AutoGen)) if os.path.exists(AutoGen) else None
    Window = "PciProbe: window 0x%016X" % int(Value.group(1), 16) if Value else None
    Said = [L for L in Lines if L.startswith("PciProbe: window ")]
    Check(Window is not None and Said == [Window], "the app's window is the driver's in the platform (%s): %s" % (Window, Said))

    Probe = {}
    for Line in Lines:
        Match = LINE.match(Line)
        if Match:
            Bus, Device, Function, Vendor, Id, Class = (int(G, 16) for G in Match.groups())
            Probe[(Bus, Device, Function)] = (Vendor, Id, Class)
    Name = lambda Key: "%02x:%02x.%x" % Key
    Missing = sorted("%s %04x:%04x" % ((Name(K),) + Qemu[K][:2]) for K in Qemu if K not in Probe)
    Extra = sorted(Name(K) for K in Probe if K not in Qemu)
    Check(Qemu and not Missing and not Extra,
          "the app lists QEMU's %d functions, no more: missing %s, extra %s" % (len(Qemu), Missing, Extra))
    Differ = ["%s app %04x:%04x %06x, QEMU %04x:%04x %04x" % ((Name(K),) + Probe[K] + Qemu[K][:3])
              for K in sorted(Qemu) if K in Probe and
              (Probe[K][0], Probe[K][1], Probe[K][2] >> 8) != Qemu[K][:3]]
    Check(not Differ, "each function's vendor, device and class are QEMU's: %s" % Differ)

    Check(Probe.get((0, 0, 0), (0, 0, 0))[:2] == (0x8086, 0x29C0), "00:00.0 is q35's host bridge 8086:29c0")
    for Port, Bus in RootPorts:
        At = [K for K, V in Qemu.items() if V[3] == Port]
        Check(len(At) == 1 and At[0][0] == Bus and At[0] in Probe and Probe[At[0]][:2] == Qemu[At[0]][:2],
              "root port %s is listed on bus %d (0x%02x) with QEMU's IDs: %s" %
              (Port, Bus, Bus, [Name(K) + " " + "%04x:%04x" % Probe.get(K, (0, 0))[:2] for K in At]))
    Check("PciProbe: %u functions" % len(Probe) in Lines and "PciProbe: done" in Lines,
          "the app's count line says %d functions, then done" % len(Probe))
    Bad = [L for L in Lines if "ERROR" in L or "ASSERT" in L or
           not (LINE.match(L) or L.startswith("PciProbe: window ") or re.match(r"PciProbe: \d+ functions$", L)
                or L == "PciProbe: done")]
    Check(not Bad, "no ERROR, ASSERT or other line: %s" % Bad)

    print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
    return 0 if all(Results) else 1


if __name__ == "__main__":
    sys.exit(Main())
