"""The rules on the EDK II build's description against the CMake build's
(module-order, dsc-mapping, dsc-pcds, fdf-modules): the module INF's
constructor order, the DSC's mappings and PCD values, the FDF's modules."""

import os
import re

from .Edk2Knowledge import DSC_PCD_SECTIONS, DSC_SECTIONS_OF_INF_SECTION, EDK_ONLY_MAPPINGS
from .Layout import (AUTOGEN, AUTOGEN_PCD, CMAKE_FILES, MODULE_DSC, MODULE_FDF, MODULE_INF, OUR_PACKAGES,
                     EdkPath, InstanceInTree, TreePath)
from .Parsers import ParseDsc, ReadText, SectionLines, StripComments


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
