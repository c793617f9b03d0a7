#!/usr/bin/env python3
"""Checks that the tree's INF, DEC and DSC files say what the code does.

Usage: PackageCheck.py --root DIR [--edk2 DIR] [--guid-dump PROGRAM]... [--quiet]

With --edk2 (an EDK II tree), EDK II's packages are read from their own DECs
and include directories there: the package INFs' classes, headers, GUIDs,
protocols and PCD types are checked against EDK II itself. Without it, the
knowledge in PackageCheck/Edk2Knowledge.py (EDK_PACKAGES) and the stand-in
headers stand in for them, and the stand-ins' own INFs are checked too.

Prints one row per rule and subject, then "N passed, N failed"; exits 1 when
a row fails. Rules:

  inf-classes     an INF's [LibraryClasses] = the classes whose headers its
                  sources include (a module INF may list more: it pulls those
                  instances into the image)
  inf-guids       an INF's [Guids] = the GUID names its sources use
  inf-protocols   an INF's [Protocols] = the protocol names its sources use
  inf-pcds        an INF's PCD sections = the accessors its sources use:
                  FixedPcdGet* in [FixedPcd], PatchPcdGet* in [PatchPcd],
                  PcdGet* in [Pcd]
  inf-declared    every name an INF lists is declared by a DEC it lists
  inf-packages    an INF's [Packages] = the DECs its names and headers need
  inf-cxx         an INF with C++ sources gives them the C++ flags in its own
                  [BuildOptions], for each toolchain family
  dec-macro       a DEC's GUID value = the macro of the header that declares it
  dec-linked      a DEC's GUID value = the definition the image links
  module-order    the module INF's classes with a constructor, in order = the
                  constructor list the image runs (AutoGen.cpp)
  dsc-mapping     the DSC's class -> instance mapping = the CMake build's
  dsc-pcds        the DSC's PCD values = the image's (AutoGenPcd.cpp), each in
                  the section its accessor needs
  fdf-modules     every INF the FDF places exists and is the driver (same
                  FILE_GUID); the binary INF takes the files the CMake build
                  writes (<BASE_NAME>.efi and .depex)
  readme-files    every tree file the README, the integration guide
                  (CxlPlatformPkg/Readme.md), docs/HARNESS.md and
                  docs/CONTRIBUTING.md name exists
  stand-in-names  (with --edk2) every name a stand-in header defines is
                  defined by EDK II's header of the same path or one it
                  includes: the stand-ins say no more than EDK II does

What it relies on, beyond this tree:
  * the INF, DEC and DSC formats as EDK II publishes them: "[Section]" headers
    (possibly "Section.Arch", comma-joined), "#" comments, "Name = Value" in
    [Defines], "Class|Path" library mappings, "Space.Name|Value" PCD lines;
  * EDK_PACKAGES (PackageCheck/Edk2Knowledge.py): what EDK II's own DECs
    declare for the names this module uses. This tree's StandIns/MdePkg/ and StandIns/MdeModulePkg/ are
    stand-ins for the CMake build and have no DEC; their headers count as
    those packages'.
  * a library class Foo of an EDK II package has its header at
    Include/Library/Foo.h.

The checker's parts are in PackageCheck/ beside this file: Layout (where
the tree keeps things), Edk2Knowledge (EDK_PACKAGES and the rest it knows
of EDK II), Parsers (INF, DEC, DSC), Tree, the rules by subject (InfRules,
GuidRules, BuildRules, ReadmeCheck, StandInRules) and Report.
"""

import argparse
import os
import subprocess
import sys

# The parts are imported from beside this file however it is run (the drift
# test loads it by path); no byte code is left in the tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PackageCheck.BuildRules import CheckDsc, CheckFdf, CheckModuleOrder  # noqa: E402
from PackageCheck.GuidRules import CheckGuids, LinkedGuids  # noqa: E402
from PackageCheck.InfRules import CheckInf  # noqa: E402
from PackageCheck.ReadmeCheck import CheckReadme  # noqa: E402
from PackageCheck.Report import Report  # noqa: E402
from PackageCheck.StandInRules import CheckStandInNames  # noqa: E402
from PackageCheck.Tree import Tree  # noqa: E402


def Main():
    Parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    Parser.add_argument("--root", required=True)
    Parser.add_argument("--guid-dump", action="append", help="program that prints name/value lines of the GUIDs an image links (once per image)")
    Parser.add_argument("--edk2", help="an EDK II tree: check against its own DECs and headers")
    Parser.add_argument("--quiet", action="store_true", help="print failing rows only")
    Args = Parser.parse_args()
    try:
        Edk2 = os.path.abspath(Args.edk2) if Args.edk2 else None
        if Edk2 and not os.path.isfile(os.path.join(Edk2, "MdePkg", "MdePkg.dec")):
            raise ValueError("--edk2 %s holds no MdePkg/MdePkg.dec" % Args.edk2)
        T = Tree(os.path.abspath(Args.root), Edk2)
        R = Report(Args.quiet)
        for Rel in sorted(T.Infs):
            if T.Checked(Rel):
                CheckInf(T, R, T.Infs[Rel])
        CheckGuids(T, R, LinkedGuids(Args.guid_dump) if Args.guid_dump else None)
        CheckModuleOrder(T, R)
        CheckDsc(T, R)
        CheckFdf(T, R)
        CheckReadme(T, R)
        if T.Edk2:
            CheckStandInNames(T, R)
    except (OSError, ValueError, KeyError, IndexError, subprocess.SubprocessError) as Error:
        print("FAIL  checker could not read the tree: %r" % (Error,))
        print("0 passed, 1 failed")
        return 1
    return 1 if R.Print() else 0


if __name__ == "__main__":
    sys.exit(Main())
