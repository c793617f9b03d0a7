#!/usr/bin/env python3
"""Checks that the tree's INF, DEC and DSC files say what the code does.

Usage: PackageCheck.py --root DIR [--edk2 DIR] [--guid-dump PROGRAM]... [--quiet]

With --edk2 (an EDK II tree), EDK II's packages are read from their own DECs
and include directories there: the package INFs' classes, headers, GUIDs,
protocols and PCD types are checked against EDK II itself. Without it, the
knowledge below (EDK_PACKAGES) and the stand-in headers stand in for them,
and the stand-ins' own INFs are checked too.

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
  * EDK_PACKAGES below: what EDK II's own DECs declare for the names this
    module uses. This tree's StandIns/MdePkg/ and StandIns/MdeModulePkg/ are
    stand-ins for the CMake build and have no DEC; their headers count as
    those packages'.
  * a library class Foo of an EDK II package has its header at
    Include/Library/Foo.h.
"""

import argparse
import os
import re
import subprocess
import sys

# -------------------------------------------------------------- assumptions

# Package name -> directory of this tree that holds it (None: not in the tree).
# The packages this tree holds (the rest are EDK II's).
OUR_PACKAGES = ("CxlPlatformPkg", "LnkPkg")
# Ours too, but built only by EDK II (the platform package over OvmfPkg): no
# stand-in declares what they use, so they are checked only against an EDK
# II tree (--edk2), where their build is.
EDK_ONLY_PACKAGES = ("CxlQemuPkg",)

# The tree is an EDK II packages path: CxlPlatformPkg/ and LnkPkg/ as they
# stand; StandIns/MdePkg/ is the CMake build's stand-in for EDK II's.
PACKAGE_DIRS = {
    "CxlPlatformPkg": "CxlPlatformPkg",
    "LnkPkg": "LnkPkg",
    "CxlQemuPkg": "CxlQemuPkg",
    "MdePkg": "StandIns/MdePkg",
    "MdeModulePkg": "StandIns/MdeModulePkg",
    "PcAtChipsetPkg": None,
    "OvmfPkg": None,
    "UefiCpuPkg": None,
}

# What EDK II's DECs declare, for the names this module uses. GUID values are
# the ones UEFI, PI and EDK II publish.
EDK_PACKAGES = {
    "MdePkg": {
        "includes": ["Include"],
        "classes": ["BaseLib", "BaseMemoryLib", "DebugLib", "DebugPrintErrorLevelLib",
                    "DxeServicesTableLib", "HobLib", "IoLib", "MemoryAllocationLib", "PcdLib",
                    "PciExpressLib", "PciLib", "PrintLib", "SerialPortLib", "TimerLib",
                    "UefiBootServicesTableLib", "UefiDriverEntryPoint", "UefiLib",
                    "UefiRuntimeServicesTableLib",
                    # Stand-in only: the port-instruction seam of this tree's
                    # BaseLib and IoLib; EDK II's instances do not use it.
                    "CpuIoAccessLib"],
        "guids": {
            "gEfiHobListGuid": "7739F24C-93D7-11D4-9A3A-0090273FC14D",
            "gEfiDxeServicesTableGuid": "05AD34BA-6F02-4214-952E-4DA0398E2BB9",
            "gEfiAcpi20TableGuid": "8868E871-E4F1-11D3-BC22-0080C73C8881",
            "gEfiEventReadyToBootGuid": "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B",
        },
        "protocols": {
            "gEfiDevicePathProtocolGuid": "09576E91-6D3F-11D2-8E39-00A0C969723B",
            "gEfiAcpiSdtProtocolGuid": "EB97088E-CFDF-49C6-BE4B-D906A5B20E86",
            "gEfiAcpiTableProtocolGuid": "FFE06BDD-6107-46A6-7BB2-5A9C7EC5275C",
        },
        "pcds": {
            "gEfiMdePkgTokenSpaceGuid.PcdDebugPropertyMask": ("FixedAtBuild", "PatchableInModule"),
            "gEfiMdePkgTokenSpaceGuid.PcdFixedDebugPrintErrorLevel": ("FixedAtBuild",),
            "gEfiMdePkgTokenSpaceGuid.PcdPciExpressBaseAddress": ("FixedAtBuild", "PatchableInModule"),
        },
    },
    "MdeModulePkg": {
        "includes": ["Include"],
        "classes": ["SortLib"],
        "guids": {
            "gEfiGenericVariableGuid": "59D1C24F-50F1-401A-B101-F33E0DAED443",
        },
        "protocols": {
            "gEfiDebugMaskProtocolGuid": "4C8A2451-C207-405B-9694-99EA13251341",
        },
        "pcds": {"gEfiMdeModulePkgTokenSpaceGuid." + Name: ("FixedAtBuild", "PatchableInModule") for Name in (
            "PcdSerialUseMmio", "PcdSerialRegisterAccessWidth", "PcdSerialRegisterStride",
            "PcdSerialRegisterBase", "PcdSerialPciDeviceInfo", "PcdSerialLineControl",
            "PcdSerialFifoControl", "PcdSerialExtendedTxFifoSize", "PcdSerialUseHardwareFlowControl",
            "PcdSerialDetectCable")},
    },
    "PcAtChipsetPkg": {
        "includes": ["Include"],
        "classes": [],
        "guids": {},
        "protocols": {},
        "pcds": {"gPcAtChipsetPkgTokenSpaceGuid." + Name: ("FixedAtBuild", "Dynamic") for Name in (
            "PcdAcpiIoPortBaseAddress", "PcdAcpiIoPortBaseAddressMask", "PcdAcpiPm1TmrOffset",
            "PcdAcpiIoPciBarRegisterOffset", "PcdAcpiIoPciBusNumber", "PcdAcpiIoPciDeviceNumber",
            "PcdAcpiIoPciFunctionNumber", "PcdAcpiIoPciEnableRegisterOffset", "PcdAcpiIoBarEnableMask")},
    },
    # Only CxlQemuPkg uses these, and only the EDK II tree's DECs are read for them.
    "OvmfPkg": {"includes": [], "classes": [], "guids": {}, "protocols": {}, "pcds": {}},
    "UefiCpuPkg": {"includes": [], "classes": [], "guids": {}, "protocols": {}, "pcds": {}},
}

