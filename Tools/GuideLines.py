#!/usr/bin/env python3
"""Applies the DSC and FDF lines of CxlPlatformPkg/Readme.md to a platform's
DSC and FDF, so the QEMU platform's build uses the guide's own text and the
two cannot drift.

A fenced block of the guide whose first line is one of these is a block of
lines (GROUP: Driver, QEMU platform or Without OpenSSL; FILE the file name the
lines are for, e.g. OvmfPkgX64.dsc):

  # GROUP: FILE, [SECTION], after: ANCHOR
        the lines go after the one line of SECTION that reads ANCHOR
        (leading and trailing blanks aside; it may be a line added before)
  # GROUP: FILE, every CLASS mapping becomes:
        each line mapping library class CLASS, in any section or block,
        becomes the block's one line (the original indentation kept)
  # GROUP: empty directories, in the packages that name them:
        directories a DEC names that the tree lacks, one a line

  GuideLines.py apply --readme R --group G [--group G]... IN=OUT...
  GuideLines.py dirs --readme R --group G [--group G]...

apply writes OUT, the file IN with the lines of the groups for IN's name (an
OUT already equal is not rewritten); dirs prints the directories. Exit
status 0, or 1 with one line naming the block or file that does not fit.
"""

import os
import re
import sys

GROUPS = ("Driver", "QEMU platform", "Without OpenSSL")
HEADER = re.compile(r"# (%s): (.*)$" % "|".join(re.escape(G) for G in GROUPS))
AFTER = re.compile(r"(?P<file>[\w.-]+\.(?:dsc|fdf)), (?P<section>\[[^\]\s]+\]), after: (?P<anchor>\S.*)$")
EVERY = re.compile(r"(?P<file>[\w.-]+\.(?:dsc|fdf)), every (?P<cls>\w+) mapping becomes:$")
DIRS = re.compile(r"empty directories, in the packages that name them:$")
# The guide is a page of text; anything larger is not it.
LIMIT = 1 << 20


class Unfit(Exception):
    pass


def Blocks(Text):
    """The guide's blocks in order: (line number, group, kind, fields, lines)."""
    Found, Lines, Index = [], Text.split("\n"), 0
    while Index < len(Lines):
        Fence = re.match(r"\s*(```+|~~~+)", Lines[Index])
        if not Fence:
            Index += 1
            continue
        Start, Body = Index + 1, []
        Index += 1
        while Index < len(Lines) and not Lines[Index].strip().startswith(Fence.group(1)):
            Body.append(Lines[Index].rstrip("\r"))
            Index += 1
        if Index == len(Lines):
            raise Unfit("line %d: a code block that never ends" % Start)
        Index += 1
        Header = HEADER.match(Body[0]) if Body else None
        if not Header:
            continue
        Group, Rest, Content = Header.group(1), Header.group(2), [L for L in Body[1:] if L.strip()]
        for Kind, Pattern in (("after", AFTER), ("every", EVERY), ("dirs", DIRS)):
            Match = Pattern.match(Rest)
            if Match:
                break
        else:
            raise Unfit("line %d: %r is no 'FILE, [SECTION], after: LINE', 'FILE, every CLASS mapping becomes:' "
                        "or 'empty directories, ...'" % (Start + 1, Body[0]))
        if not Content:
            raise Unfit("line %d: %r has no lines" % (Start + 1, Body[0]))
        if Kind == "every" and (len(Content) != 1 or not Content[0].strip().startswith(Match.group("cls") + "|")):
            raise Unfit("line %d: %r takes one %s| line" % (Start + 1, Body[0], Match.group("cls")))
        if Kind == "dirs" and any(not re.match(r"[\w-]+Pkg(/[\w.+-]+)+$", L.strip()) or ".." in L for L in Content):
            raise Unfit("line %d: %r takes package-relative directories" % (Start + 1, Body[0]))
        Found.append((Start + 1, Group, Kind, Match.groupdict() if Kind != "dirs" else {}, Content))
    return Found


def Section(Line):
    Match = re.match(r"\s*(\[[^\]]*\])", Line)
    return re.sub(r"\s+", "", Match.group(1)) if Match else None


