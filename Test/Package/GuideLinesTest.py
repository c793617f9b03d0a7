#!/usr/bin/env python3
"""Tools/GuideLines.py, the applier of CxlPlatformPkg/Readme.md's blocks to a
platform's DSC and FDF: each row is a guide, the files it is applied to and
the exact files or error line it gives. Then the tree's own guide: every
group has blocks, and (given an EDK II tree) they apply to the stock
OvmfPkgX64.dsc and .fdf adding exactly their lines.

Usage: GuideLinesTest.py <tree root> [<EDK II tree>]
"""

import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1])
EDK2 = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
TOOL = os.path.join(ROOT, "Tools", "GuideLines.py")

DSC = ("[LibraryClasses]\r\n"
       "  FooLib|Pkg/FooLib/FooLib.inf\r\n"
       "!include Pkg/More.dsc.inc\r\n"
       "[LibraryClasses.common.PEIM]\r\n"
       "  FooLib|Pkg/FooLib/PeiFooLib.inf\r\n"
       "[Components]\r\n"
       "  Pkg/Sec/Sec.inf {\r\n"
       "    <LibraryClasses>\r\n"
       "      FooLib|Pkg/FooLib/SecFooLib.inf\r\n"
       "  }\r\n"
       "  Pkg/Acpi/Acpi.inf\r\n")
FDF = "[FV.PEIFV]\nINF  Pkg/Pei/Pei.inf\n[FV.DXEFV]\nINF  Pkg/Dxe/Dxe.inf\nINF  Pkg/Acpi/Acpi.inf\n"


def Block(*Lines):
    return "```\n" + "\n".join(Lines) + "\n```\n"


DRIVER = Block("# Driver: P.dsc, [Components], after: Pkg/Acpi/Acpi.inf", "  !include Our/Driver.dsc.inc")
FDF_DRIVER = Block("# Driver: P.fdf, [FV.DXEFV], after: INF  Pkg/Dxe/Dxe.inf", "INF  Our/Driver.inf")

