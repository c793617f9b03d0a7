/** @file
  MemoryAllocationLib: pool and page allocation over the UEFI boot services.
**/
#ifndef MEMORY_ALLOCATION_LIB_H_
#define MEMORY_ALLOCATION_LIB_H_

#include <Uefi.h>


/** Allocates EfiBootServicesData pool; returns NULL when the pool refuses. **/
VOID *EFIAPI AllocatePool (IN UINTN AllocationSize);

/** Allocates zero-filled EfiBootServicesData pool; returns NULL when the pool refuses. **/
VOID *EFIAPI AllocateZeroPool (IN UINTN AllocationSize);

/**
  Returns pool to the boot services.
  If Buffer was not allocated from pool, then ASSERT().
**/
VOID EFIAPI FreePool (IN VOID *Buffer);


#endif  // MEMORY_ALLOCATION_LIB_H_
