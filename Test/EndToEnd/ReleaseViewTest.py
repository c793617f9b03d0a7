#!/usr/bin/env python3
"""Boots one description with the DEBUG image and with the RELEASE image and
checks that the consumer sees the same driver, and that RELEASE writes no line.

Usage: ReleaseViewTest.py --boot <boot-qemu.sh> --tool <cxl-platform-tool>
         --debug <firmware build dir> --release <firmware build dir>
         [--release-image <driver .efi>] --runs <dir> <description.json>

--release-image boots that RELEASE image (an EDK II build's, for example)
instead of the RELEASE firmware build's own.

The consumer's report (COM3) must be the same event for event, once memory
addresses (which move with the image's size) are masked and the debug sink's
texts are set apart: DEBUG's sink receives the driver's lines, RELEASE's none.
COM2 must carry the driver's lines under DEBUG and no image line at all under
RELEASE.
"""

import argparse
import sys

from BootViews import BootViews, FirstDifference, FoundChecks, Report


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("boot", "tool", "debug", "release", "runs"):
        Parser.add_argument("--" + Name, required=True)
    Parser.add_argument("--release-image")
    Parser.add_argument("description")
    Args = Parser.parse_args()

    Views = BootViews(Args.boot, Args.tool, Args.description, Args.runs,
                      (("debug", Args.debug, None), ("release", Args.release, Args.release_image)))
    if Views is None:
        return 1

    (DebugEvents, DebugSink, DebugImage, _), (ReleaseEvents, ReleaseSink, ReleaseImage, _) = Views["debug"], Views["release"]
    return Report(FoundChecks(DebugEvents, ReleaseEvents) + [
        ("RELEASE's report equals DEBUG's, event for event", ReleaseEvents == DebugEvents,
         FirstDifference(DebugEvents, ReleaseEvents, "DEBUG", "RELEASE")),
        ("DEBUG writes the driver's lines to COM2", any(L.startswith("[CXL] ") for L in DebugImage),
         "%d image lines" % len(DebugImage)),
        ("RELEASE writes no line to COM2", ReleaseImage == [], "\n".join(ReleaseImage[:5])),
        ("DEBUG's sink receives the driver's lines", any(T.startswith("[CXL] ") for T in DebugSink),
         "%d sink texts" % len(DebugSink)),
        ("RELEASE's sink receives nothing", ReleaseSink == [], "".join(ReleaseSink[:5])),
    ])


if __name__ == "__main__":
    sys.exit(Main())
