/** @file
  Debug Mask protocol: lets other components read and change an image's
  debug print error level while it is loaded. Installed on the image handle.
**/
#ifndef DEBUG_MASK_PROTOCOL_H_
#define DEBUG_MASK_PROTOCOL_H_

#include <Uefi/UefiBaseType.h>

#define EFI_DEBUG_MASK_PROTOCOL_GUID                 \
  {                                                  \
    0x4c8a2451, 0xc207, 0x405b,                      \
    {                                                \
      0x96, 0x94, 0x99, 0xea, 0x13, 0x25, 0x13, 0x41 \
    }                                                \
  }

#define EFI_DEBUG_MASK_REVISION 0x00010000

typedef struct _EFI_DEBUG_MASK_PROTOCOL EFI_DEBUG_MASK_PROTOCOL;

typedef EFI_STATUS (EFIAPI *EFI_GET_DEBUG_MASK) (IN EFI_DEBUG_MASK_PROTOCOL *This, IN OUT UINTN *CurrentDebugMask);
typedef EFI_STATUS (EFIAPI *EFI_SET_DEBUG_MASK) (IN EFI_DEBUG_MASK_PROTOCOL *This, IN UINTN NewDebugMask);

struct _EFI_DEBUG_MASK_PROTOCOL {
  INT64              Revision;
  EFI_GET_DEBUG_MASK GetDebugMask;
  EFI_SET_DEBUG_MASK SetDebugMask;
};

STATIC_ASSERT (OFFSET_OF (EFI_DEBUG_MASK_PROTOCOL, GetDebugMask) == 8, "EFI_DEBUG_MASK_PROTOCOL.GetDebugMask");
STATIC_ASSERT (OFFSET_OF (EFI_DEBUG_MASK_PROTOCOL, SetDebugMask) == 16, "EFI_DEBUG_MASK_PROTOCOL.SetDebugMask");
STATIC_ASSERT (sizeof (EFI_DEBUG_MASK_PROTOCOL) == 24, "EFI_DEBUG_MASK_PROTOCOL size");

extern EFI_GUID gEfiDebugMaskProtocolGuid;

#endif  // DEBUG_MASK_PROTOCOL_H_
