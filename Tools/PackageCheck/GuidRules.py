"""The rules on GUID values (dec-macro, dec-linked): each DEC's value against
its header's macro and against the definition the image links."""

import os
import re
import subprocess

from .Edk2Knowledge import GUID_MACRO
from .Layout import AUTOGEN_GUID, AUTOGEN_GUIDS, OUR_PACKAGES
from .Parsers import ParseGuidValue, ReadText, StripComments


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
