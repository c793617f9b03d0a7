/** @file
  PI hand-off block (HOB) layouts read by DXE code.
**/
#ifndef PI_HOB_H_
#define PI_HOB_H_

#include <Uefi/UefiBaseType.h>

#define EFI_HOB_TYPE_HANDOFF             0x0001
#define EFI_HOB_TYPE_MEMORY_ALLOCATION   0x0002
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR 0x0003
#define EFI_HOB_TYPE_GUID_EXTENSION      0x0004
#define EFI_HOB_TYPE_FV                  0x0005
#define EFI_HOB_TYPE_CPU                 0x0006
#define EFI_HOB_TYPE_UNUSED              0xFFFE
#define EFI_HOB_TYPE_END_OF_HOB_LIST     0xFFFF

///
/// Header that starts every HOB. HobLength covers the whole HOB.
///
typedef struct {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
} EFI_HOB_GENERIC_HEADER;

STATIC_ASSERT (sizeof (EFI_HOB_GENERIC_HEADER) == 8, "EFI_HOB_GENERIC_HEADER");
STATIC_ASSERT (OFFSET_OF (EFI_HOB_GENERIC_HEADER, HobLength) == 2, "EFI_HOB_GENERIC_HEADER.HobLength");

///
/// Phase hand-off information table: the first HOB of the list.
///
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32                 Version;
  UINT32                 BootMode;
  EFI_PHYSICAL_ADDRESS   EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS   EfiMemoryBottom;
  EFI_PHYSICAL_ADDRESS   EfiFreeMemoryTop;
  EFI_PHYSICAL_ADDRESS   EfiFreeMemoryBottom;
  EFI_PHYSICAL_ADDRESS   EfiEndOfHobList;
} EFI_HOB_HANDOFF_INFO_TABLE;

STATIC_ASSERT (sizeof (EFI_HOB_HANDOFF_INFO_TABLE) == 56, "EFI_HOB_HANDOFF_INFO_TABLE");

///
/// GUID extension HOB: the name, then the producer's data.
///
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID               Name;
} EFI_HOB_GUID_TYPE;

STATIC_ASSERT (sizeof (EFI_HOB_GUID_TYPE) == 24, "EFI_HOB_GUID_TYPE");
STATIC_ASSERT (OFFSET_OF (EFI_HOB_GUID_TYPE, Name) == 8, "EFI_HOB_GUID_TYPE.Name");

typedef union {
  EFI_HOB_GENERIC_HEADER     *Header;
  EFI_HOB_HANDOFF_INFO_TABLE *HandoffInformationTable;
  EFI_HOB_GUID_TYPE          *Guid;
  UINT8                      *Raw;
} EFI_PEI_HOB_POINTERS;

#endif  // PI_HOB_H_
