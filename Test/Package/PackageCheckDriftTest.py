#!/usr/bin/env python3
"""Shows the package checker catching each kind of drift.

Copies the tree's package files to a scratch directory, checks that the copy
passes, then applies one edit per row and expects the checker's exact FAIL
line for it. Usage: PackageCheckDriftTest.py <tree root> [<EDK II tree>]

Given an EDK II tree, it also shows the drift only EDK II's own DECs and
headers reveal (EDK2_ROWS): each edit passes against the stand-ins and fails
against EDK II.
"""

import importlib.util
import os
import shutil
import stat
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
EDK2 = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
COPIED = ("CxlPlatformPkg", "LnkPkg", "CxlQemuPkg", "StandIns", "Seams", "cmake", "CMakeLists.txt", "README.md", "docs", "test")

MODULE = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf"
DEBUG_INF = "CxlPlatformPkg/Library/BaseDebugLibSerialPort/BaseDebugLibSerialPort.inf"
INFO_INF = "CxlPlatformPkg/Library/SystemInfoLib/SystemInfoLibDxe.inf"
HOST_INF = "CxlPlatformPkg/Library/SysHostPointerLib/SysHostPointerLibGlobalVariable.inf"
PCIE_INF = "CxlPlatformPkg/Library/BasePciExpressMultiSegLib/BasePciExpressMultiSegLib.inf"
LEVEL_INF = "CxlPlatformPkg/Library/PrintErrorLevelLib/PrintErrorLevelLib.inf"
LNK_INF = "LnkPkg/Library/LnkHostDataLib/LnkHostDataLibDxe.inf"

