"""The readme-files rule: every tree file the README, the integration guide
and the harness and contributing docs name exists."""

import os
import re

from .Layout import OWN_PACKAGES, PACKAGE_DIRS, READMES, TreePath
from .Parsers import ReadText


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
