/** @file
  What the module's start-up lists call, as an EDK II build would generate
  it: the constructor and destructor of each library instance the image
  links. AutoGen.cpp runs them; host tests include this header to run one
  of them directly.

  Image-form constructors take the image handle and the system table and
  return EFI_STATUS; base-form ones take nothing and return RETURN_STATUS.
**/
#ifndef CXL_PLATFORM_DEVICE_AUTOGEN_H_
#define CXL_PLATFORM_DEVICE_AUTOGEN_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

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
