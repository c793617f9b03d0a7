/** @file
  Device path protocol: the generic node header and the node kinds used here.
**/
#ifndef DEVICE_PATH_PROTOCOL_H_
#define DEVICE_PATH_PROTOCOL_H_

#include <Uefi/UefiBaseType.h>

#define EFI_DEVICE_PATH_PROTOCOL_GUID                \
  {                                                  \
    0x09576e91, 0x6d3f, 0x11d2,                      \
    {                                                \
      0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b \
    }                                                \
  }

///
/// Generic node header. Length covers the whole node, header included, and
/// is stored as two bytes because nodes are byte-packed.
///
typedef struct {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
} EFI_DEVICE_PATH_PROTOCOL;

STATIC_ASSERT (sizeof (EFI_DEVICE_PATH_PROTOCOL) == 4, "EFI_DEVICE_PATH_PROTOCOL");

#define ACPI_DEVICE_PATH 0x02
#define ACPI_DP          0x01

///
/// ACPI device path node with a compressed _HID and a _UID.
///
typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32                   HID;
  UINT32                   UID;
} ACPI_HID_DEVICE_PATH;

STATIC_ASSERT (sizeof (ACPI_HID_DEVICE_PATH) == 12, "ACPI_HID_DEVICE_PATH");
STATIC_ASSERT (OFFSET_OF (ACPI_HID_DEVICE_PATH, HID) == 4, "ACPI_HID_DEVICE_PATH.HID");
STATIC_ASSERT (OFFSET_OF (ACPI_HID_DEVICE_PATH, UID) == 8, "ACPI_HID_DEVICE_PATH.UID");

#define END_DEVICE_PATH_TYPE             0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE   0xFF
#define END_INSTANCE_DEVICE_PATH_SUBTYPE 0x01

extern EFI_GUID gEfiDevicePathProtocolGuid;

#endif  // DEVICE_PATH_PROTOCOL_H_
