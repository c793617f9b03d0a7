/** @file
  A boot-service driver that does nothing: the yardstick the harness times
  CxlPlatformDevice.efi against (the firmware's own cost of loading and
  starting a small image).
**/
extern "C" {
#include <Uefi.h>
}

extern "C" EFI_STATUS EFIAPI NoOpDriverEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS
EFIAPI
NoOpDriverEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  return EFI_SUCCESS;
}
