#!/usr/bin/env python3
"""Checks what EDK II's build made of the package's component block inside a
platform that maps its own instances and settings (IntegrationPlatform.dsc).

Usage: IntegrationLinksTest.py <tree root> <EDK II Build/ directory>

For every class the block (CxlPlatformPkg/CxlPlatformDevice.dsc.inc) maps,
the driver links the block's instance and not the platform's; for every
setting the block gives, the value the driver's generated code defines, the
one its libraries read with PcdGet*, is the block's and not the platform's.
"""

import os
import re
import sys

BLOCK = "CxlPlatformPkg/CxlPlatformDevice.dsc.inc"
PLATFORM = "Test/Edk2Integration/IntegrationPlatform.dsc"
MODULE_DIR = "CxlIntegrationPlatform/DEBUG_GCC/X64/CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice"


def Lines(Path):
    with open(Path, encoding="utf-8") as File:
        return [L.split("#", 1)[0].strip() for L in File if L.split("#", 1)[0].strip()]


def BlockSections(Path):
    """{"libraryclasses": {class: inf}, "pcdsfixedatbuild": {pcd: value}} of the component block."""
    Result, Sub = {}, None
    for Line in Lines(Path):
        if Line.startswith("<") and Line.endswith(">"):
            Sub = Line[1:-1].lower()
            Result.setdefault(Sub, {})
        elif Sub and "|" in Line:
            Key, Value = [P.strip() for P in Line.split("|", 1)]
            Result[Sub][Key] = Value
    return Result


def PlatformClasses(Path):
    Result, Section = {}, None
    for Line in Lines(Path):
        if Line.startswith("["):
            Section = Line.strip("[]").lower()
        elif Section == "libraryclasses" and "|" in Line:
            Class, Inf = [P.strip() for P in Line.split("|", 1)]
            Result[Class] = Inf
    return Result


def LinkedLibraries(Makefile):
    """<INF directory>/<INF base name> of each instance the module links."""
    Text = open(Makefile, encoding="utf-8").read()
    Block = re.search(r"^STATIC_LIBRARY_FILES =\s*\\\n(.*?)\n\n", Text, flags=re.S | re.M)
    return [os.path.dirname(os.path.dirname(M))
            for M in re.findall(r"\$\(BIN_DIR\)/(\S+\.lib)", Block.group(1) if Block else "")]


def Number(Text):
    Text = Text.strip().rstrip("ULul")
    if Text.upper() in ("TRUE", "FALSE"):
        return 1 if Text.upper() == "TRUE" else 0
    if Text.startswith("{"):
        return [int(B, 0) for B in Text.strip("{}").split(",") if B.strip()]
    return int(Text, 0)


def ModuleValues(AutoGen):
    """PCD short name -> the value the module's generated code defines."""
    Text = open(AutoGen, encoding="utf-8").read()
    Defines = dict(re.findall(r"^#define _PCD_VALUE_(\w+)\s+(.+?)\s*$", Text, flags=re.M))
    Result = {}
    for Name, Value in re.findall(r"_gPcd_FixedAtBuild_(\w+)(?:\[\d+\])? = (.+?);", Text):
        Value = Value.strip()
        if Value.startswith("_PCD_VALUE_"):
            Value = Defines.get(Value[len("_PCD_VALUE_"):], Value)
        Result[Name] = Value
    return Result


def Main():
    if len(sys.argv) != 3:
        print("usage: IntegrationLinksTest.py <tree root> <EDK II Build/ directory>")
        return 64
    Root, Build = sys.argv[1], sys.argv[2]
    Module = os.path.join(Build, MODULE_DIR)
    Block = BlockSections(os.path.join(Root, BLOCK))
    Platform = PlatformClasses(os.path.join(Root, PLATFORM))
    Linked = LinkedLibraries(os.path.join(Module, "GNUmakefile"))
    Values = ModuleValues(os.path.join(Module, "DEBUG", "AutoGen.c"))
    Rows = []
    for Class, Inf in sorted(Block.get("libraryclasses", {}).items()):
        Ours, Theirs = os.path.dirname(Inf) + "/" + os.path.splitext(os.path.basename(Inf))[0], None
        if Class in Platform:
            Theirs = os.path.dirname(Platform[Class]) + "/" + os.path.splitext(os.path.basename(Platform[Class]))[0]
        Problems = []
        if Ours not in Linked:
            Problems.append("the driver does not link %s" % Inf)
        if Theirs and Theirs != Ours and Theirs in Linked:
            Problems.append("the driver links the platform's %s" % Platform[Class])
        Rows.append(("class " + Class, Problems))
    for Pcd, Value in sorted(Block.get("pcdsfixedatbuild", {}).items()):
        Short = Pcd.split(".")[-1]
        Problems = []
        if Short not in Values:
            Problems.append("the driver's generated code defines no value")
        elif Number(Values[Short]) != Number(Value):
            Problems.append("the driver has %s, the block sets %s" % (Values[Short], Value))
        Rows.append(("setting " + Short, Problems))
    if not Linked or not Values:
        Rows.append(("the build's files", ["no library list or no settings in %s" % Module]))
    Failed = 0
    for Name, Problems in Rows:
        print("%s  %s%s" % ("FAIL" if Problems else "ok  ", Name, ": " + "; ".join(Problems) if Problems else ""))
        Failed += 1 if Problems else 0
    print("%d passed, %d failed" % (len(Rows) - Failed, Failed))
    return 1 if Failed else 0


if __name__ == "__main__":
    sys.exit(Main())