def Apply(Source, Name, Chosen):
    """Source's lines (line ends kept) with the chosen blocks for file Name."""
    Lines = Source.splitlines(keepends=True)
    for Number, _, Kind, Fields, Content in Chosen:
        if Kind == "dirs" or Fields["file"] != Name:
            continue
        if Kind == "every":
            Class, Count = Fields["cls"], 0
            for Index, Line in enumerate(Lines):
                if Line.strip().startswith(Class + "|"):
                    Indent = Line[:len(Line) - len(Line.lstrip())]
                    Lines[Index] = Indent + Content[0].strip() + Line[len(Line.rstrip("\r\n")):]
                    Count += 1
            if Count == 0:
                raise Unfit("line %d: %s maps no %s" % (Number, Name, Class))
            continue
        Current, Hits = None, []
        for Index, Line in enumerate(Lines):
            Current = Section(Line) or Current
            if Current == Fields["section"] and Line.strip() == Fields["anchor"].strip():
                Hits.append(Index)
        if len(Hits) != 1:
            raise Unfit("line %d: %s has %d lines %r in %s, not one" % (Number, Name, len(Hits), Fields["anchor"], Fields["section"]))
        Anchor = Lines[Hits[0]]
        End = Anchor[len(Anchor.rstrip("\r\n")):] or "\n"
        Lines[Hits[0] + 1:Hits[0] + 1] = [L + End for L in Content]
    return "".join(Lines)


def ReadGuide(Path):
    if os.path.getsize(Path) > LIMIT:
        raise Unfit("%s is larger than %d bytes" % (Path, LIMIT))
    try:
        with open(Path, encoding="utf-8") as File:
            return Blocks(File.read())
    except UnicodeDecodeError as Error:
        raise Unfit("%s is no UTF-8 text (byte %d)" % (Path, Error.start))


def Main(Argv):
    Usage = "usage: GuideLines.py apply --readme R --group G... IN=OUT... | dirs --readme R --group G..."
    if not Argv or Argv[0] not in ("apply", "dirs"):
        print(Usage, file=sys.stderr)
        return 64
    Command, Readme, Groups, Files, Rest = Argv[0], None, [], [], Argv[1:]
    while Rest:
        if Rest[0] in ("--readme", "--group") and len(Rest) > 1:
            if Rest[0] == "--readme":
                Readme = Rest[1]
            elif Rest[1] in GROUPS:
                Groups.append(Rest[1])
            else:
                print("GuideLines: no group %r (groups: %s)" % (Rest[1], ", ".join(GROUPS)), file=sys.stderr)
                return 64
            Rest = Rest[2:]
        elif Command == "apply" and "=" in Rest[0] and not Rest[0].startswith("-"):
            Files.append(tuple(Rest[0].split("=", 1)))
            Rest = Rest[1:]
        else:
            print(Usage, file=sys.stderr)
            return 64
    if Readme is None or not Groups or (Command == "apply" and not Files):
        print(Usage, file=sys.stderr)
        return 64
    try:
        Chosen = [B for B in ReadGuide(Readme) if B[1] in Groups]
        for Group in Groups:
            if not any(B[1] == Group for B in Chosen):
                raise Unfit("%s has no block of %s" % (Readme, Group))
        if Command == "dirs":
            for _, _, Kind, _, Content in Chosen:
                if Kind == "dirs":
                    print("\n".join(L.strip() for L in Content))
            return 0
        Names = [os.path.basename(In) for In, _ in Files]
        for Number, _, Kind, Fields, _ in Chosen:
            if Kind != "dirs" and Fields["file"] not in Names:
                raise Unfit("line %d: lines for %s, which is not given" % (Number, Fields["file"]))
        # Every file made before any is written: a block that does not fit leaves none half done.
        Outputs = []
        for In, Out in Files:
            with open(In, encoding="utf-8", newline="") as File:
                Outputs.append((Out, Apply(File.read(), os.path.basename(In), Chosen)))
        for Out, Made in Outputs:
            Old = None
            if os.path.exists(Out):
                with open(Out, encoding="utf-8", newline="") as File:
                    Old = File.read()
            if Old != Made:
                with open(Out + ".new", "w", encoding="utf-8", newline="") as File:
                    File.write(Made)
                os.replace(Out + ".new", Out)
    except (Unfit, OSError, UnicodeDecodeError) as Error:
        print("GuideLines: %s" % Error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
