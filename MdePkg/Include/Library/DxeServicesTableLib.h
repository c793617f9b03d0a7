/** @file
  Global for the DXE services table.
**/
#ifndef DXE_SERVICES_TABLE_LIB_H_
#define DXE_SERVICES_TABLE_LIB_H_

#include <PiDxe.h>

#ifdef __cplusplus
extern "C" {
#endif

extern EFI_DXE_SERVICES  *gDS;

/**
  Finds the DXE services table in the configuration table and sets gDS.
  Returns the lookup status: EFI_NOT_FOUND when the table is absent.
**/
EFI_STATUS EFIAPI DxeServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#ifdef __cplusplus
}
#endif

#endif // DXE_SERVICES_TABLE_LIB_H_
