/** @file
  Global for the runtime services table.
**/
#ifndef UEFI_RUNTIME_SERVICES_TABLE_LIB_H_
#define UEFI_RUNTIME_SERVICES_TABLE_LIB_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

extern EFI_RUNTIME_SERVICES  *gRT;

EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#ifdef __cplusplus
}
#endif

#endif // UEFI_RUNTIME_SERVICES_TABLE_LIB_H_
