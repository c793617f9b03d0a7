"""Readers of the INF, DEC and DSC formats as EDK II publishes them, and of
GUID values and C++ sources as the rules compare them."""

import os
import re

from .Layout import MODULE_DSC, MODULE_INF, EdkPath, TreePath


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