# (rule, file, text, replacement, expected FAIL line without its padding)
ROWS = [
    ("inf-classes", DEBUG_INF, "  PcdLib\n", "",
     "class PcdLib is used but not listed"),
    ("inf-classes", INFO_INF, "  DebugLib\n", "  DebugLib\n  SortLib\n",
     "class SortLib is listed but not used"),
    ("inf-guids", HOST_INF, "  gStaticPointerTableHobGuid    ## CONSUMES ## HOB\n", "",
     "GUID gStaticPointerTableHobGuid is used but not listed"),
    ("inf-protocols", INFO_INF, "  gSystemInfoProtocolGuid    ## CONSUMES\n", "",
     "protocol gSystemInfoProtocolGuid is used but not listed"),
    ("inf-pcds", PCIE_INF, "[Pcd]", "[PatchPcd]",
     "PcdPciExpressBaseAddress is read with [Pcd] but listed under [PatchPcd]"),
    ("inf-pcds", DEBUG_INF, "  gEfiMdePkgTokenSpaceGuid.PcdFixedDebugPrintErrorLevel    ## CONSUMES\n", "",
     "PcdFixedDebugPrintErrorLevel is read with [Pcd] but listed under nothing"),
    ("inf-declared", LEVEL_INF, "gCxlPlatformPkgTokenSpaceGuid.PrintErrorLevelOverride",
     "gEfiMdePkgTokenSpaceGuid.PrintErrorLevelOverride",
     "PCD gEfiMdePkgTokenSpaceGuid.PrintErrorLevelOverride is declared by no package"),
    ("inf-packages", LNK_INF, "  LnkPkg/LnkPkg.dec\n", "",
     "package LnkPkg is used but not listed"),
    ("inf-packages", INFO_INF, "  CxlPlatformPkg/CxlPlatformPkg.dec\n",
     "  CxlPlatformPkg/CxlPlatformPkg.dec\n  PcAtChipsetPkg/PcAtChipsetPkg.dec\n",
     "package PcAtChipsetPkg is listed but not used"),
    ("inf-cxx", LNK_INF, "CLANGPDB:*_*_*_CXX_FLAGS = -std=c++20 -fno-exceptions", "CLANGPDB:*_*_*_CXX_FLAGS = -fno-exceptions",
     "[BuildOptions] CLANGPDB:*_*_*_CXX_FLAGS lacks -std=c++20"),
    ("dec-macro", "LnkPkg/LnkPkg.dec", "0x3c1526ff", "0x3c1526fe",
     "LnkPkg declares 3C1526FE-D33E-4BA8-970D-4B9F289250A5, "
     "LnkPkg/Include/Guid/LnkHostDataHob.h says 3C1526FF-D33E-4BA8-970D-4B9F289250A5"),
    ("dec-macro", "StandIns/AutoGen/CxlPlatformDevice/AutoGenGuid.cpp", "= DEBUG_SINK_PROTOCOL_GUID;",
     "= { 0xabd42415, 0xc454, 0x4718, { 0xbe, 0x06, 0x41, 0x23, 0xe1, 0x43, 0x68, 0x5a } };",
     "gDebugSinkProtocolGuid is defined from a literal, not its header's macro"),
    ("dec-linked", None, None, "gSystemInfoProtocolGuid 83E72B1E-6842-407C-96C3-6BDEE8255035",
     "CxlPlatformPkg declares 83E72B1E-6842-407C-96C3-6BDEE8255034, "
     "the image links 83E72B1E-6842-407C-96C3-6BDEE8255035"),
    ("module-order", MODULE, "  SystemInfoLib\n  SysHostPointerLib\n", "  SysHostPointerLib\n  SystemInfoLib\n",
     "the INF lists constructors in the order PrintErrorLevelLibConstructor, DebugSinkLibConstructor, "
     "BaseDebugLibSerialPortConstructor, UefiRuntimeServicesTableLibConstructor, "
     "UefiBootServicesTableLibConstructor, HobLibConstructor, AcpiTimerLibConstructor, "
     "SysHostPointerLibConstructor, SystemInfoLibConstructor, LnkHostDataLibConstructor, "
     "DxeServicesTableLibConstructor; the image runs PrintErrorLevelLibConstructor, DebugSinkLibConstructor, "
     "BaseDebugLibSerialPortConstructor, UefiRuntimeServicesTableLibConstructor, "
     "UefiBootServicesTableLibConstructor, HobLibConstructor, AcpiTimerLibConstructor, "
     "SystemInfoLibConstructor, SysHostPointerLibConstructor, LnkHostDataLibConstructor, "
     "DxeServicesTableLibConstructor"),
    ("dsc-mapping", "CxlPlatformPkg/CxlPlatformDevice.dsc.inc",
     "      PciLib|CxlPlatformPkg/Library/BasePciExpressMultiSegLib/BasePciExpressMultiSegLib.inf",
     "      PciLib|MdePkg/Library/BasePciLibPciExpress/BasePciLibPciExpress.inf",
     "PciLib maps to MdePkg/Library/BasePciLibPciExpress/BasePciLibPciExpress.inf, "
     "CMake links CxlPlatformPkg/Library/BasePciExpressMultiSegLib/BasePciExpressMultiSegLib.inf"),
    ("dsc-mapping", "cmake/Module.cmake", "  SystemInfoLibDxe SysHostPointerLibGlobalVariable LnkHostDataLibDxe)",
     "  SystemInfoLibDxe SysHostPointerLibGlobalVariable)",
     "LnkHostDataLib|LnkPkg/Library/LnkHostDataLib/LnkHostDataLibDxe.inf has no CMake counterpart"),
    ("dsc-pcds", "CxlPlatformPkg/CxlPlatformDevice.dsc.inc", "PcdDebugPropertyMask|0x1F", "PcdDebugPropertyMask|0x3F",
     "CxlPlatformPkg/CxlPlatformPkg.dsc sets 0x3F, the image has 0x1F"),
    ("dsc-pcds", "CxlPlatformPkg/CxlPlatformPkg.dsc", "[PcdsPatchableInModule]", "[PcdsFeatureFlag]",
     "set in [PcdsFeatureFlag] but read through [Pcd]"),
    ("dsc-pcds", "CxlPlatformPkg/CxlPlatformPkg.dec", "PrintErrorLevelOverride|0x00000000", "PrintErrorLevelOverride|0x00000040",
     "CxlPlatformPkg's default 0x00000040 differs from the image's 0"),
    ("fdf-modules", "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/Binary/CxlPlatformDeviceBinary.inf",
     "PE32|CxlPlatformDevice.efi|*", "PE32|CxlPlatformDeviceDxe.efi|*",
     "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/Binary/CxlPlatformDeviceBinary.inf takes "
     "PE32|CxlPlatformDeviceDxe.efi; the CMake build writes CxlPlatformDevice.efi"),
    ("fdf-modules", "CxlPlatformPkg/CxlPlatformPkg.fdf", "CxlPlatformDevice/CxlPlatformDevice.inf",
     "CxlPlatformDevice/CxlPlatformDeviceDxe.inf",
     "places CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDeviceDxe.inf, which does not exist"),
    ("readme-files", "README.md", "`CxlPlatformPkg/Readme.md` is the integration guide",
     "`CxlPlatformPkg/ReadMe.md` is the integration guide",
     "names CxlPlatformPkg/ReadMe.md, which does not exist"),
    ("readme-files", "CxlPlatformPkg/Readme.md", "`CxlPlatformPkg/CxlPlatformDevice.dsc.inc` builds",
     "`CxlPlatformPkg/CxlPlatformDevice.dsx.inc` builds",
     "names CxlPlatformPkg/CxlPlatformDevice.dsx.inc, which does not exist"),
    # A line of a code block the platform build applies.
    ("readme-files", "CxlPlatformPkg/Readme.md", "INF  CxlQemuPkg/CxlQemuPei/CxlQemuPei.inf\n```",
     "INF  CxlQemuPkg/CxlQemuPei/CxlQemuPeim.inf\n```",
     "names CxlQemuPkg/CxlQemuPei/CxlQemuPeim.inf, which does not exist"),
]

