"""What the checker knows of EDK II without a tree of it: what its DECs
declare for the names this module uses, the instances its build needs that
the CMake build does without, how a GUID macro is named, the C++ flags each
toolchain family needs, and how PCD accessors, INF sections and DSC sections
correspond."""

# What EDK II's DECs declare, for the names this module uses. GUID values are
# the ones UEFI, PI and EDK II publish.
EDK_PACKAGES = {
    "MdePkg": {
        "includes": ["Include"],
        "classes": ["BaseLib", "BaseMemoryLib", "DebugLib", "DebugPrintErrorLevelLib",
                    "DxeServicesTableLib", "HobLib", "IoLib", "MemoryAllocationLib", "PcdLib",
                    "PciExpressLib", "PciLib", "PrintLib", "SerialPortLib", "TimerLib",
                    "UefiBootServicesTableLib", "UefiDriverEntryPoint", "UefiLib",
                    "UefiRuntimeServicesTableLib"],
        "guids": {
            "gEfiHobListGuid": "7739F24C-93D7-11D4-9A3A-0090273FC14D",
            "gEfiDxeServicesTableGuid": "05AD34BA-6F02-4214-952E-4DA0398E2BB9",
            "gEfiAcpi20TableGuid": "8868E871-E4F1-11D3-BC22-0080C73C8881",
            "gEfiEventReadyToBootGuid": "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B",
        },
        "protocols": {
            "gEfiDevicePathProtocolGuid": "09576E91-6D3F-11D2-8E39-00A0C969723B",
            "gEfiAcpiSdtProtocolGuid": "EB97088E-CFDF-49C6-BE4B-D906A5B20E86",
            "gEfiAcpiTableProtocolGuid": "FFE06BDD-6107-46A6-7BB2-5A9C7EC5275C",
        },
        "pcds": {
            "gEfiMdePkgTokenSpaceGuid.PcdDebugPropertyMask": ("FixedAtBuild", "PatchableInModule"),
            "gEfiMdePkgTokenSpaceGuid.PcdFixedDebugPrintErrorLevel": ("FixedAtBuild",),
            "gEfiMdePkgTokenSpaceGuid.PcdPciExpressBaseAddress": ("FixedAtBuild", "PatchableInModule"),
        },
    },
    "MdeModulePkg": {
        "includes": ["Include"],
        "classes": ["SortLib"],
        "guids": {
            "gEfiGenericVariableGuid": "59D1C24F-50F1-401A-B101-F33E0DAED443",
        },
        "protocols": {
            "gEfiDebugMaskProtocolGuid": "4C8A2451-C207-405B-9694-99EA13251341",
        },
        "pcds": {"gEfiMdeModulePkgTokenSpaceGuid." + Name: ("FixedAtBuild", "PatchableInModule") for Name in (
            "PcdSerialUseMmio", "PcdSerialRegisterAccessWidth", "PcdSerialRegisterStride",
            "PcdSerialRegisterBase", "PcdSerialPciDeviceInfo", "PcdSerialLineControl",
            "PcdSerialFifoControl", "PcdSerialExtendedTxFifoSize", "PcdSerialUseHardwareFlowControl",
            "PcdSerialDetectCable")},
    },
    "PcAtChipsetPkg": {
        "includes": ["Include"],
        "classes": [],
        "guids": {},
        "protocols": {},
        "pcds": {"gPcAtChipsetPkgTokenSpaceGuid." + Name: ("FixedAtBuild", "Dynamic") for Name in (
            "PcdAcpiIoPortBaseAddress", "PcdAcpiIoPortBaseAddressMask", "PcdAcpiPm1TmrOffset",
            "PcdAcpiIoPciBarRegisterOffset", "PcdAcpiIoPciBusNumber", "PcdAcpiIoPciDeviceNumber",
            "PcdAcpiIoPciFunctionNumber", "PcdAcpiIoPciEnableRegisterOffset", "PcdAcpiIoBarEnableMask")},
    },
    # Only CxlQemuPkg uses these, and only the EDK II tree's DECs are read for them.
    "OvmfPkg": {"includes": [], "classes": [], "guids": {}, "protocols": {}, "pcds": {}},
    "UefiCpuPkg": {"includes": [], "classes": [], "guids": {}, "protocols": {}, "pcds": {}},
}

# Classes an EDK II build needs an instance for that the CMake build serves
# from headers alone.
EDK_ONLY_MAPPINGS = {"PcdLib": "MdePkg/Library/BasePcdLibNull/BasePcdLibNull.inf",
                     "DevicePathLib": "MdePkg/Library/UefiDevicePathLib/UefiDevicePathLib.inf"}

# A GUID's macro: NAME_GUID, or EDK II's names of the event groups.
GUID_MACRO = r"\w+_GUID|EFI_EVENT_GROUP_\w+"

# What every C++ source needs, for each toolchain family EDK II builds X64
# with (GCC covers the GCC and CLANGDWARF toolchains).
CXX_FAMILIES = ("GCC", "CLANGPDB")
CXX_FLAGS = ("-std=c++20", "-fno-exceptions", "-fno-rtti", "-fno-threadsafe-statics")

# A PCD accessor's INF section, a DSC section's name as written, and the DSC
# sections that can give the value of a PCD each INF section lists.
PCD_SECTION_OF_ACCESSOR = {"FixedPcdGet": "FixedPcd", "PatchPcdGet": "PatchPcd", "PcdGet": "Pcd",
                           "FeaturePcdGet": "FeaturePcd"}
DSC_PCD_SECTIONS = {"fixedatbuild": "FixedAtBuild", "patchableinmodule": "PatchableInModule",
                    "featureflag": "FeatureFlag"}
DSC_SECTIONS_OF_INF_SECTION = {"FixedPcd": ("FixedAtBuild",), "PatchPcd": ("PatchableInModule",),
                               "Pcd": ("FixedAtBuild", "PatchableInModule"), "FeaturePcd": ("FeatureFlag",)}
