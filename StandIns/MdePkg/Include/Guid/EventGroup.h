/** @file
  Event groups the boot manager signals; here only ready-to-boot, signalled
  before each boot option (and each kernel image) starts.
**/
#ifndef EVENT_GROUP_GUID_H_
#define EVENT_GROUP_GUID_H_

#include <Uefi/UefiBaseType.h>

#define EFI_EVENT_GROUP_READY_TO_BOOT                \
  {                                                  \
    0x7ce88fb3, 0x4bd7, 0x4679,                      \
    {                                                \
      0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b \
    }                                                \
  }

extern EFI_GUID gEfiEventReadyToBootGuid;

#endif  // EVENT_GROUP_GUID_H_