# Drift the stand-ins cannot show: a class and header that exist only in
# the CMake build (its hardware seam, Seams/), used by a package library
# ([(file, text, replacement)], the (rule, line) pairs EDK II's DECs give).
EDK2_ROWS = [
    ([(HOST_INF.replace(".inf", ".cpp"), "#include <Library/HobLib.h>\n",
       "#include <Library/HobLib.h>\n#include <Library/CpuIoAccessLib.h>\n"),
      (HOST_INF, "  HobLib\n", "  HobLib\n  CpuIoAccessLib\n"),
      (HOST_INF, "  CxlPlatformPkg/CxlPlatformPkg.dec\n", "  CxlPlatformPkg/CxlPlatformPkg.dec\n  Seams/Seams.dec\n")],
     [("inf-classes", "<Library/CpuIoAccessLib.h> is no library class header"),
      ("inf-declared", "class CpuIoAccessLib is declared by no package")]),
    ([("StandIns/MdePkg/Include/Library/BaseLib.h", "#endif  // BASE_LIB_H_",
       "UINT64 EFIAPI ReadTwice (IN UINT64 Value);\n\n#endif  // BASE_LIB_H_")],
     [("stand-in-names", "defines ReadTwice, which EDK II's MdePkg/Include/Library/BaseLib.h does not")]),
]


def CopyTree(Destination):
    for Name in COPIED:
        Source = os.path.join(ROOT, Name)
        if os.path.isdir(Source):
            shutil.copytree(Source, os.path.join(Destination, Name))
        elif os.path.isfile(Source):
            shutil.copy(Source, os.path.join(Destination, Name))
    shutil.copytree(os.path.join(ROOT, "Tools"), os.path.join(Destination, "Tools"))


def WriteDump(Directory, Replaced):
    """A stand-in for the GUID dump program: the DEC values, one line replaced."""
    Lines = []
    Loader = importlib.util.spec_from_file_location("PackageCheck", os.path.join(Directory, "Tools", "PackageCheck.py"))
    Checker = importlib.util.module_from_spec(Loader)
    Loader.loader.exec_module(Checker)
    Tree = Checker.Tree(Directory)
    for Package in Tree.Packages.values():
        for Table in (Package.Guids, Package.Protocols):
            for Name, Value in sorted(Table.items()):
                if not Name.endswith("TokenSpaceGuid"):
                    Lines.append("%s %s" % (Name, Value))
    if Replaced:
        Name = Replaced.split()[0]
        Lines = [Replaced if L.split()[0] == Name else L for L in Lines]
    Program = os.path.join(Directory, "guid-dump")
    with open(Program, "w") as File:
        File.write("#!%s\nimport sys\nsys.stdout.write(%r)\n" % (sys.executable, "\n".join(Lines) + "\n"))
    os.chmod(Program, os.stat(Program).st_mode | stat.S_IXUSR)
    return Program


