#!/usr/bin/env python3
"""Boots the CXL platform for QEMU with HobProbe (Test/QemuPlatform/HobProbe)
as the ESP's BOOTX64.EFI, the platform's CEDT in fw_cfg as
Harness/Boot/boot-platform.sh gives it, and checks each field of the HOBs
CxlQemuPei made against a source the PEIM does not read:

  * the static pointer table's ECAM base is MCFG's, its ACPI PM base the
    FADT's PM1a event block (the PM timer block 8 bytes on);
  * the boot CPU counts (static pointer table, host data 1, the
    system-information protocol) are QEMU's -smp, the MADT's enabled local
    APICs and the processors the MP services started; the most CPUs (host
    data 1, the protocol) are -smp's maxcpus and all of the MADT's local APICs;
  * host data 2's bridges are, as a set, the CHBS of the installed CEDT (the
    table builder keeps QEMU's own), and their UIDs the description's bus_nr;
    host data 1 counts them;
  * the timer-frequency HOB is within RATE_TOLERANCE of the TSC rate the
    probe times itself against the HPET;
  * each HOB once, of its section's size, with its signature, revision and
    length, every byte past what it fills zero, reserved fields zero.

Usage: HobProbeTest.py --root R --firmware FV --probe EFI --tool T --qemu Q --out DIR --case NAME
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

BOOT_LIMIT_S = 240
# The PEIM times the TSC over 10 ms of the ACPI PM timer, the probe over five
# 20 ms windows of the HPET (their median). Under TCG the guest's TSC is the
# host's and both timers count QEMU's virtual clock, which follows the
# host's: both time the same rate, and differ only by what stretches one
# 10 ms window (the I/O reads at its ends, TCG translating the code after
# the loop once; 0.05 % measured here). 2 % leaves room for a 200 us stall
# of the host inside that window, and still catches a rate off by 1024/1000,
# let alone by 1000.
RATE_TOLERANCE = 0.02

# name: (the machine: a platform description or QEMU arguments,
#        QEMU's -smp or None, and the boot and most CPUs it makes)
CASES = {
    # Two host bridges (bus_nr 12 and 222), one CPU.
    "cxl-linux": ("Platforms/cxl-linux.json", None, (1, 1)),
    # Three host bridges, which QEMU's CEDT lists in an order of its own; two
    # CPUs started and room for four.
    "three-bridges-smp": ("Platforms/cxl-three-bridges.json", "2,maxcpus=4", (2, 4)),
    # q35 alone: no CXL host bridge, no CEDT.
    "no-cxl": (["-machine", "q35"], None, (1, 1)),
    # Two sockets of three cores, two started: the sixth CPU's APIC ID is 6
    # (each socket's cores take 2 bits), so QEMU's fw_cfg "maximum CPU count",
    # its APIC ID bound, says 7 where there are 6.
    "cpu-topology": (["-machine", "q35"], "2,sockets=2,cores=3,maxcpus=6", (2, 6)),
}

SIGNATURES = {"spt": "CXQT", "hd1": "CXQ1", "hd2": "CXQ2", "hd3": "CXQ3"}
# Each section's length, as CxlQemuPlatform.h gives it, and the bytes its fields take.
SIZES = {"spt": 24, "hd1": 504, "hd2": 10680, "hd3": 643}
FILLED = {"hd1": 16, "hd3": 8}


def Text(Path):
    with open(Path, "rb") as File:
        return File.read().decode("latin-1")


def Boot(Args, Out, Machine):
    """Runs the probe until it powers the machine off; its COM3 lines and the time taken."""
    Esp = os.path.join(Out, "esp", "EFI", "BOOT")
    os.makedirs(Esp)
    shutil.copyfile(Args.probe, os.path.join(Esp, "BOOTX64.EFI"))
    Com3 = os.path.join(Out, "com3.log")
    Command = [Args.qemu] + Machine + [
        "-m", "1G", "-vga", "none", "-nographic", "-no-reboot", "-net", "none",
        "-drive", "if=pflash,format=raw,readonly=on,file=" + os.path.join(Args.firmware, "OVMF_CODE.fd"),
        "-drive", "if=pflash,format=raw,file=" + os.path.join(Out, "vars.fd"),
        "-drive", "format=raw,file=fat:rw:" + os.path.join(Out, "esp"),
        "-debugcon", "file:" + os.path.join(Out, "debug.log"), "-global", "isa-debugcon.iobase=0x402",
        "-serial", "file:" + os.path.join(Out, "com1.log"), "-serial", "file:" + os.path.join(Out, "com2.log"),
        "-serial", "file:" + Com3, "-monitor", "none", "-display", "none"]
    with open(os.path.join(Out, "qemu.log"), "wb") as QemuLog:
        try:
            Run = subprocess.run(Command, stdin=subprocess.DEVNULL, stdout=QemuLog, stderr=subprocess.STDOUT,
                                 timeout=BOOT_LIMIT_S)
        except subprocess.TimeoutExpired:
            raise RuntimeError("the machine was not powered off within %d s" % BOOT_LIMIT_S)
    if Run.returncode != 0:
        raise RuntimeError("QEMU ended with status %d: %s" % (Run.returncode, Text(os.path.join(Out, "qemu.log"))))
    return [L[len("HobProbe: "):] for L in Text(Com3).split("\n") if L.startswith("HobProbe: ")]


def Fields(Lines):
    """{key: [values...]} of the probe's "key value" lines, in order."""
    Found = {}
    for Line in Lines:
        Key, _, Value = Line.partition(" ")
        Found.setdefault(Key, []).append(Value)
    return Found


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("--root", "--firmware", "--probe", "--tool", "--qemu", "--out", "--case"):
        Parser.add_argument(Name, required=True)
    Args = Parser.parse_args()
    Machine, Smp, (Boots, Most) = CASES[Args.case]

    Out = os.path.join(Args.out, Args.case)
    shutil.rmtree(Out, ignore_errors=True)
    os.makedirs(os.path.join(Out, "memory"))
    shutil.copyfile(os.path.join(Args.firmware, "OVMF_VARS.fd"), os.path.join(Out, "vars.fd"))
    BusNumbers = []
    if isinstance(Machine, str):
        Description = os.path.join(Args.root, Machine)
        with open(Description, encoding="utf-8") as File:
            BusNumbers = [B["bus_nr"] for B in json.load(File).get("cxl", {}).get("host_bridges", [])]
        Machine = subprocess.run([Args.tool, "qemu-args", Description, os.path.join(Out, "memory")],
                                 check=True, capture_output=True, text=True).stdout.split("\n")
        Machine = [A for A in Machine if A]
        Cedt = os.path.join(Out, "platform-cedt.bin")
        subprocess.run([Args.tool, "qemu-cedt", Description, Cedt], check=True)
        Machine += ["-fw_cfg", "name=opt/cxl/cedt,file=" + Cedt]
    if Smp is not None:
        Machine += ["-smp", Smp]

    Results = []

    def Check(Ok, What):
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Results.append(bool(Ok))

    try:
        Lines = Boot(Args, Out, Machine)
    except (RuntimeError, OSError) as Error:
        print("FAIL  boot: %s (logs in %s)" % (Error, Out))
        print("0 passed, 1 failed")
        return 1
    print("powered off (logs in %s): %d lines" % (Out, len(Lines)))
    Got = Fields(Lines)

    def One(Key):
        """The value of a key the probe prints once, else None."""
        Values = Got.get(Key, [])
        return Values[0] if len(Values) == 1 else None

    def Number(Key):
        Value = One(Key)
        return int(Value, 0) if Value is not None and re.fullmatch(r"0x[0-9A-Fa-f]+|[0-9]+", Value) else None

    Check(Lines[-1:] == ["done"], "the probe ran to its end: last line %s" % Lines[-1:])
    Missing = [L for L in Lines if re.search(r" none|malformed|too short|shorter than|first [0-9]+ read", L)]
    Check(not Missing, "every source was there and whole: %s" % Missing)
    Asserts = [L for Log in ("com1.log", "com2.log") for L in Text(os.path.join(Out, Log)).split("\n") if "ASSERT" in L]
    Check(not Asserts, "no assertion on COM1 or COM2: %s" % Asserts)

    # Each HOB once, its section's size (a GUID HOB pads its data to 8 bytes),
    # its own header.
    for Name, Size in SIZES.items():
        Hob = Number(Name + ".hob-size")
        Check(Number(Name + ".hobs") == 1 and Hob is not None and Size <= Hob < Size + 8,
              "%s: one HOB of %d bytes (padded to 8): %s HOBs of %s" % (Name, Size, One(Name + ".hobs"), Hob))
        Signature = int.from_bytes(SIGNATURES[Name].encode(), "little")
        Header = (Number(Name + ".signature"), Number(Name + ".revision"), Number(Name + ".length"))
        Check(Header == (Signature, 1, Size), "%s: signature %s (0x%08X), revision 1, length %d: %s" %
              (Name, SIGNATURES[Name], Signature, Size, Header))
    for Key in ("spt.reserved", "hd2.reserved", "sysinfo.reserved"):
        Check(Number(Key) == 0, "%s is zero: %s" % (Key, One(Key)))
    Rest = {Name: One(Name + ".rest") for Name in ("hd1", "hd2", "hd3")}
    Bridges = Number("hd2.host-bridges")
    Filled = dict(FILLED, hd2=16 + 24 * (Bridges or 0))
    Check(all(Rest[Name] == "from %d: zero" % Filled[Name] for Name in Rest),
          "every byte past what a section fills is zero (host data 1 from 16, 2 from 16 + 24 a bridge, 3 from 8): %s" % Rest)
    Check(Number("hd1.sockets") == 1, "host data 1: one socket: %s" % One("hd1.sockets"))

    # The ECAM window and the PM block, against the tables OVMF installed.
    Mcfg = [re.fullmatch(r"[0-9]+ base (0x[0-9A-F]+) segment ([0-9]+) buses ([0-9]+)-([0-9]+)", V) for V in Got.get("acpi.mcfg", [])]
    Windows = [(int(M.group(1), 16), int(M.group(2)), int(M.group(3))) for M in Mcfg if M]
    Segment0 = [Base for Base, Segment, First in Windows if Segment == 0 and First == 0]
    Ecam = Number("spt.pci-express-base")
    Check(Ecam is not None and len(Mcfg) == len(Windows) and Segment0 == [Ecam],
          "static pointer table: ECAM base %s is MCFG's window of segment 0 from bus 0: %s" %
          (One("spt.pci-express-base"), Got.get("acpi.mcfg")))
    PmBase = Number("spt.acpi-pm-base")
    Fadt = [Number("acpi.fadt." + Key) for Key in ("pm1a-evt-blk", "pm-tmr-blk", "x-pm1a-evt-blk", "x-pm-tmr-blk")]
    Check(PmBase and Fadt[0] == PmBase and Fadt[1] == PmBase + 8 and Fadt[2] in (0, PmBase) and Fadt[3] in (0, PmBase + 8),
          "static pointer table: ACPI PM base %s is the FADT's PM1a event block, and its PM timer block is 8 on: %s" %
          (One("spt.acpi-pm-base"), Fadt))

    # The CPUs: what QEMU was told, what its MADT lists and what the MP services started.
    Madt = re.fullmatch(r"enabled ([0-9]+) all ([0-9]+)", One("acpi.madt.cpus") or "")
    Madt = (int(Madt.group(1)), int(Madt.group(2))) if Madt else None
    Mp = re.fullmatch(r"([0-9]+) enabled ([0-9]+)", One("mp.processors") or "")
    Mp = (int(Mp.group(1)), int(Mp.group(2))) if Mp else None
    Check(Madt == (Boots, Most), "the MADT lists %d enabled local APICs of %d, as -smp says: %s" % (Boots, Most, Madt))
    Check(Mp == (Boots, Boots), "the MP services started %d processors: %s" % (Boots, Mp))
    Check(Number("sysinfo.handles") == 1 and Number("sysinfo.revision") == 0x10000,
          "one handle carries the system-information protocol, revision 0x10000: %s, %s" %
          (One("sysinfo.handles"), One("sysinfo.revision")))
    Counts = {Key: Number(Key) for Key in ("spt.boot-cpus", "hd1.boot-cpus", "sysinfo.boot-cpus")}
    Check(all(V == Boots for V in Counts.values()),
          "boot CPUs are -smp's %d, the MADT's enabled and the MP services' count: %s" % (Boots, Counts))
    Counts = {Key: Number(Key) for Key in ("hd1.max-cpus", "sysinfo.max-cpus")}
    Check(all(V == Most for V in Counts.values()),
          "most CPUs are -smp's maxcpus %d, all of the MADT's local APICs: %s" % (Most, Counts))

    # The CXL host bridges: the installed CEDT's CHBS, as a set.
    Chbs = sorted(Got.get("acpi.cedt.chbs", []))
    Listed = sorted(re.sub(r"^[0-9]+ ", "", V) for V in Got.get("hd2.bridge", []))
    Check(Listed == Chbs, "host data 2's bridges are the installed CEDT's CHBS (UID, version, base, length): %s, CEDT %s" %
          (Listed, Chbs))
    Uids = sorted(int(re.match(r"uid ([0-9]+)", V).group(1)) for V in Listed if re.match(r"uid [0-9]+ ", V))
    Check(Uids == sorted(BusNumbers), "their UIDs are the description's bus_nr %s: %s" % (sorted(BusNumbers), Uids))
    Counts = (Number("hd1.host-bridges"), Bridges, len(Listed))
    Check(Counts == (len(BusNumbers),) * 3, "host data 1 and 2 count the %d host bridges: %s" % (len(BusNumbers), Counts))
    Tables = Number("acpi.cedt.tables")
    Check(Tables == (1 if BusNumbers else 0), "the XSDT lists %s CEDT: %s" % ("one" if BusNumbers else "no", Tables))

    # The timer frequency against the probe's own timing of the TSC.
    Hob, Own = Number("timer.hz"), Number("tsc.hz")
    Off = abs(Hob - Own) / Own if Hob is not None and Own else None
    Check(Off is not None and Off <= RATE_TOLERANCE,
          "timer-frequency HOB %s Hz is within %.0f %% of the TSC rate timed against the HPET, %s Hz (%s; windows %s)" %
          (Hob, RATE_TOLERANCE * 100, Own, "%.3f %% off" % (Off * 100) if Off is not None else "-", One("tsc.windows")))

    print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
    return 0 if all(Results) else 1


if __name__ == "__main__":
    sys.exit(Main())
