/** @file
  Types shared by the boot-services and runtime phases.
**/
#ifndef UEFI_MULTI_PHASE_H_
#define UEFI_MULTI_PHASE_H_

#include <Uefi/UefiBaseType.h>

///
/// Memory types. Kept as UINT32 values, not a C++ enum: firmware may hand
/// back values outside the list (OEM and OS ranges).
///
typedef UINT32 EFI_MEMORY_TYPE;

#define EfiReservedMemoryType      0
#define EfiLoaderCode              1
#define EfiLoaderData              2
#define EfiBootServicesCode        3
#define EfiBootServicesData        4
#define EfiRuntimeServicesCode     5
#define EfiRuntimeServicesData     6
#define EfiConventionalMemory      7
#define EfiUnusableMemory          8
#define EfiACPIReclaimMemory       9
#define EfiACPIMemoryNVS           10
#define EfiMemoryMappedIO          11
#define EfiMemoryMappedIOPortSpace 12
#define EfiPalCode                 13
#define EfiPersistentMemory        14
#define EfiMaxMemoryType           15

///
/// Common header of the UEFI tables.
///
typedef struct {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
} EFI_TABLE_HEADER;

STATIC_ASSERT (sizeof (EFI_TABLE_HEADER) == 24, "EFI_TABLE_HEADER");

#endif  // UEFI_MULTI_PHASE_H_