# Headers under Library/ that are not a class's own header, and the class
# they stand for.
HEADER_CLASSES = {"Library/PrintErrorLevelLib.h": "DebugPrintErrorLevelLib"}

# The CMake build's stand-ins for EDK II instances, and the EDK II instance a
# platform maps instead (None: no EDK II instance needs it).
STAND_IN_INSTANCES = {
    "StandIns/MdePkg/Library/BaseCpuIoAccessLibX64/BaseCpuIoAccessLibX64.inf": None,
}

# Classes an EDK II build needs an instance for that the CMake build serves
# from headers alone.
EDK_ONLY_MAPPINGS = {"PcdLib": "MdePkg/Library/BasePcdLibNull/BasePcdLibNull.inf",
                     "DevicePathLib": "MdePkg/Library/UefiDevicePathLib/UefiDevicePathLib.inf"}

MODULE_INF = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf"
MODULE_DSC = "CxlPlatformPkg/CxlPlatformPkg.dsc"
MODULE_FDF = "CxlPlatformPkg/CxlPlatformPkg.fdf"
AUTOGEN = "StandIns/AutoGen/CxlPlatformDevice/AutoGen.cpp"
AUTOGEN_GUID = "StandIns/AutoGen/CxlPlatformDevice/AutoGenGuid.cpp"
# A GUID's macro: NAME_GUID, or EDK II's names of the event groups.
GUID_MACRO = r"\w+_GUID|EFI_EVENT_GROUP_\w+"
# Every image's GUID definitions: the driver's and the CEDT table builder's.
AUTOGEN_GUIDS = (AUTOGEN_GUID, "StandIns/AutoGen/CxlCedtTable/AutoGenGuid.cpp")
AUTOGEN_PCD = "StandIns/AutoGen/CxlPlatformDevice/AutoGenPcd.cpp"
CMAKE_FILES = ("cmake/Module.cmake", "CMakeLists.txt")
# The texts whose file names must exist: the top README's drop-in section
# (None: the whole file) and the integration guide with its code blocks.
READMES = (("README.md", None), ("CxlPlatformPkg/Readme.md", None), ("docs/HARNESS.md", None), ("docs/CONTRIBUTING.md", None))
OWN_PACKAGES = ("CxlPlatformPkg", "LnkPkg", "CxlQemuPkg")

# What every C++ source needs, for each toolchain family EDK II builds X64
# with (GCC covers the GCC and CLANGDWARF toolchains).
CXX_FAMILIES = ("GCC", "CLANGPDB")
CXX_FLAGS = ("-std=c++20", "-fno-exceptions", "-fno-rtti", "-fno-threadsafe-statics")

PCD_SECTION_OF_ACCESSOR = {"FixedPcdGet": "FixedPcd", "PatchPcdGet": "PatchPcd", "PcdGet": "Pcd",
                           "FeaturePcdGet": "FeaturePcd"}
DSC_PCD_SECTIONS = {"fixedatbuild": "FixedAtBuild", "patchableinmodule": "PatchableInModule",
                    "featureflag": "FeatureFlag"}
DSC_SECTIONS_OF_INF_SECTION = {"FixedPcd": ("FixedAtBuild",), "PatchPcd": ("PatchableInModule",),
                               "Pcd": ("FixedAtBuild", "PatchableInModule"), "FeaturePcd": ("FeatureFlag",)}

# ------------------------------------------------------------------ parsing


def ReadText(Path):
    with open(Path, encoding="utf-8", errors="replace") as File:
        return File.read()


def Sections(Path):
    """[(section names lower-cased without arch, [lines])] of an INF/DEC/DSC."""
    Result = []
    Current = None
    for Raw in ReadText(Path).splitlines():
        Line = Raw.split("#", 1)[0].strip()
        if not Line:
            continue
        if Line.startswith("[") and "]" in Line:
            Names = [N.strip().split(".")[0].lower() for N in Line[1:Line.index("]")].split(",")]
            Current = (Names, [])
            Result.append(Current)
        elif Current is not None:
            Current[1].append(Line)
    return Result


def SectionLines(Path, Name):
    Lines = []
    for Names, Body in Sections(Path):
        if Name.lower() in Names:
            Lines.extend(Body)
    return Lines


class Inf:
    def __init__(self, Root, Rel):
        self.Rel = Rel
        self.Dir = os.path.dirname(Rel)
        Path = os.path.join(Root, Rel)
        self.Defines = {}
        self.Classes = []
        for Line in SectionLines(Path, "Defines"):
            if "=" in Line:
                Key, Value = [P.strip() for P in Line.split("=", 1)]
                if Key == "LIBRARY_CLASS":
                    self.Classes.append(Value.split("|")[0].strip())
                self.Defines[Key] = Value
        self.Sources = [L.split("|")[0].strip().replace("\\", "/") for L in SectionLines(Path, "Sources")]
        self.Packages = [L.strip() for L in SectionLines(Path, "Packages")]
        self.LibraryClasses = [L.split("|")[0].strip() for L in SectionLines(Path, "LibraryClasses")]
        self.Guids = [L.split()[0] for L in SectionLines(Path, "Guids")]
        self.Protocols = [L.split()[0] for L in SectionLines(Path, "Protocols")]
        self.Pcds = {}
        for Section in ("FixedPcd", "PatchPcd", "Pcd", "FeaturePcd"):
            for Line in SectionLines(Path, Section):
                self.Pcds.setdefault(Section, []).append(Line.split()[0].split("|")[0])


