/** @file
  MemoryAllocationLib over the UEFI boot services: boot-services-data pool.
**/
extern "C" {
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

// Needs gBS, so the boot services table constructor must run first. The failure status is dropped:
// callers see only null.
VOID *EFIAPI
AllocatePool (
  IN UINTN AllocationSize
)
{
  EFI_STATUS Status;
  VOID      *Memory;

  Memory = nullptr;
  Status = gBS->AllocatePool (EfiBootServicesData, AllocationSize, &Memory);
  if (EFI_ERROR (Status)) {
    return nullptr;
  }

  return Memory;
}

VOID *EFIAPI
AllocateZeroPool (
  IN UINTN AllocationSize
)
{
  VOID *Memory;

  Memory = AllocatePool (AllocationSize);
  // A failed allocation skips the clearing and is passed on as null.
  if (Memory != nullptr) {
    ZeroMem (Memory, AllocationSize);
  }

  return Memory;
}

VOID EFIAPI
FreePool (
  IN VOID *Buffer
)
{
  EFI_STATUS Status;

  // A refused free shows up only in the assertion below, since nothing is returned to the caller.
  Status = gBS->FreePool (Buffer);
  ASSERT_EFI_ERROR (Status);
}
