#!/usr/bin/env python3
"""Boots one description with the tree's own driver image and with another
build of it (EDK II's), and checks that the two boots say the same thing.

Usage: SameReportTest.py --boot <boot-qemu.sh> --tool <cxl-platform-tool>
         --firmware <firmware build dir> --image <driver .efi>
         [--linux <dir>] --runs <dir> <description.json>

Both boots take the consumer application from the firmware build. The
consumer's report, the debug sink's texts, the images' COM2 lines and, when
the description boots Linux, Linux's report must be equal, but for memory
addresses and the kernel's timestamps (BootViews.View).
"""

import argparse
import os
import sys

from BootViews import BootViews, FirstDifference, FoundChecks, Report


def Main():
    Parser = argparse.ArgumentParser()
    for Name in ("boot", "tool", "firmware", "image", "runs"):
        Parser.add_argument("--" + Name, required=True)
    Parser.add_argument("--linux")
    Parser.add_argument("description")
    Args = Parser.parse_args()
    if not os.path.isfile(Args.image):
        print("FAIL  no image at %s" % Args.image)
        print("0 passed, 1 failed")
        return 1

    Views = BootViews(Args.boot, Args.tool, Args.description, Args.runs,
                      (("tree", Args.firmware, None), ("other", Args.firmware, Args.image)), Linux=Args.linux)
    if Views is None:
        return 1

    (TreeEvents, TreeSink, TreeImage, TreeLinux), (Events, Sink, Image, Linux) = Views["tree"], Views["other"]
    return Report(FoundChecks(TreeEvents, Events) + [
        ("the consumer's report equals the tree image's, event for event", Events == TreeEvents,
         FirstDifference(TreeEvents, Events, "tree", "other")),
        ("the debug sink received the same texts", Sink == TreeSink, FirstDifference(TreeSink, Sink, "tree", "other")),
        ("COM2 carries the same image lines", Image == TreeImage, FirstDifference(TreeImage, Image, "tree", "other")),
        ("Linux reported the same", Linux == TreeLinux, FirstDifference(TreeLinux, Linux, "tree", "other")),
    ])


if __name__ == "__main__":
    sys.exit(Main())
