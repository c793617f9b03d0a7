/** @file
  The MemoryAllocationLib functions the package libraries linked into the
  application call (CedtReplaceLib's AllocatePool and FreePool), over the
  application's own pool: the host tests count every block through it.
**/
extern "C" {
#include <Library/MemoryAllocationLib.h>
}

#include "ConsumerApp.h"

VOID *EFIAPI
AllocatePool (
  IN UINTN AllocationSize
)
{
  return ConsumerAllocatePool (AllocationSize);
}

VOID EFIAPI
FreePool (
  IN VOID *Buffer
)
{
  ConsumerFreePool (Buffer);
}
