"""What the boot-comparing tests share: one boot of a description through
boot-qemu.sh, and the view of a boot's logs that two images must agree on.

A view is (consumer events, debug sink texts, the images' COM2 lines, Linux's
report): memory addresses, which move with an image's size and allocations,
the kernel's timestamps and the memory step's time are masked; everything
else is compared as is.
"""

import json
import os
import re
import subprocess

# Fields of the consumer's events that hold addresses of firmware allocations.
ADDRESS_FIELDS = ("original", "installed", "handle", "address")
# A kernel log line's timestamp, "[    1.364141] ".
KERNEL_TIME = re.compile(r"^\[\s*\d+\.\d+\] ")


def Boot(Script, Tool, Firmware, Description, Out, Image=None, Linux=None, Timeout=120):
    """Runs boot-qemu.sh; returns its exit status."""
    Command = [Script, "--tool", Tool, "--firmware", Firmware, "--timeout", str(Timeout)]
    if Image:
        Command += ["--image", Image]
    if Linux:
        Command += ["--linux", Linux]
    Command += [Description, Out]
    print("boot: " + " ".join(Command), flush=True)
    with open(os.devnull, "rb") as Null:
        try:
            return subprocess.run(Command, stdin=Null, timeout=2 * Timeout + 60, check=False).returncode
        except subprocess.TimeoutExpired:
            return 124


def BootViews(Script, Tool, Description, Runs, Boots, Linux=None):
    """Boots each (name, firmware dir, image or None) of Boots into Runs/<name>;
    returns {name: View}, or None after printing the failed boot."""
    Views = {}
    for Name, Firmware, Image in Boots:
        Out = os.path.join(Runs, Name)
        Status = Boot(Script, Tool, Firmware, Description, Out, Image=Image, Linux=Linux)
        if Status != 0:
            print("FAIL  booting the %s image failed (status %d); logs in %s" % (Name, Status, Out))
            print("0 passed, 1 failed")
            return None
        Views[Name] = View(Out)
    return Views


def ReadLines(Path):
    if not os.path.isfile(Path):
        return []
    with open(Path, "rb") as File:
        return File.read().decode("utf-8", "replace").splitlines()


def View(Out):
    """(events with addresses masked, sink texts, COM2 image lines, Linux records)."""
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
    Linux = []
    for Line in ReadLines(os.path.join(Out, "linux.jsonl")):
        try:
            Record = json.loads(Line)
        except ValueError:
            Record = {"unreadable": Line}
        if isinstance(Record, dict) and isinstance(Record.get("text"), str):
            Record["text"] = KERNEL_TIME.sub("[<time>] ", Record["text"])
        # The memory step's time in the guest changes from boot to boot.
        if isinstance(Record, dict) and Record.get("kind") == "done" and "memory_ms" in Record:
            Record["memory_ms"] = "<time>"
        Linux.append(Record)
    return Events, Sink, Image, Linux


def FoundChecks(Reference, Events):
    """The checks every comparison starts with: the reference boot reported
    events, and the other found the protocol."""
    return [
        ("the consumer's report has events", len(Reference) > 0, "%d events" % len(Reference)),
        ("the protocol was found", any(E.get("event") == "protocol" and E.get("found") for E in Events),
         str([E for E in Events if E.get("event") == "protocol"])),
    ]


def FirstDifference(A, B, Left="first", Right="second"):
    for Index in range(max(len(A), len(B))):
        L = A[Index] if Index < len(A) else None
        R = B[Index] if Index < len(B) else None
        if L != R:
            return "item %d: %s %s, %s %s" % (Index, Left, json.dumps(L), Right, json.dumps(R))
    return "none"


def Report(Checks):
    """Prints one line per (name, ok, detail) and the closing count; returns the exit status."""
    Failed = 0
    for Name, Ok, Detail in Checks:
        print("%s  %s%s" % ("ok  " if Ok else "FAIL", Name, "" if Ok else ": " + Detail))
        Failed += 0 if Ok else 1
    print("%d passed, %d failed" % (len(Checks) - Failed, Failed))
    return 1 if Failed else 0
