"""Where this tree keeps what the checker reads: its packages and where
they stand, the module's INF, DSC and FDF, the stand-in AutoGen files and
CMake files the image is built from, the texts whose file names must exist;
and the mapping between tree paths and EDK II's package-relative paths."""

import os

# The packages this tree holds (the rest are EDK II's).
OUR_PACKAGES = ("CxlPlatformPkg", "LnkPkg")

# Ours too, but built only by EDK II (the platform package over OvmfPkg): no
# stand-in declares what they use, so they are checked only against an EDK
# II tree (--edk2), where their build is.
EDK_ONLY_PACKAGES = ("CxlQemuPkg",)
# Ours, with a DEC, but only the CMake build's: against EDK II they are not there.
CMAKE_ONLY_PACKAGES = ("Seams",)

# Package name -> directory of this tree that holds it (None: not in the tree).
# The tree is an EDK II packages path: CxlPlatformPkg/ and LnkPkg/ as they
# stand; StandIns/MdePkg/ is the CMake build's stand-in for EDK II's.
PACKAGE_DIRS = {
    "CxlPlatformPkg": "CxlPlatformPkg",
    "LnkPkg": "LnkPkg",
    "CxlQemuPkg": "CxlQemuPkg",
    "MdePkg": "StandIns/MdePkg",
    "MdeModulePkg": "StandIns/MdeModulePkg",
    # The CMake build's hardware seam under the BaseLib and IoLib stand-ins.
    "Seams": "Seams",
    "PcAtChipsetPkg": None,
    "OvmfPkg": None,
    "UefiCpuPkg": None,
}

# The CMake build's stand-ins for EDK II instances, and the EDK II instance a
# platform maps instead (None: no EDK II instance needs it).
STAND_IN_INSTANCES = {
    "Seams/Library/BaseCpuIoAccessLibX64/BaseCpuIoAccessLibX64.inf": None,
}
MODULE_INF = "CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf"
MODULE_DSC = "CxlPlatformPkg/CxlPlatformPkg.dsc"
MODULE_FDF = "CxlPlatformPkg/CxlPlatformPkg.fdf"
AUTOGEN = "StandIns/AutoGen/CxlPlatformDevice/AutoGen.cpp"
AUTOGEN_GUID = "StandIns/AutoGen/CxlPlatformDevice/AutoGenGuid.cpp"

# Every image's GUID definitions: the driver's and the CEDT table builder's.
AUTOGEN_GUIDS = (AUTOGEN_GUID, "StandIns/AutoGen/CxlCedtTable/AutoGenGuid.cpp")
AUTOGEN_PCD = "StandIns/AutoGen/CxlPlatformDevice/AutoGenPcd.cpp"
CMAKE_FILES = ("cmake/Module.cmake", "CMakeLists.txt")

# The texts whose file names must exist: the top README's drop-in section
# (None: the whole file) and the integration guide with its code blocks.
READMES = (("README.md", None), ("CxlPlatformPkg/Readme.md", None), ("docs/HARNESS.md", None), ("docs/CONTRIBUTING.md", None))
OWN_PACKAGES = ("CxlPlatformPkg", "LnkPkg", "CxlQemuPkg")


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