def Run(Directory, Dump, Edk2=None):
    Done = subprocess.run([sys.executable, os.path.join(Directory, "Tools", "PackageCheck.py"), "--root", Directory,
                           "--guid-dump", Dump, "--quiet"] + (["--edk2", Edk2] if Edk2 else []),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60, check=False)
    Lines = Done.stdout.decode("utf-8", "replace").splitlines()
    # "FAIL  <rule> <subject padded>  <problem>" -> (rule, problem)
    Failures = []
    for Line in Lines:
        if Line.startswith("FAIL  "):
            Fields = Line[6:].split(None, 2)
            if len(Fields) == 3:
                Failures.append((Fields[0], Fields[2].strip()))
    return Done.returncode, Failures, Lines


def Edit(Case, Edits):
    """Applies each (file, text, replacement) in the copy Case; returns what could not be applied."""
    Missing = []
    for File, Text, Replacement in Edits:
        Path = os.path.join(Case, File)
        Content = open(Path).read()
        if Text not in Content:
            Missing.append("%s: the text to edit is not in the file: %r" % (File, Text))
            continue
        with open(Path, "w") as Out:
            Out.write(Content.replace(Text, Replacement, 1))
    return Missing


def Main():
    if ROOT is None:
        print("usage: PackageCheckDriftTest.py <tree root>")
        return 2
    Passed = Failed = 0
    Scratch = tempfile.mkdtemp(prefix="package-drift-")
    try:
        Base = os.path.join(Scratch, "base")
        os.mkdir(Base)
        CopyTree(Base)
        Code, Failures, Lines = Run(Base, WriteDump(Base, None))
        if Code == 0 and not Failures:
            print("ok    unchanged copy passes")
            Passed += 1
        else:
            print("FAIL  unchanged copy: exit %d\n%s" % (Code, "\n".join(Lines)))
            Failed += 1
        for Index, (Rule, File, Text, Replacement, Expected) in enumerate(ROWS):
            Case = os.path.join(Scratch, "case%02d" % Index)
            shutil.copytree(Base, Case, symlinks=True)
            Replaced = Replacement if File is None else None
            Missing = Edit(Case, [] if File is None else [(File, Text, Replacement)])
            if Missing:
                print("FAIL  %-13s %s" % (Rule, "; ".join(Missing)))
                Failed += 1
                continue
            Code, Failures, Lines = Run(Case, WriteDump(Case, Replaced))
            if Code == 1 and (Rule, Expected) in Failures:
                print("ok    %-13s %s" % (Rule, Expected))
                Passed += 1
            else:
                print("FAIL  %-13s expected: %s\n      got (exit %d):\n      %s" % (
                    Rule, Expected, Code, "\n      ".join(Lines)))
                Failed += 1
        if EDK2:
            Code, Failures, Lines = Run(Base, WriteDump(Base, None), EDK2)
            if Code == 0 and not Failures:
                print("ok    unchanged copy passes against EDK II")
                Passed += 1
            else:
                print("FAIL  unchanged copy against EDK II: exit %d\n%s" % (Code, "\n".join(Lines)))
                Failed += 1
        for Index, (Edits, Expected) in enumerate(EDK2_ROWS if EDK2 else []):
            Rule = Expected[0][0]
            Case = os.path.join(Scratch, "edk2-case%02d" % Index)
            shutil.copytree(Base, Case, symlinks=True)
            Missing = Edit(Case, Edits)
            if Missing:
                print("FAIL  %-13s %s" % (Rule, "; ".join(Missing)))
                Failed += 1
                continue
            Dump = WriteDump(Case, None)
            StandIn, _, _ = Run(Case, Dump)
            Code, Failures, Lines = Run(Case, Dump, EDK2)
            if StandIn == 0 and Code == 1 and all(E in Failures for E in Expected):
                print("ok    %-13s %s (the stand-ins pass it)" % (Rule, "; ".join(L for _, L in Expected)))
                Passed += 1
            else:
                print("FAIL  %-13s expected against EDK II only: %s\n      stand-ins exit %d; EDK II (exit %d):\n      %s" % (
                    Rule, Expected, StandIn, Code, "\n      ".join(Lines)))
                Failed += 1
    finally:
        shutil.rmtree(Scratch, ignore_errors=True)
    print("%d passed, %d failed" % (Passed, Failed))
    return 0 if Failed == 0 else 1


if __name__ == "__main__":
    sys.exit(Main())
