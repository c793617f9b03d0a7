/** @file
  Keeps the DXE services table found in the system configuration table.
**/
extern "C" {
#include <PiDxe.h>
#include <Guid/DxeServices.h>
#include <Library/DebugLib.h>
#include <Library/DxeServicesTableLib.h>
#include <Library/UefiLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

EFI_DXE_SERVICES *gDS = nullptr;

/**
  Finds the DXE services table in the configuration table and sets gDS.
  Returns the lookup status: EFI_NOT_FOUND when the table is absent.
**/
extern "C" EFI_STATUS EFIAPI DxeServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS
EFIAPI
DxeServicesTableLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS Status;

  Status = EfiGetSystemConfigurationTable (&gEfiDxeServicesTableGuid, (VOID **)&gDS);
  ASSERT_EFI_ERROR (Status);
  ASSERT (gDS != C_NULL);
  return Status;
}
