/** @file
  A boot-service driver that makes the firmware calls CxlPlatformDevice.efi
  makes while it starts, in the same order and of the same kinds, and runs
  none of its own work: the firmware's share of the start-up, which the
  harness times next to the driver and the do-nothing image.

  The calls, as the driver makes them with every start-up input present:
  a protocol installed on the image handle; three protocol lookups; three
  pages of runtime-services code below 4 GiB installed on a new handle, then
  looked up; a 16-byte pool buffer holding an ACPI device path, installed
  with a protocol on another new handle. The GUIDs and the device path's UID
  are this image's own, so nothing the driver looks for or refuses is here.
**/
extern "C" {
#include <Uefi.h>
#include <Protocol/DevicePath.h>
}

extern "C" EFI_STATUS EFIAPI FirmwareWorkDriverEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr EFI_GUID mImageHandleProtocolGuid = {
  0xf13ca7ff, 0xb48f, 0x4f68, { 0x93, 0xc8, 0x39, 0x87, 0x55, 0x94, 0xd6, 0x6b }
};
constexpr EFI_GUID mAbsentProtocolGuid = {
  0xbd345332, 0x894a, 0x43bf, { 0xa2, 0x8e, 0x32, 0x12, 0xb1, 0x13, 0x77, 0x36 }
};
constexpr EFI_GUID mBlockProtocolGuid = {
  0x52ec1000, 0x93f7, 0x4e0d, { 0x95, 0xd8, 0x57, 0x8e, 0x17, 0x92, 0xfb, 0x40 }
};
constexpr EFI_GUID mPublishedProtocolGuid = {
  0x837ba592, 0x77fd, 0x4cc4, { 0x9f, 0x5a, 0x07, 0xc8, 0xcc, 0x2a, 0x9d, 0xa2 }
};
constexpr EFI_GUID mDevicePathProtocolGuid = {
  0x09576e91, 0x6d3f, 0x11d2, { 0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b }
};

struct WORK_DEVICE_PATH {
  ACPI_HID_DEVICE_PATH     AcpiNode;
  EFI_DEVICE_PATH_PROTOCOL End;
};

static_assert (sizeof (WORK_DEVICE_PATH) == 16, "the driver's device path is 16 bytes");

// ACPI0017 with a UID of its own, so the firmware's duplicate check passes.
constexpr WORK_DEVICE_PATH mDevicePath = {
  { { ACPI_DEVICE_PATH, ACPI_DP, { (UINT8)sizeof (ACPI_HID_DEVICE_PATH), 0 } }, 0x00178E09, 0x4B524F57 },
  { END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, { (UINT8)sizeof (EFI_DEVICE_PATH_PROTOCOL), 0 } }
};

UINT64 mImageHandleInterface;
UINT64 mPublishedInterface;

}  // namespace

EFI_STATUS
EFIAPI
FirmwareWorkDriverEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_BOOT_SERVICES   *Bs;
  EFI_STATUS           Status;
  VOID                *Found;
  EFI_PHYSICAL_ADDRESS Block;
  EFI_HANDLE           Handle;
  VOID                *Path;

  Bs     = SystemTable->BootServices;
  Status = Bs->InstallMultipleProtocolInterfaces (&ImageHandle, (EFI_GUID *)&mImageHandleProtocolGuid, &mImageHandleInterface, nullptr);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  for (UINTN Lookup = 0; Lookup < 3; Lookup++) {
    Bs->LocateProtocol ((EFI_GUID *)&mAbsentProtocolGuid, nullptr, &Found);
  }

  Block  = 0xFFFFFFFF;
  Status = Bs->AllocatePages (AllocateMaxAddress, EfiRuntimeServicesCode, 3, &Block);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Handle = nullptr;
  Status = Bs->InstallProtocolInterface (&Handle, (EFI_GUID *)&mBlockProtocolGuid, EFI_NATIVE_INTERFACE, (VOID *)(UINTN)Block);
  if (EFI_ERROR (Status)) {
    Bs->FreePages (Block, 3);
    return Status;
  }

  Bs->LocateProtocol ((EFI_GUID *)&mBlockProtocolGuid, nullptr, &Found);

  Status = Bs->AllocatePool (EfiBootServicesData, sizeof (WORK_DEVICE_PATH), &Path);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  *(WORK_DEVICE_PATH *)Path = mDevicePath;
  Handle                    = nullptr;
  Status                    = Bs->InstallMultipleProtocolInterfaces (
                       &Handle,
                       (EFI_GUID *)&mPublishedProtocolGuid,
                       &mPublishedInterface,
                       (EFI_GUID *)&mDevicePathProtocolGuid,
                       Path,
                       nullptr
                     );
  if (EFI_ERROR (Status)) {
    Bs->FreePool (Path);
  }

  return Status;
}
