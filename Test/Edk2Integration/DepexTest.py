#!/usr/bin/env python3
"""The driver's dependency expression, as EDK II's builds made it and as the
CMake firmware build writes it for the binary INF.

Usage: DepexTest.py <tree root> <EDK II Build/ directory> <firmware build dir>...

SystemInfoLibDxe's constructor demands the system-information protocol, and
its INF's [Depex] names it: EDK II folds that into the module's expression,
so the DXE core dispatches the driver only once the protocol is installed,
whatever the order of the volume. Checked: every EDK II build of the driver
(the package's, the integration platform's, the QEMU platform's) has an
expression of PUSHed GUIDs joined by AND, gSystemInfoProtocolGuid among
them; the package's own GCC DEBUG build's expression is exactly PUSH
gSystemInfoProtocolGuid END; and each CMake firmware build's .depex is that
one byte for byte.
"""

import glob
import os
import re
import sys
import uuid

PUSH, AND, END = 0x02, 0x03, 0x08
MODULE = "X64/CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice/OUTPUT/CxlPlatformDevice.depex"


def DecGuid(Root, Name):
    with open(os.path.join(Root, "CxlPlatformPkg/CxlPlatformPkg.dec"), encoding="utf-8") as File:
        Match = re.search(Name + r"\s*=\s*\{([^}]*)\{([^}]*)\}\s*\}", File.read())
    Fields = [int(F, 16) for F in re.findall(r"0x[0-9A-Fa-f]+", Match.group(1) + Match.group(2))]
    return uuid.UUID(fields=(Fields[0], Fields[1], Fields[2], Fields[3], Fields[4], int.from_bytes(bytes(Fields[5:]), "big"))).bytes_le


def Pushed(Expression):
    """The GUIDs an expression of PUSHes joined by ANDs requires, or None for any other shape."""
    Guids, At, Stack = [], 0, 0
    while At < len(Expression):
        Op = Expression[At]
        if Op == PUSH and At + 17 <= len(Expression):
            Guids.append(Expression[At + 1:At + 17])
            Stack, At = Stack + 1, At + 17
        elif Op == AND and Stack >= 2:
            Stack, At = Stack - 1, At + 1
        elif Op == END and Stack == 1 and At == len(Expression) - 1:
            return Guids
        else:
            return None
    return None


def Main():
    Root, Build, Firmware = sys.argv[1], sys.argv[2], sys.argv[3:]
    Want = DecGuid(Root, "gSystemInfoProtocolGuid")
    Results = []

    def Check(Ok, What):
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Results.append(bool(Ok))

    Builds = sorted(glob.glob(os.path.join(Build, "*", "*", MODULE)))
    Check(Builds, "EDK II built the driver at least once under %s" % Build)
    for Path in Builds:
        with open(Path, "rb") as File:
            Expression = File.read()
        Guids = Pushed(Expression)
        Check(Guids is not None and Want in Guids,
              "%s requires gSystemInfoProtocolGuid (%s): %s" % (os.path.relpath(Path, Build), uuid.UUID(bytes_le=Want), Expression.hex()))
    Own = os.path.join(Build, "CxlPlatformPkg", "DEBUG_GCC", MODULE)
    Expected = bytes([PUSH]) + Want + bytes([END])
    Check(os.path.isfile(Own) and open(Own, "rb").read() == Expected, "the package's own build's expression is PUSH gSystemInfoProtocolGuid END")
    for Dir in Firmware:
        Path = os.path.join(Dir, "CxlPlatformDevice.depex")
        Data = open(Path, "rb").read() if os.path.isfile(Path) else None
        Check(Data == Expected, "%s is the package build's expression: %s" % (Path, Data.hex() if Data else None))
    print("%d passed, %d failed" % (Results.count(True), Results.count(False)))
    return 0 if all(Results) else 1


if __name__ == "__main__":
    sys.exit(Main())
