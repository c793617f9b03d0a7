"""The rules on each INF (inf-classes, inf-guids, inf-protocols, inf-pcds,
inf-declared, inf-packages, inf-cxx): what it lists against what its
sources use."""

import os
import re

from .Edk2Knowledge import CXX_FAMILIES, CXX_FLAGS, PCD_SECTION_OF_ACCESSOR
from .Layout import EDK_ONLY_PACKAGES, OUR_PACKAGES
from .Parsers import ReadText, SectionLines, StripComments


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
