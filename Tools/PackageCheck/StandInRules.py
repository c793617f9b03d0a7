"""The stand-in-names rule (with an EDK II tree): every name a stand-in header
defines is defined by EDK II's header of the same path or one it includes."""

import os
import re

from .Parsers import ReadText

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
                    continue   # a header of the CMake build's own, which EDK II lacks
                Text = EdkHeaderText(T.Edk2, Theirs + AllDirs, Rel, set())
                Extra = sorted(N for N in DefinedNames(ReadText(os.path.join(Dir, File)))
                               if not re.search(r"\b%s\b" % re.escape(N), Text)
                               and STAND_IN_NAME_EXCEPTIONS.get(N) != Rel)
                R.Row("stand-in-names", "%s/%s" % (Ours, Rel),
                      ["defines %s, which EDK II's %s/Include/%s does not" % (N, Package, Rel) for N in Extra])
