/** @file
  Keeps the image handle, the system table and the boot services table.
**/
extern "C" {
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

EFI_HANDLE         gImageHandle = nullptr;
EFI_SYSTEM_TABLE  *gST          = nullptr;
EFI_BOOT_SERVICES *gBS          = nullptr;

extern "C" EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS
EFIAPI
UefiBootServicesTableLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  gImageHandle = ImageHandle;
  ASSERT (gImageHandle != C_NULL);

  gST = SystemTable;
  ASSERT (gST != C_NULL);

  gBS = SystemTable->BootServices;
  ASSERT (gBS != C_NULL);

  return EFI_SUCCESS;
}