# (what, guide, groups, expected DSC or None, expected FDF or None, expected error line or None)
ROWS = [
    ("lines after an anchor keep its CRLF; a block of another group and a shell block are left out",
     "Text.\n" + DRIVER + FDF_DRIVER + "```sh\n# builds it\nmake\n```\n"
     + Block("# QEMU platform: P.fdf, [FV.PEIFV], after: INF  Pkg/Pei/Pei.inf", "INF  Our/Pei.inf"),
     ["Driver"], DSC + "  !include Our/Driver.dsc.inc\r\n",
     FDF.replace("INF  Pkg/Dxe/Dxe.inf\n", "INF  Pkg/Dxe/Dxe.inf\nINF  Our/Driver.inf\n"), None),
    ("a block after a line an earlier block added; the anchor's own section only",
     DRIVER + FDF_DRIVER + Block("# QEMU platform: P.fdf, [FV.DXEFV], after: INF  Our/Driver.inf", "INF  Our/Late.inf"),
     ["Driver", "QEMU platform"], DSC + "  !include Our/Driver.dsc.inc\r\n",
     FDF.replace("INF  Pkg/Dxe/Dxe.inf\n", "INF  Pkg/Dxe/Dxe.inf\nINF  Our/Driver.inf\nINF  Our/Late.inf\n"), None),
    ("every mapping of a class, in every section and block, indentation kept; a line after an !include",
     FDF_DRIVER + Block("# Without OpenSSL: P.dsc, every FooLib mapping becomes:", "  FooLib|Pkg/FooLib/NullFooLib.inf")
     + Block("# Without OpenSSL: P.dsc, [LibraryClasses], after: !include Pkg/More.dsc.inc", "  BarLib|Pkg/BarLibNull.inf"),
     ["Driver", "Without OpenSSL"],
     DSC.replace("Pkg/FooLib/FooLib.inf", "Pkg/FooLib/NullFooLib.inf").replace("Pkg/FooLib/PeiFooLib.inf", "Pkg/FooLib/NullFooLib.inf")
     .replace("Pkg/FooLib/SecFooLib.inf", "Pkg/FooLib/NullFooLib.inf")
     .replace("!include Pkg/More.dsc.inc\r\n", "!include Pkg/More.dsc.inc\r\n  BarLib|Pkg/BarLibNull.inf\r\n"),
     FDF.replace("INF  Pkg/Dxe/Dxe.inf\n", "INF  Pkg/Dxe/Dxe.inf\nINF  Our/Driver.inf\n"), None),
    ("an anchor only in another section",
     Block("# Driver: P.fdf, [FV.PEIFV], after: INF  Pkg/Dxe/Dxe.inf", "INF  Our/Driver.inf") + DRIVER,
     ["Driver"], None, None, "GuideLines: line 2: P.fdf has 0 lines 'INF  Pkg/Dxe/Dxe.inf' in [FV.PEIFV], not one"),
    ("an anchor twice in its section",
     DRIVER + Block("# Driver: P.fdf, [FV.DXEFV], after: INF  Pkg/Acpi/Acpi.inf", "INF  A.inf", "INF  Pkg/Acpi/Acpi.inf")
     + Block("# Driver: P.fdf, [FV.DXEFV], after: INF  Pkg/Acpi/Acpi.inf", "INF  B.inf"),
     ["Driver"], None, None, "GuideLines: line 11: P.fdf has 2 lines 'INF  Pkg/Acpi/Acpi.inf' in [FV.DXEFV], not one"),
    ("a class the file never maps",
     FDF_DRIVER + Block("# Driver: P.dsc, every BazLib mapping becomes:", "  BazLib|X.inf"),
     ["Driver"], None, None, "GuideLines: line 6: P.dsc maps no BazLib"),
    ("a replacement of another class",
     Block("# Driver: P.dsc, every FooLib mapping becomes:", "  BarLib|X.inf"),
     ["Driver"], None, None, "GuideLines: line 2: '# Driver: P.dsc, every FooLib mapping becomes:' takes one FooLib| line"),
    ("a block of a group that names no place",
     Block("# Driver: P.dsc, somewhere in [Components]", "  X.inf"),
     ["Driver"], None, None, "GuideLines: line 2: '# Driver: P.dsc, somewhere in [Components]' is no 'FILE, [SECTION], "
     "after: LINE', 'FILE, every CLASS mapping becomes:' or 'empty directories, ...'"),
    ("a block with no lines", Block("# Driver: P.dsc, [Components], after: Pkg/Acpi/Acpi.inf"),
     ["Driver"], None, None, "GuideLines: line 2: '# Driver: P.dsc, [Components], after: Pkg/Acpi/Acpi.inf' has no lines"),
    ("a code block that never ends", DRIVER + "```\n# Driver: P.fdf\n", ["Driver"], None, None,
     "GuideLines: line 5: a code block that never ends"),
    ("lines for a file not given",
     DRIVER + Block("# Driver: Other.fdf, [FV.DXEFV], after: INF  Pkg/Dxe/Dxe.inf", "INF  X.inf"),
     ["Driver"], None, None, "GuideLines: line 6: lines for Other.fdf, which is not given"),
    ("a group the guide has no block of", DRIVER, ["Driver", "QEMU platform"], None, None,
     "GuideLines: %s has no block of QEMU platform"),
    ("a guide that is no text", DRIVER + "\udcff", ["Driver"], None, None,
     "GuideLines: %s is no UTF-8 text (byte 94)"),
    ("a guide of more than 1 MiB", DRIVER + "x" * (1 << 20), ["Driver"], None, None,
     "GuideLines: %s is larger than 1048576 bytes"),
]

# (what, directories block, exit status, standard output or error)
DIR_ROWS = [
    ("the directories, one a line", ["CryptoPkg/Library/A/include", "SecurityPkg/B"], 0,
     "CryptoPkg/Library/A/include\nSecurityPkg/B\n"),
    ("a directory outside its package", ["CryptoPkg/../../etc"], 1,
     "GuideLines: line 2: '# Without OpenSSL: empty directories, in the packages that name them:' takes package-relative directories\n"),
]


def Run(Arguments):
    Result = subprocess.run([sys.executable, TOOL] + Arguments, capture_output=True, text=True, timeout=60)
    return Result.returncode, Result.stdout, Result.stderr


