/** @file
  What an EDK II build would generate for the module and give every source
  of it (the build includes it first in each): the module's name, its
  build-time settings, and the constructor and destructor of each library
  instance the image links. AutoGen.cpp runs those; host tests call one of
  them directly.

  Image-form constructors take the image handle and the system table and
  return EFI_STATUS; base-form ones take nothing and return RETURN_STATUS.
**/
#ifndef CXL_PLATFORM_DEVICE_AUTOGEN_H_
#define CXL_PLATFORM_DEVICE_AUTOGEN_H_

extern "C" {
#include <Uefi.h>
}

#ifdef __cplusplus
extern "C" {
#endif

//
// The module's name and its build-time settings (AutoGenPcd.cpp defines
// them): each setting's access as the DSC gives it, fixed at build except
// the PCI Express window base, which is patchable in the module's data.
//
extern CHAR8 *gEfiCallerBaseName;

extern const UINT8 _gPcd_FixedAtBuild_PcdDebugPropertyMask;
#define _PCD_GET_MODE_8_PcdDebugPropertyMask _gPcd_FixedAtBuild_PcdDebugPropertyMask
extern const UINT32 _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel;
#define _PCD_GET_MODE_32_PcdFixedDebugPrintErrorLevel _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel
extern const UINT32 _gPcd_FixedAtBuild_PrintErrorLevelOverride;
#define _PCD_GET_MODE_32_PrintErrorLevelOverride _gPcd_FixedAtBuild_PrintErrorLevelOverride
extern const UINT64 _gPcd_FixedAtBuild_PrintErrorLevelFallback;
#define _PCD_GET_MODE_64_PrintErrorLevelFallback _gPcd_FixedAtBuild_PrintErrorLevelFallback
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddress;
#define _PCD_GET_MODE_16_PcdAcpiIoPortBaseAddress _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddress
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddressMask;
#define _PCD_GET_MODE_16_PcdAcpiIoPortBaseAddressMask _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddressMask
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiPm1TmrOffset;
#define _PCD_GET_MODE_16_PcdAcpiPm1TmrOffset _gPcd_FixedAtBuild_PcdAcpiPm1TmrOffset
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPciBarRegisterOffset;
#define _PCD_GET_MODE_16_PcdAcpiIoPciBarRegisterOffset _gPcd_FixedAtBuild_PcdAcpiIoPciBarRegisterOffset
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoPciBusNumber;
#define _PCD_GET_MODE_8_PcdAcpiIoPciBusNumber _gPcd_FixedAtBuild_PcdAcpiIoPciBusNumber
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoPciDeviceNumber;
#define _PCD_GET_MODE_8_PcdAcpiIoPciDeviceNumber _gPcd_FixedAtBuild_PcdAcpiIoPciDeviceNumber
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoPciFunctionNumber;
#define _PCD_GET_MODE_8_PcdAcpiIoPciFunctionNumber _gPcd_FixedAtBuild_PcdAcpiIoPciFunctionNumber
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPciEnableRegisterOffset;
#define _PCD_GET_MODE_16_PcdAcpiIoPciEnableRegisterOffset _gPcd_FixedAtBuild_PcdAcpiIoPciEnableRegisterOffset
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoBarEnableMask;
#define _PCD_GET_MODE_8_PcdAcpiIoBarEnableMask _gPcd_FixedAtBuild_PcdAcpiIoBarEnableMask
extern const BOOLEAN _gPcd_FixedAtBuild_PcdSerialUseMmio;
#define _PCD_GET_MODE_BOOL_PcdSerialUseMmio _gPcd_FixedAtBuild_PcdSerialUseMmio
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth;
#define _PCD_GET_MODE_8_PcdSerialRegisterAccessWidth _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth
extern const UINT32 _gPcd_FixedAtBuild_PcdSerialRegisterStride;
#define _PCD_GET_MODE_32_PcdSerialRegisterStride _gPcd_FixedAtBuild_PcdSerialRegisterStride
extern const UINT64 _gPcd_FixedAtBuild_PcdSerialRegisterBase;
#define _PCD_GET_MODE_64_PcdSerialRegisterBase _gPcd_FixedAtBuild_PcdSerialRegisterBase
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[];
#define _PCD_GET_MODE_PTR_PcdSerialPciDeviceInfo ((VOID *)_gPcd_FixedAtBuild_PcdSerialPciDeviceInfo)
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialLineControl;
#define _PCD_GET_MODE_8_PcdSerialLineControl _gPcd_FixedAtBuild_PcdSerialLineControl
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialFifoControl;
#define _PCD_GET_MODE_8_PcdSerialFifoControl _gPcd_FixedAtBuild_PcdSerialFifoControl
extern const UINT32 _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize;
#define _PCD_GET_MODE_32_PcdSerialExtendedTxFifoSize _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize
extern const BOOLEAN _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl;
#define _PCD_GET_MODE_BOOL_PcdSerialUseHardwareFlowControl _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl
extern const BOOLEAN _gPcd_FixedAtBuild_PcdSerialDetectCable;
#define _PCD_GET_MODE_BOOL_PcdSerialDetectCable _gPcd_FixedAtBuild_PcdSerialDetectCable
extern volatile UINT64 _gPcd_BinaryPatch_PcdPciExpressBaseAddress;
#define _PCD_GET_MODE_64_PcdPciExpressBaseAddress _gPcd_BinaryPatch_PcdPciExpressBaseAddress

//
// Constructors, in the order the chain runs them.
//
EFI_STATUS EFIAPI    PrintErrorLevelLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI    DebugSinkLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
RETURN_STATUS EFIAPI BaseDebugLibSerialPortConstructor (VOID);
EFI_STATUS EFIAPI    UefiRuntimeServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI    UefiBootServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI    HobLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI    AcpiTimerLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI    SystemInfoLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
RETURN_STATUS EFIAPI SysHostPointerLibConstructor (VOID);
EFI_STATUS EFIAPI    LnkHostDataLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI    DxeServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

//
// Destructors, run when the module's entry routine fails.
//
EFI_STATUS EFIAPI PrintErrorLevelLibDestructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#ifdef __cplusplus
}
#endif

#endif  // CXL_PLATFORM_DEVICE_AUTOGEN_H_
