/** @file
  SystemInfoLib, DXE flavour: demands the system-information protocol at
  start-up and keeps its interface.
**/
extern "C" {
#include <Uefi.h>
#include <Library/DebugLib.h>
#include <Library/SystemInfoLib.h>
#include <Library/UefiBootServicesTableLib.h>

/// The located interface; NULL until the constructor finds it.
VOID *mSystemInfoProtocol = nullptr;

/**
  Locates the system-information protocol. On failure reports the status
  through the assertion path and returns it.
**/
EFI_STATUS EFIAPI SystemInfoLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

EFI_STATUS
EFIAPI
SystemInfoLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS Status;
  VOID      *Interface;

  Interface = nullptr;
  Status    = gBS->LocateProtocol (&gSystemInfoProtocolGuid, nullptr, &Interface);
  if (!EFI_ERROR (Status)) {
    mSystemInfoProtocol = Interface;
    return EFI_SUCCESS;
  }

  ASSERT_EFI_ERROR (Status);
  return Status;
}