def Main():
    Passed = Failed = 0

    def Check(Ok, What):
        nonlocal Passed, Failed
        print("%s  %s" % ("ok  " if Ok else "FAIL", What))
        Passed, Failed = Passed + bool(Ok), Failed + (not Ok)

    with tempfile.TemporaryDirectory(prefix="guide-lines-") as Scratch:
        for Index, (What, Guide, Groups, WantDsc, WantFdf, WantError) in enumerate(ROWS):
            Case = os.path.join(Scratch, "case%02d" % Index)
            os.mkdir(Case)
            Paths = {Name: os.path.join(Case, Name) for Name in ("Readme.md", "P.dsc", "P.fdf", "out.dsc", "out.fdf")}
            for Name, Text in (("Readme.md", Guide), ("P.dsc", DSC), ("P.fdf", FDF)):
                with open(Paths[Name], "w", encoding="utf-8", errors="surrogateescape", newline="") as File:
                    File.write(Text)
            Arguments = ["apply", "--readme", Paths["Readme.md"]]
            for Group in Groups:
                Arguments += ["--group", Group]
            Code, _, Error = Run(Arguments + [Paths["P.dsc"] + "=" + Paths["out.dsc"], Paths["P.fdf"] + "=" + Paths["out.fdf"]])
            if WantError is None:
                Made = []
                for Name in ("out.dsc", "out.fdf"):
                    if os.path.exists(Paths[Name]):
                        with open(Paths[Name], encoding="utf-8", newline="") as File:
                            Made.append(File.read())
                Check(Code == 0 and Made == [WantDsc, WantFdf], "%s (exit %d %s)" % (What, Code, Error.strip()))
            else:
                Want = WantError % Paths["Readme.md"] if "%s" in WantError else WantError
                Check(Code == 1 and Error == Want + "\n" and not os.path.exists(Paths["out.dsc"]),
                      "%s: %s (exit %d: %s)" % (What, Want, Code, Error.strip()))
        for Index, (What, Dirs, WantCode, WantText) in enumerate(DIR_ROWS):
            Guide = os.path.join(Scratch, "dirs%02d.md" % Index)
            with open(Guide, "w", encoding="utf-8") as File:
                File.write(Block("# Without OpenSSL: empty directories, in the packages that name them:", *Dirs))
            Code, Out, Error = Run(["dirs", "--readme", Guide, "--group", "Without OpenSSL"])
            Check(Code == WantCode and (Out if WantCode == 0 else Error) == WantText, "%s (exit %d)" % (What, Code))
        Code, _, Error = Run(["apply", "--readme", "x", "--group", "Drivers", "a=b"])
        Check(Code == 64 and "no group 'Drivers'" in Error, "an unknown group is a usage error: %s" % Error.strip())

        # The tree's guide: blocks for each group.
        sys.path.insert(0, os.path.join(ROOT, "Tools"))
        import GuideLines
        Guide = os.path.join(ROOT, "CxlPlatformPkg", "Readme.md")
        Blocks = GuideLines.ReadGuide(Guide)
        for Group in GuideLines.GROUPS:
            Kinds = sorted({B[2] for B in Blocks if B[1] == Group})
            Check(Kinds, "CxlPlatformPkg/Readme.md has blocks of %s: %s" % (Group, Kinds))
        if EDK2:
            # Applied to the stock OVMF: the files grow by the added lines alone.
            Arguments = ["apply", "--readme", Guide]
            for Group in GuideLines.GROUPS:
                Arguments += ["--group", Group]
            for Name in ("OvmfPkgX64.dsc", "OvmfPkgX64.fdf"):
                Arguments.append("%s=%s" % (os.path.join(EDK2, "OvmfPkg", Name), os.path.join(Scratch, Name)))
            Code, _, Error = Run(Arguments)
            for Name in ("OvmfPkgX64.dsc", "OvmfPkgX64.fdf"):
                Added = sum(len(B[4]) for B in Blocks if B[2] == "after" and B[3]["file"] == Name)
                with open(os.path.join(EDK2, "OvmfPkg", Name), encoding="utf-8", newline="") as File:
                    Stock = File.read().splitlines()
                Made = []
                if Code == 0:
                    with open(os.path.join(Scratch, Name), encoding="utf-8", newline="") as File:
                        Made = File.read().splitlines()
                Check(Code == 0 and len(Made) == len(Stock) + Added,
                      "the guide applies to EDK II's %s: %d lines added (exit %d %s)" % (Name, Added, Code, Error.strip()))
    print("%d passed, %d failed" % (Passed, Failed))
    return 0 if Failed == 0 else 1


if __name__ == "__main__":
    sys.exit(Main())
