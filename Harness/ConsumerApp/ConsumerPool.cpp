/** @file
  The application's pool: boot-services data, the firmware's allocator.
**/
extern "C" {
#include <Library/UefiBootServicesTableLib.h>
}

#include "ConsumerApp.h"

VOID *
ConsumerAllocatePool (
  IN UINTN Size
)
{
  VOID *Buffer = nullptr;

  // Some pool managers refuse a zero size; one byte stands for it.
  if (EFI_ERROR (gBS->AllocatePool (EfiBootServicesData, (Size == 0) ? 1 : Size, &Buffer))) {
    return nullptr;
  }

  return Buffer;
}

VOID
ConsumerFreePool (
  IN VOID *Buffer
)
{
  if (Buffer != nullptr) {
    gBS->FreePool (Buffer);
  }
}
