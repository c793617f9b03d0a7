"""The tree as the rules see it: its INFs and DECs, and each package's
include directories, classes, GUIDs, protocols and PCDs (from its DEC, or
from Edk2Knowledge for an EDK II package without one at hand)."""

import os

from .Edk2Knowledge import EDK_PACKAGES
from .Layout import CMAKE_ONLY_PACKAGES, EDK_ONLY_PACKAGES, OUR_PACKAGES, PACKAGE_DIRS
from .Parsers import Dec, Inf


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
            if Edk2 and Name in CMAKE_ONLY_PACKAGES:
                continue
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