def ParseGuidValue(Text):
    Numbers = [int(N, 16) for N in re.findall(r"0x([0-9A-Fa-f]+)", Text)]
    if len(Numbers) != 11:
        return None
    return "%08X-%04X-%04X-%02X%02X-%s" % (Numbers[0], Numbers[1], Numbers[2], Numbers[3], Numbers[4],
                                           "".join("%02X" % N for N in Numbers[5:]))


def StripComments(Text):
    Text = re.sub(r"/\*.*?\*/", " ", Text, flags=re.S)
    Text = re.sub(r"//[^\n]*", " ", Text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', Text)


class Dec:
    def __init__(self, Root, Rel):
        self.Rel = Rel
        Path = os.path.join(Root, Rel)
        # Absolute: a DEC of EDK II's tree has its headers there, not in ours.
        self.Includes = [os.path.normpath(os.path.join(Root, os.path.dirname(Rel), L)) for L in SectionLines(Path, "Includes")]
        self.Classes = {}
        for Line in SectionLines(Path, "LibraryClasses"):
            if "|" in Line:
                Class, Header = [P.strip() for P in Line.split("|", 1)]
                self.Classes[Class] = Header
        self.Guids = {}
        self.Protocols = {}
        for Kind, Table in (("Guids", self.Guids), ("Protocols", self.Protocols)):
            for Line in SectionLines(Path, Kind):
                if "=" in Line:
                    Name, Value = [P.strip() for P in Line.split("=", 1)]
                    Table[Name] = ParseGuidValue(Value)
        self.Pcds = {}
        for Names, Body in Sections(Path):
            for Name in Names:
                if Name.startswith("pcds"):
                    for Line in Body:
                        Fields = [F.strip() for F in Line.split("|")]
                        self.Pcds.setdefault(Fields[0], {"sections": [], "default": Fields[1] if len(Fields) > 1 else None})
                        self.Pcds[Fields[0]]["sections"].append(Name[4:].lower())


# ----------------------------------------------------------------- the tree


class Package:
    def __init__(self, Name, Dec=None):
        self.Name = Name
        self.Dec = Dec
        Dir = PACKAGE_DIRS.get(Name)
        if Dec is not None:
            self.Includes = Dec.Includes
            self.Classes = dict(Dec.Classes)
            self.Guids = Dec.Guids
            self.Protocols = Dec.Protocols
            self.Pcds = {N: tuple(P["sections"]) for N, P in Dec.Pcds.items()}
        else:
            Known = EDK_PACKAGES[Name]
            self.Includes = [os.path.join(Dir, I) for I in Known["includes"]] if Dir is not None else []
            self.Classes = {C: "Include/Library/%s.h" % C for C in Known["classes"]}
            self.Guids = Known["guids"]
            self.Protocols = Known["protocols"]
            self.Pcds = {N: tuple(S.lower() for S in V) for N, V in Known["pcds"].items()}


class Tree:
    def __init__(self, Root, Edk2=None):
        self.Root = Root
        self.Edk2 = Edk2
        self.Infs = {}
        self.Decs = {}
        for Dir, SubDirs, Files in os.walk(Root):
            Rel = os.path.relpath(Dir, Root)
            Rel = "" if Rel == "." else Rel
            Top = Rel.split(os.sep)[0]
            if Top.startswith(".") or Top.startswith("build") or Top in ("Test", "Emulator", "Harness") or \
               os.path.exists(os.path.join(Dir, "CMakeCache.txt")):
                SubDirs[:] = []
                continue
            for File in sorted(Files):
                Path = os.path.join(Rel, File).replace(os.sep, "/")
                if File.lower().endswith(".inf"):
                    self.Infs[Path] = Inf(Root, Path)
                elif File.lower().endswith(".dec"):
                    self.Decs[Path] = Dec(Root, Path)
        self.Packages = {}
        for Name in PACKAGE_DIRS:
            Found = [D for P, D in self.Decs.items() if os.path.basename(P) == Name + ".dec"]
            Real = os.path.join(Edk2, Name, Name + ".dec") if Edk2 and Name in EDK_PACKAGES else None
            if Real and os.path.isfile(Real):
                self.Packages[Name] = Package(Name, Dec(Edk2, "%s/%s.dec" % (Name, Name)))
            elif Found:
                self.Packages[Name] = Package(Name, Found[0])
            elif Name in EDK_PACKAGES:
                self.Packages[Name] = Package(Name)

    def Checked(self, Rel):
        """Whether an INF is checked: against EDK II, the packages' INFs only
        (the stand-ins are never built by EDK II)."""
        Top = Rel.split("/")[0]
        if Top in EDK_ONLY_PACKAGES:
            return self.Edk2 is not None
        return not self.Edk2 or Top in OUR_PACKAGES

    def DecPath(self, Name):
        """The [Packages] line that names package Name."""
        return "%s/%s.dec" % (Name, Name)

    def PackageOfHeader(self, Include):
        Owners = [N for N, P in self.Packages.items()
                  if any(os.path.isfile(os.path.join(self.Root, I, Include)) for I in P.Includes)]
        return Owners

    def ClassOfHeader(self, Include):
        if Include in HEADER_CLASSES:
            return HEADER_CLASSES[Include]
        for Package in self.Packages.values():
            for Class, Header in Package.Classes.items():
                if Header.endswith("Include/" + Include) or Header == Include:
                    return Class
        return None

    def Declarer(self, Name):
        """(package, kind) for a GUID, protocol or PCD name."""
        for Package in self.Packages.values():
            if Name in Package.Guids:
                return Package.Name, "guid"
            if Name in Package.Protocols:
                return Package.Name, "protocol"
            if Name in Package.Pcds:
                return Package.Name, "pcd"
        return None, None

    def PcdDeclarer(self, Short):
        for Package in self.Packages.values():
            for Full in Package.Pcds:
                if Full.split(".")[1] == Short:
                    return Package.Name, Full
        return None, None

# ------------------------------------------------------------------- checks


class Report:
    def __init__(self, Quiet):
        self.Rows = []
        self.Quiet = Quiet

    def Row(self, Rule, Subject, Problems):
        self.Rows.append((Rule, Subject, Problems))

    def Print(self):
        Failed = 0
        Width = max([len(S) for _, S, _ in self.Rows] + [10])
        for Rule, Subject, Problems in self.Rows:
            if Problems:
                Failed += 1
                for Problem in Problems:
                    print("FAIL  %-14s %-*s  %s" % (Rule, Width, Subject, Problem))
            elif not self.Quiet:
                print("ok    %-14s %s" % (Rule, Subject))
        # The table by rule: how many subjects each rule covered.
        print("\n| rule | subjects | failed |\n|---|---|---|")
        for Rule in dict.fromkeys(R for R, _, _ in self.Rows):
            Rows = [P for R, _, P in self.Rows if R == Rule]
            print("| %s | %d | %d |" % (Rule, len(Rows), sum(1 for P in Rows if P)))
        print("%d passed, %d failed" % (len(self.Rows) - Failed, Failed))
        return Failed


def Diff(Listed, Used, What, Extra=True):
    Problems = []
    for Name in sorted(set(Used) - set(Listed)):
        Problems.append("%s %s is used but not listed" % (What, Name))
    if Extra:
        for Name in sorted(set(Listed) - set(Used)):
            Problems.append("%s %s is listed but not used" % (What, Name))
    return Problems


def SourceUse(T, Module):
    """What an INF's sources use: includes, names, PCD accessors."""
    Includes = set()
    Names = set()
    Pcds = {}
    for Source in Module.Sources:
        Path = os.path.join(T.Root, Module.Dir, Source)
        if not os.path.isfile(Path):
            continue
        Text = ReadText(Path)
        Includes.update(re.findall(r'^\s*#\s*include\s*<([^>]+)>', Text, flags=re.M))
        Code = StripComments(Text)
        Names.update(N for N in re.findall(r"\bg[A-Z][A-Za-z0-9]*Guid\b", Code) if not N.endswith("TokenSpaceGuid"))
        for Accessor, Name in re.findall(r"\b(FixedPcdGet|PatchPcdGet|FeaturePcdGet|PcdGet)(?:8|16|32|64|Bool|Ptr)?\s*\(\s*(\w+)\s*\)", Code):
            Pcds.setdefault(Name, set()).add(PCD_SECTION_OF_ACCESSOR[Accessor])
    return Includes, Names, Pcds


def CheckInf(T, R, Module):
    Includes, Names, Pcds = SourceUse(T, Module)
    IsModule = "LIBRARY_CLASS" not in Module.Defines
    Listed = {Line.split("/")[0] for Line in Module.Packages}
    Needed = set(["MdePkg"])
    Problems = {"classes": [], "guids": [], "protocols": [], "pcds": [], "declared": [], "packages": []}

    # Library classes from the headers the sources include.
    Used = set()
    for Include in Includes:
        Owners = T.PackageOfHeader(Include)
        if not Owners:
            Problems["packages"].append("header <%s> is in no package's include directories" % Include)
        Needed.update(Owners[:1])
        if Include.startswith("Library/"):
            Class = T.ClassOfHeader(Include)
            if Class is None:
                Problems["classes"].append("<%s> is no library class header" % Include)
            elif Class not in Module.Classes:
                Used.add(Class)
    Problems["classes"] += Diff(Module.LibraryClasses, Used, "class", Extra=not IsModule)

    # GUIDs and protocols.
    UsedGuids, UsedProtocols = set(), set()
    for Name in Names:
        Package, Kind = T.Declarer(Name)
        if Kind == "protocol":
            UsedProtocols.add(Name)
        elif Kind == "guid":
            UsedGuids.add(Name)
        else:
            Problems["declared"].append("%s is used but no package declares it" % Name)
    Problems["guids"] += Diff(Module.Guids, UsedGuids, "GUID")
    Problems["protocols"] += Diff(Module.Protocols, UsedProtocols, "protocol")

    # PCDs, by accessor.
    ListedPcds = {}
    for Section, Entries in Module.Pcds.items():
        for Entry in Entries:
            ListedPcds.setdefault(Entry.split(".")[-1], set()).add(Section)
    for Name in sorted(set(Pcds) | set(ListedPcds)):
        Want, Have = Pcds.get(Name, set()), ListedPcds.get(Name, set())
        if Want != Have:
            Problems["pcds"].append("%s is read with %s but listed under %s" % (
                Name, "/".join("[%s]" % S for S in sorted(Want)) or "nothing",
                "/".join("[%s]" % S for S in sorted(Have)) or "nothing"))

    # Every listed name is declared by a listed package.
    def Declared(What, Package):
        if Package is None:
            Problems["declared"].append("%s is declared by no package" % What)
        elif Package not in Listed:
            Problems["declared"].append("%s is declared by %s, which is not listed" % (What, Package))
        else:
            Needed.add(Package)
            return True
        return False

    for Name in Module.LibraryClasses:
        Owner = [P.Name for P in T.Packages.values() if Name in P.Classes]
        Declared("class " + Name, Owner[0] if Owner else None)
    for Name in Module.Guids + Module.Protocols:
        Declared(Name, T.Declarer(Name)[0])
    for Section, Entries in Module.Pcds.items():
        for Entry in Entries:
            Package = T.Declarer(Entry)[0]
            if Declared("PCD " + Entry, Package):
                Allowed = T.Packages[Package].Pcds[Entry]
                Fits = {"FixedPcd": ("fixedatbuild",), "PatchPcd": ("patchableinmodule",),
                        "FeaturePcd": ("featureflag",)}.get(Section)
                if Fits and not set(Fits) & set(Allowed):
                    Problems["declared"].append("PCD %s is listed under [%s] but its DEC allows %s" % (
                        Entry, Section, ", ".join(Allowed)))
    for Line in Module.Packages:
        if Line != T.DecPath(Line.split("/")[0]):
            Problems["packages"].append("%s does not name a package's DEC" % Line)
    Problems["packages"] += Diff(Listed, Needed, "package")

    # C++ sources: EDK II gives CXX_FLAGS to .cpp files, and only an INF's own
    # [BuildOptions] reach every module that links a library instance. (The
    # stand-ins are never built by EDK II.)
    Problems["cxx"] = []
    InPackage = Module.Rel.split("/")[0] in OUR_PACKAGES + EDK_ONLY_PACKAGES
    if InPackage and any(S.endswith(".cpp") for S in Module.Sources):
        Options = {}
        for Line in SectionLines(os.path.join(T.Root, Module.Rel), "BuildOptions"):
            if "=" in Line:
                Key, Value = [P.strip() for P in Line.split("=", 1)]
                Options[Key] = Value.split()
        for Family in CXX_FAMILIES:
            Key = "%s:*_*_*_CXX_FLAGS" % Family
            Missing = [F for F in CXX_FLAGS if F not in Options.get(Key, [])]
            if Missing:
                Problems["cxx"].append("[BuildOptions] %s lacks %s" % (Key, " ".join(Missing)))

    for Kind in ("classes", "guids", "protocols", "pcds", "declared", "packages", "cxx"):
        R.Row("inf-" + Kind, Module.Rel, Problems[Kind])


def AutoGenGuids(T, Rel=AUTOGEN_GUID):
    """name -> macro of each definition in one image's AutoGenGuid.cpp (literal: None)."""
    Result = {}
    Code = StripComments(ReadText(os.path.join(T.Root, Rel)))
    for Name, Value in re.findall(r"\bEFI_GUID\s+(g\w+)\s*=\s*([^;]+);", Code):
        Result.setdefault(Name, []).append(Value.strip())
    return Result


def HeaderMacros(T):
    """macro -> [(header, value)] over every package include directory."""
    Result = {}
    Dirs = set()
    for Package in T.Packages.values():
        Dirs.update(Package.Includes)
    for Dir in sorted(Dirs):
        for Base, _, Files in os.walk(os.path.join(T.Root, Dir)):
            for File in Files:
                if not File.endswith(".h"):
                    continue
                Path = os.path.join(Base, File)
                Text = ReadText(Path).replace("\\\n", " ")
                for Macro, Body in re.findall(r"^\s*#\s*define\s+(%s)\s+(\{[^\n]*\})" % GUID_MACRO, Text, flags=re.M):
                    Result.setdefault(Macro, []).append((os.path.relpath(Path, T.Root), ParseGuidValue(Body)))
    return Result


def LinkedGuids(Programs):
    """name -> value lines printed by programs linked with each image's GUID definitions."""
    Text = ""
    for Program in Programs:
        Done = subprocess.run([Program], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, check=False)
        if Done.returncode != 0:
            raise OSError("%s exited with %d" % (Program, Done.returncode))
        Text += Done.stdout.decode("ascii", "replace")
    return Text


def CheckGuids(T, R, DumpText):
    # A GUID two images use is defined in each of them, once per image.
    PerImage = {Rel: AutoGenGuids(T, Rel) for Rel in AUTOGEN_GUIDS if os.path.isfile(os.path.join(T.Root, Rel))}
    Definitions = {}
    for Rel, Defined in PerImage.items():
        for Name, Values in Defined.items():
            Definitions.setdefault(Name, []).append((Rel, Values))
    Macros = HeaderMacros(T)
    Linked = {}
    DumpPath = DumpText is not None
    if DumpPath:
        for Line in DumpText.splitlines():
            Fields = Line.split()
            if len(Fields) == 2:
                # Two images linking one name must agree on its value.
                if Linked.get(Fields[0], Fields[1].upper()) != Fields[1].upper():
                    Linked[Fields[0]] = "two values: %s and %s" % (Linked[Fields[0]], Fields[1].upper())
                else:
                    Linked[Fields[0]] = Fields[1].upper()
    Declared = {}
    for Package in T.Packages.values():
        for Table in (Package.Guids, Package.Protocols):
            for Name, Value in Table.items():
                # EDK II's own DECs declare hundreds: only those the image defines count.
                Ours = Package.Name in OUR_PACKAGES or Package.Dec is None
                if not Name.endswith("TokenSpaceGuid") and (Ours or Name in Definitions):
                    Declared[Name] = (Package.Name, Value)
    for Name in sorted(set(Declared) | set(Definitions)):
        Problems = []
        Package, Value = Declared.get(Name, (None, None))
        Defs = Definitions.get(Name, [])
        if Package is None:
            Problems.append("the image defines %s but no package declares it" % Name)
        if not Defs:
            Problems.append("%s has 0 definitions in %s" % (Name, " or ".join(AUTOGEN_GUIDS)))
        for Rel, Values in Defs:
            if len(Values) != 1:
                Problems.append("%s has %d definitions in %s" % (Name, len(Values), Rel))
            elif not re.fullmatch(GUID_MACRO, Values[0]):
                Problems.append("%s is defined from a literal, not its header's macro" % Name)
            else:
                Found = Macros.get(Values[0], [])
                if len(Found) != 1:
                    Problems.append("macro %s is defined in %d headers" % (Values[0], len(Found)))
                elif Value is not None and Found[0][1] != Value:
                    Problems.append("%s declares %s, %s says %s" % (Package, Value, Found[0][0], Found[0][1]))
        R.Row("dec-macro", Name, Problems)
        if DumpPath:
            Problems = []
            if Name not in Linked:
                Problems.append("%s is not among the image's definitions" % Name)
            elif Value is not None and Linked[Name] != Value:
                Problems.append("%s declares %s, the image links %s" % (Package, Value, Linked[Name]))
            R.Row("dec-linked", Name, Problems)


def DscLines(T, Rel, Depth=0):
    """The DSC's lines without comments, each !include of a file of this
    tree expanded in place (an include of EDK II's own, such as
    MdePkg/MdeLibs.dsc.inc, is not in the tree and is left out)."""
    Lines = []
    for Raw in ReadText(os.path.join(T.Root, Rel)).splitlines():
        Line = Raw.split("#", 1)[0].strip()
        if not Line:
            continue
        Match = re.match(r"!include\s+(\S+)$", Line)
        if Match:
            Included = TreePath(Match.group(1))
            if Included and os.path.isfile(os.path.join(T.Root, Included)) and Depth < 8:
                Lines += DscLines(T, Included, Depth + 1)
            continue
        Lines.append(Line)
    return Lines


def ParseDsc(T):
    """(class -> instance, PCD -> (section, value), components, problems) as
    the module sees them: the DSC's global sections, then its component
    block's <LibraryClasses> and <Pcds*> over them."""
    Path = os.path.join(T.Root, MODULE_DSC)
    Mapping = {}
    Pcds = {}
    Components = []
    Problems = []
    if not os.path.isfile(Path):
        return None, None, None, ["%s is missing" % MODULE_DSC]
    Scoped = {"libraryclasses": {}, "pcds": {}}
    Section, Block, Sub = None, None, None
    for Line in DscLines(T, MODULE_DSC):
        if Line.startswith("[") and "]" in Line:
            Section = [N.strip().split(".")[0].lower() for N in Line[1:Line.index("]")].split(",")]
            continue
        if Section is None:
            continue
        if "components" in Section:
            if Block is None:
                Inf = Line.split()[0]
                if Inf.endswith(".inf"):
                    Components.append(Inf)
                    Block = Inf if Line.endswith("{") else None
                continue
            if Line == "}":
                Block, Sub = None, None
            elif Line.startswith("<") and Line.endswith(">"):
                Sub = Line[1:-1].lower()
            elif Block == EdkPath(MODULE_INF) and Sub == "libraryclasses":
                Class, Inf = [P.strip() for P in Line.split("|", 1)]
                Scoped["libraryclasses"][Class] = Inf
            elif Block == EdkPath(MODULE_INF) and Sub and Sub.startswith("pcds"):
                Fields = [F.strip() for F in Line.split("|")]
                Scoped["pcds"][Fields[0]] = (Sub[4:], Fields[1])
            continue
        for Name in Section:
            if Name == "libraryclasses":
                Class, Inf = [P.strip() for P in Line.split("|", 1)]
                if Class in Mapping and Mapping[Class] != Inf:
                    Problems.append("%s is mapped twice" % Class)
                Mapping[Class] = Inf
            elif Name.startswith("pcds"):
                Fields = [F.strip() for F in Line.split("|")]
                Pcds[Fields[0]] = (Name[4:], Fields[1])
    Mapping.update(Scoped["libraryclasses"])
    Pcds.update(Scoped["pcds"])
    return Mapping, Pcds, Components, Problems


def TreePath(EdkPath):
    """Tree-relative path of a package-relative EDK II path (None: not in the tree)."""
    Package, _, Rest = EdkPath.partition("/")
    Dir = PACKAGE_DIRS.get(Package)
    if Dir is None:
        return None
    return os.path.join(Dir, Rest).replace(os.sep, "/")


def EdkPath(TreeRel):
    """The package-relative EDK II path of a tree-relative INF path."""
    if TreeRel in STAND_IN_INSTANCES:
        return STAND_IN_INSTANCES[TreeRel]
    for Package, Dir in sorted(PACKAGE_DIRS.items(), key=lambda I: -len(I[1] or "")):
        if Dir and TreeRel.startswith(Dir + "/"):
            return Package + "/" + TreeRel[len(Dir) + 1:]
    return None


def InstanceInTree(Edk):
    """Tree-relative INF that stands for the package-relative EDK II path Edk."""
    for Rel, Standing in STAND_IN_INSTANCES.items():
        if Standing == Edk:
            return Rel
    return TreePath(Edk) if Edk else None


def CMakeImageInfs(T):
    """Tree-relative INF of every library target the CMake build links into the image."""
    Text = "\n".join(ReadText(os.path.join(T.Root, F)) for F in CMAKE_FILES)
    Text = re.sub(r"#[^\n]*", "", Text)
    Targets = dict(re.findall(r"edk2_library\(\s*(\w+)\s+INF\s+(\S+)", Text))
    Listed = re.search(r"set\(CXL_MODULE_LIBRARIES\s+([^)]*)\)", Text)
    Names = Listed.group(1).split() if Listed else []
    Extra = re.search(r"foreach\(Lib \$\{CXL_MODULE_LIBRARIES\}([^)]*)\)", Text)
    Names += Extra.group(1).split() if Extra else []
    return {Targets[N] for N in Names if N in Targets}


def CheckDsc(T, R):
    Mapping, Pcds, Components, Problems = ParseDsc(T)
    if Mapping is None:
        R.Row("dsc-mapping", MODULE_DSC, Problems)
        return
    Wanted = {}
    for Rel in CMakeImageInfs(T):
        if Rel == MODULE_INF:
            continue
        Edk = EdkPath(Rel)
        if Edk is None:
            continue
        Classes = T.Infs[Rel].Classes if Rel in T.Infs else []
        for Class in Classes:
            Wanted[Class] = Edk
    Wanted.update(EDK_ONLY_MAPPINGS)
    for Class in sorted(set(Wanted) | set(Mapping)):
        if Class not in Mapping:
            Problems.append("%s is not mapped (CMake links %s)" % (Class, Wanted[Class]))
        elif Class not in Wanted:
            Problems.append("%s|%s has no CMake counterpart" % (Class, Mapping[Class]))
        elif Mapping[Class] != Wanted[Class]:
            Problems.append("%s maps to %s, CMake links %s" % (Class, Mapping[Class], Wanted[Class]))
    Module = EdkPath(MODULE_INF)
    if Module not in Components:
        Problems.append("[Components] does not build %s" % Module)
    R.Row("dsc-mapping", MODULE_DSC, Problems)

    # PCD values against the image's, in the section the accessors need.
    Image = dict(re.findall(r"^#define\s+PCD_(\w+)\s+(.+?)\s*$", ReadText(os.path.join(T.Root, AUTOGEN_PCD)), flags=re.M))
    Access = {}
    for Rel in CMakeImageInfs(T):
        if Rel in T.Infs:
            for Section, Entries in T.Infs[Rel].Pcds.items():
                for Entry in Entries:
                    Access.setdefault(Entry, set()).add(Section)
    for Entry in sorted(set(Access) | set(Pcds)):
        Problems = []
        Short = Entry.split(".")[-1]
        if Entry not in Pcds:
            Problems.append("not set in %s" % MODULE_DSC)
        else:
            Section, Value = Pcds[Entry]
            for Needs in Access.get(Entry, ()):
                if Section not in [S.lower() for S in DSC_SECTIONS_OF_INF_SECTION[Needs]]:
                    Problems.append("set in [Pcds%s] but read through [%s]" % (DSC_PCD_SECTIONS.get(Section, Section), Needs))
            if Entry not in Access:
                Problems.append("set in %s but no library of the image reads it" % MODULE_DSC)
            if Short not in Image:
                Problems.append("the image has no value for it")
            elif not SameValue(Value, Image[Short]):
                Problems.append("%s sets %s, the image has %s" % (MODULE_DSC, Value, Image[Short]))
            Package, _ = T.Declarer(Entry)
            if Package in OUR_PACKAGES and T.Packages[Package].Dec is not None:
                Default = T.Packages[Package].Dec.Pcds[Entry]["default"]
                if not SameValue(Default, Image.get(Short, "")):
                    Problems.append("%s's default %s differs from the image's %s" % (Package, Default, Image.get(Short)))
        R.Row("dsc-pcds", Entry, Problems)


def SameValue(A, B):
    def Norm(V):
        V = V.strip().strip("{}").strip()
        Map = {"TRUE": 1, "FALSE": 0}
        if V.upper() in Map:
            return Map[V.upper()]
        try:
            return int(V, 0)
        except ValueError:
            return V
    return Norm(A) == Norm(B)


def CheckModuleOrder(T, R):
    Problems = []
    Mapping, _, _, _ = ParseDsc(T)
    Code = StripComments(ReadText(os.path.join(T.Root, AUTOGEN)))
    Block = re.search(r"mLibraryConstructors\[\]\s*=\s*\{(.*?)\n\};", Code, flags=re.S)
    Run = []
    if Block:
        for Row in re.findall(r"\{([^{}]*)\}", Block.group(1)):
            Run += [N.strip() for N in Row.split(",") if N.strip() not in ("nullptr", "")]
    ByConstructor = {}
    for Rel, Module in T.Infs.items():
        if "CONSTRUCTOR" in Module.Defines:
            ByConstructor[Module.Defines["CONSTRUCTOR"]] = Module
    Module = T.Infs[MODULE_INF]
    Listed = []
    for Class in Module.LibraryClasses:
        Instance = InstanceInTree(Mapping.get(Class, "")) if Mapping else None
        if Instance in T.Infs and "CONSTRUCTOR" in T.Infs[Instance].Defines:
            Listed.append(T.Infs[Instance].Defines["CONSTRUCTOR"])
    for Name in Run:
        if Name not in ByConstructor:
            Problems.append("the image runs %s, which no INF names as its CONSTRUCTOR" % Name)
    if Listed != Run:
        Problems.append("the INF lists constructors in the order %s; the image runs %s" % (
            ", ".join(Listed), ", ".join(Run)))
    R.Row("module-order", MODULE_INF, Problems)


def CheckFdf(T, R):
    Problems = []
    Path = os.path.join(T.Root, MODULE_FDF)
    if not os.path.isfile(Path):
        R.Row("fdf-modules", MODULE_FDF, ["%s is missing" % MODULE_FDF])
        return
    # Commented-out alternatives count too: each must stay usable.
    Named = re.findall(r"^\s*#?\s*INF\s+(?:RuleOverride\s*=\s*\w+\s+)?(\S+\.inf)\s*$", ReadText(Path), flags=re.M)
    if not Named:
        Problems.append("places no INF")
    Guid = T.Infs[MODULE_INF].Defines.get("FILE_GUID", "").lower()
    Text = "\n".join(ReadText(os.path.join(T.Root, F)) for F in CMAKE_FILES)
    Image = re.search(r"add_executable\((\w+)\)", Text)
    for Name in Named:
        Rel = TreePath(Name)
        if Rel not in T.Infs:
            Problems.append("places %s, which does not exist" % Name)
            continue
        Module = T.Infs[Rel]
        if Module.Defines.get("FILE_GUID", "").lower() != Guid:
            Problems.append("%s has FILE_GUID %s, the driver %s" % (Name, Module.Defines.get("FILE_GUID"), Guid))
        Binaries = [L.split("|") for L in SectionLines(os.path.join(T.Root, Rel), "Binaries")]
        for Fields in Binaries:
            Kind, File = Fields[0].strip(), Fields[1].strip()
            Want = {"PE32": ".efi", "DXE_DEPEX": ".depex"}.get(Kind)
            Base = Image.group(1) if Image else None
            if Want is None or File != "%s%s" % (Module.Defines.get("BASE_NAME"), Want) or File != "%s%s" % (Base, Want):
                Problems.append("%s takes %s|%s; the CMake build writes %s%s" % (Name, Kind, File, Base, Want or ""))
    R.Row("fdf-modules", MODULE_FDF, Problems)


def CheckReadme(T, R):
    for Readme, Heading in READMES:
        CheckReadmeFiles(T, R, Readme, Heading)


def CheckReadmeFiles(T, R, Readme, Heading):
    Text = ReadText(os.path.join(T.Root, Readme))
    Start = Text.find("## " + Heading) if Heading else 0
    Problems = []
    if Start < 0:
        R.Row("readme-files", Readme, ["no section \"%s\"" % Heading])
        return
    End = Text.find("\n## ", Start + 3) if Heading else -1
    Section = Text[Start:End if End > 0 else len(Text)]
    Named = set()
    for Span in re.findall(r"`([^`\n]+)`", Section) + re.findall(r"^\s*((?:CxlPlatformPkg|LnkPkg)/\S+)", Section, flags=re.M):
        for Word in re.findall(r"[\w./-]+\.(?:inf|dec|dsc(?:\.inc)?|fdf|h|cpp|md)\b|[\w.-]+(?:/[\w.-]+)+/?", Span):
            Named.add(Word.rstrip("/"))
    # The code blocks' lines: "!include CxlPlatformPkg/...", "INF  CxlQemuPkg/...".
    for Word in re.findall(r"(?<![\w/.])((?:%s)/[\w./-]+)" % "|".join(OWN_PACKAGES), Section):
        Named.add(Word.rstrip("./"))
    Checked = 0
    for Name in sorted(Named):
        Package = Name.split("/")[0]
        if Package in ("build", "..", "."):
            continue   # made by a build, or outside the tree
        if Package in OWN_PACKAGES:
            Rel = TreePath(Name)
        elif os.path.exists(os.path.join(T.Root, Name.split("/")[0])) and Package not in PACKAGE_DIRS:
            Rel = Name
        else:
            continue
        Checked += 1
        if not os.path.exists(os.path.join(T.Root, Rel)):
            Problems.append("names %s, which does not exist" % Name)
    if Checked == 0:
        Problems.append("names no file of the tree")
    R.Row("readme-files", Readme, Problems)


STAND_IN_INCLUDES = {"MdePkg": ("StandIns/MdePkg/Include", ("MdePkg/Include", "MdePkg/Include/X64")),
                     "MdeModulePkg": ("StandIns/MdeModulePkg/Include", ("MdeModulePkg/Include",))}


# Names the stand-ins define that EDK II's headers do not, each with why.
STAND_IN_NAME_EXCEPTIONS = {
    # EDK II gives each runtime service its own type; the module calls
    # none of those the stand-in types with this one slot type.
    "EFI_RUNTIME_SERVICE": "Uefi.h",
}


def DefinedNames(Text):
    """Macros, typedefs, record names, EFIAPI functions and externs a header defines."""
    Text = re.sub(r"/\*.*?\*/", " ", Text, flags=re.S)
    Text = re.sub(r"//[^\n]*", " ", Text)
    Names = set(re.findall(r"^\s*#\s*define\s+(\w+)", Text, flags=re.M))
    Names |= set(re.findall(r"typedef\s+[^;{()]*?\b(\w+)\s*;", Text))
    Names |= set(re.findall(r"}\s*(\w+)\s*;", Text))
    Names |= set(re.findall(r"EFIAPI\s*\**\s*(\w+)\s*\)?\s*\(", Text))
    Names |= set(re.findall(r"^\s*extern\s+[\w\s\*]*?\b(\w+)\s*(?:\[\s*\])?\s*;", Text, flags=re.M))
    return {N for N in Names if not N.endswith("_H_")}


def EdkHeaderText(Edk2, Dirs, Rel, Seen):
    """EDK II's header Rel and every header it includes, as one text."""
    for Dir in Dirs:
        Path = os.path.join(Edk2, Dir, Rel)
        if os.path.isfile(Path):
            if Path in Seen:
                return ""
            Seen.add(Path)
            Text = ReadText(Path)
            return Text + "".join(EdkHeaderText(Edk2, Dirs, Inc, Seen) for Inc in re.findall(r"#include\s*<([^>]+)>", Text))
    return ""


def CheckStandInNames(T, R):
    AllDirs = tuple(D for _, Dirs in STAND_IN_INCLUDES.values() for D in Dirs)
    for Package, (Ours, Theirs) in sorted(STAND_IN_INCLUDES.items()):
        for Dir, _, Files in sorted(os.walk(os.path.join(T.Root, Ours))):
            for File in sorted(Files):
                Rel = os.path.relpath(os.path.join(Dir, File), os.path.join(T.Root, Ours)).replace(os.sep, "/")
                if not any(os.path.isfile(os.path.join(T.Edk2, D, Rel)) for D in Theirs):
                    continue   # a header of the CMake build's own (the hardware seam)
                Text = EdkHeaderText(T.Edk2, Theirs + AllDirs, Rel, set())
                Extra = sorted(N for N in DefinedNames(ReadText(os.path.join(Dir, File)))
                               if not re.search(r"\b%s\b" % re.escape(N), Text)
                               and STAND_IN_NAME_EXCEPTIONS.get(N) != Rel)
                R.Row("stand-in-names", "%s/%s" % (Ours, Rel),
                      ["defines %s, which EDK II's %s/Include/%s does not" % (N, Package, Rel) for N in Extra])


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
