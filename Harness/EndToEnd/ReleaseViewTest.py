#!/usr/bin/env python3
"""Boots one description with the DEBUG image and with the RELEASE image and
checks that the consumer sees the same driver, and that RELEASE writes no line.

Usage: ReleaseViewTest.py --boot <boot-qemu.sh> --tool <cxl-platform-tool>
         --debug <firmware build dir> --release <firmware build dir>
         --runs <dir> <description.json>

The consumer's report (COM3) must be the same event for event, once memory
addresses (which move with the image's size) are masked and the debug sink's
texts are set apart: DEBUG's sink receives the driver's lines, RELEASE's none.
COM2 must carry the driver's lines under DEBUG and no image line at all under
RELEASE.
"""

import argparse
import json
import os
import subprocess
import sys

# Fields that hold addresses of firmware allocations.
ADDRESS_FIELDS = ("original", "installed", "handle", "address")


def Boot(Args, Firmware, Out):
    Command = [Args.boot, "--tool", Args.tool, "--firmware", Firmware, "--timeout", "120", Args.description, Out]
    print("boot: " + " ".join(Command), flush=True)
    with open(os.devnull, "rb") as Null:
        return subprocess.run(Command, stdin=Null, timeout=240, check=False).returncode


def ReadLines(Path):
    with open(Path, "rb") as File:
        return File.read().decode("utf-8", "replace").splitlines()


def View(Out):
    """(events with addresses masked, sink texts, COM2 image lines)."""
    Events, Sink = [], []
    for Line in ReadLines(os.path.join(Out, "com3.log")):
        if not Line.strip():
            continue
        Event = json.loads(Line)
        if Event.get("event") == "sink":
            Sink.append(Event.get("text", ""))
            continue
        for Field in ADDRESS_FIELDS:
            if Field in Event:
                Event[Field] = "<address>"
        Events.append(Event)
    # Lines in one of the images' formats: "[Tag] ..." or "ASSERT ...".
    Image = [L.rstrip("\r") for L in ReadLines(os.path.join(Out, "com2.log"))
             if L.startswith("[") or L.startswith("ASSERT")]
    return Events, Sink, Image


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("boot", "tool", "debug", "release", "runs"):
        Parser.add_argument("--" + Name, required=True)
    Parser.add_argument("description")
    Args = Parser.parse_args()

    Views = {}
    for Target, Firmware in (("DEBUG", Args.debug), ("RELEASE", Args.release)):
        Out = os.path.join(Args.runs, Target.lower())
        Status = Boot(Args, Firmware, Out)
        if Status != 0:
            print("FAIL  booting the %s image failed (status %d); logs in %s" % (Target, Status, Out))
            print("0 passed, 1 failed")
            return 1
        Views[Target] = View(Out)

    (DebugEvents, DebugSink, DebugImage), (ReleaseEvents, ReleaseSink, ReleaseImage) = Views["DEBUG"], Views["RELEASE"]
    Checks = [
        ("the consumer's report has events", len(DebugEvents) > 0, "%d events" % len(DebugEvents)),
        ("the protocol was found", any(E.get("event") == "protocol" and E.get("found") for E in ReleaseEvents),
         json.dumps([E for E in ReleaseEvents if E.get("event") == "protocol"])),
        ("RELEASE's report equals DEBUG's, event for event", ReleaseEvents == DebugEvents,
         "first difference: %s" % FirstDifference(DebugEvents, ReleaseEvents)),
        ("DEBUG writes the driver's lines to COM2", any(L.startswith("[CXL] ") for L in DebugImage),
         "%d image lines" % len(DebugImage)),
        ("RELEASE writes no line to COM2", ReleaseImage == [], "\n".join(ReleaseImage[:5])),
        ("DEBUG's sink receives the driver's lines", any(T.startswith("[CXL] ") for T in DebugSink),
         "%d sink texts" % len(DebugSink)),
        ("RELEASE's sink receives nothing", ReleaseSink == [], "".join(ReleaseSink[:5])),
    ]
    Failed = 0
    for Name, Ok, Detail in Checks:
        print("%s  %s%s" % ("ok  " if Ok else "FAIL", Name, "" if Ok else ": " + Detail))
        Failed += 0 if Ok else 1
    print("%d passed, %d failed" % (len(Checks) - Failed, Failed))
    return 1 if Failed else 0


def FirstDifference(A, B):
    for Index in range(max(len(A), len(B))):
        Left = A[Index] if Index < len(A) else None
        Right = B[Index] if Index < len(B) else None
        if Left != Right:
            return "event %d: DEBUG %s, RELEASE %s" % (Index, json.dumps(Left), json.dumps(Right))
    return "none"


if __name__ == "__main__":
    sys.exit(Main())
