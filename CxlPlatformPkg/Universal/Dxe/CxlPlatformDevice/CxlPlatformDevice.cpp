/** @file
  CxlPlatformDevice: publishes the platform's CXL memory windows and QTG
  table from the CEDT HOB as CxlPlatformProtocol, with an ACPI0017 device
  path, on a new handle.
**/
#include "CxlPlatformDevice.h"

extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

// Turns a HOB into a published protocol in one pass at driver start. InitializeCxlPlatformDevice
// finds the HOB and has CxlPlatformCheckCedtHob prove its lengths and counts. Only then does it
// set mCxlCedtData, which the protocol's operations read on each call. The protocol structure and
// the device path are filled before the install call, because a caller may use them as soon as
// they are on the handle.
CXL_PLATFORM_PROTOCOL     mCxlPlatformProtocol   = {};
// Points into the HOB itself, not at a copy. The operations dereference it without a NULL check,
// so it must be set before the protocol is installed.
CONST CXL_CEDT_HOB_DATA  *mCxlCedtData           = nullptr;
// Pool memory that the handle refers to once the install succeeds, so it may be freed only when
// the install failed.
CXL_PLATFORM_DEVICE_PATH *mCxlPlatformDevicePath = nullptr;

// HID and UID are written after the copy; the template's values do not matter.
CONST CXL_PLATFORM_DEVICE_PATH mCxlPlatformDevicePathTemplate = {
  { { ACPI_DEVICE_PATH, ACPI_DP, { (UINT8)sizeof (ACPI_HID_DEVICE_PATH), 0 } },
    0,
    0 },
  { END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, { (UINT8)sizeof (EFI_DEVICE_PATH_PROTOCOL), 0 } }
};

EFI_STATUS
EFIAPI
CxlPlatformCheckCedtHob (
  IN CONST EFI_HOB_GUID_TYPE *GuidHob
)
{
  CONST CXL_CEDT_HOB_DATA *Data;
  UINTN                    HobLength;
  UINTN                    PayloadSize;
  UINTN                    Total;

  // The walker may hand back a HOB at any address: read its header unaligned.
  HobLength   = ReadUnaligned16 ((CONST UINT16 *)((CONST UINT8 *)GuidHob + OFFSET_OF (EFI_HOB_GENERIC_HEADER, HobLength)));
  // A length below the GUID HOB header would wrap in the unsigned subtraction and look huge;
  // leaving 0 makes the next check refuse it.
  PayloadSize = 0;
  if (HobLength >= sizeof (EFI_HOB_GUID_TYPE)) {
    PayloadSize = HobLength - sizeof (EFI_HOB_GUID_TYPE);
  }

  // The QTG count itself lies in the fixed part: check that part first.
  if (PayloadSize < sizeof (CXL_CEDT_HOB_DATA)) {
    DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - CEDT HOB payload is %u bytes, shorter than its fixed part of %u bytes\n", "InitializeCxlPlatformDevice", (UINT32)PayloadSize, (UINT32)sizeof (CXL_CEDT_HOB_DATA)));
    return EFI_VOLUME_CORRUPTED;
  }

  Data = (CONST CXL_CEDT_HOB_DATA *)GET_GUID_HOB_DATA (GuidHob);
  // A longer payload is accepted, since HOB lengths are rounded up to a multiple of 8.
  if (PayloadSize < CXL_CEDT_HOB_DATA_SIZE (Data->QtgTableCount)) {
    DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - CEDT HOB payload is %u bytes, shorter than the %u bytes its %u QTG entries need\n", "InitializeCxlPlatformDevice", (UINT32)PayloadSize, (UINT32)CXL_CEDT_HOB_DATA_SIZE (Data->QtgTableCount), (UINT32)Data->QtgTableCount));
    return EFI_VOLUME_CORRUPTED;
  }

  Total = 0;
  for (UINTN Record = 0; Record < CXL_CEDT_RECORD_COUNT; Record++) {
    UINTN Count = Data->Record[Record].CfmwsCount;
    // Must precede the slot loop, which uses Count to index Cfmws.
    if (Count > CXL_CEDT_MAX_CFMWS_SLOTS) {
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - CEDT record %u holds %u CFMWS entries, more than %u\n", "InitializeCxlPlatformDevice", (UINT32)Record, (UINT32)Count, (UINT32)CXL_CEDT_MAX_CFMWS_SLOTS));
      return EFI_VOLUME_CORRUPTED;
    }

    for (UINTN Slot = 0; Slot < Count; Slot++) {
      // CxlPlatformGetCfmwsData sizes its record by this count and reads as many array elements.
      // Slots at or past Count are never read, so their contents are not checked.
      UINTN Targets = Data->Record[Record].Cfmws[Slot].TargetCount;
      if (Targets > CXL_CEDT_MAX_TARGETS) {
        DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - CFMWS entry %u of CEDT record %u has %u targets, more than %u\n", "InitializeCxlPlatformDevice", (UINT32)Slot, (UINT32)Record, (UINT32)Targets, (UINT32)CXL_CEDT_MAX_TARGETS));
        return EFI_VOLUME_CORRUPTED;
      }
    }

    Total += Count;
  }

  // CxlPlatformGetCfmwsCount sums into a UINT8. Records of 96, 96, 64 and 0 entries each pass the
  // per-record limit, but their total of 256 would be reported as 0.
  if (Total > CXL_CEDT_MAX_CFMWS_TOTAL) {
    DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - CEDT HOB holds %u CFMWS entries, more than %u\n", "InitializeCxlPlatformDevice", (UINT32)Total, (UINT32)CXL_CEDT_MAX_CFMWS_TOTAL));
    return EFI_VOLUME_CORRUPTED;
  }

  return EFI_SUCCESS;
}

EFI_STATUS
EFIAPI
InitializeCxlPlatformDevice (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS               Status;
  EFI_HANDLE               Handle;
  CONST EFI_HOB_GUID_TYPE *GuidHob;

  Handle  = nullptr;
  GuidHob = (CONST EFI_HOB_GUID_TYPE *)GetFirstGuidHob (&gCxlCedtHobGuid);
  // Not a load failure: the driver stays without a protocol, and CxlCedtTableReadyToBoot then
  // passes a NULL protocol on.
  if (GuidHob == nullptr) {
    DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - CXL CEDT HOB is not ready\n", "InitializeCxlPlatformDevice"));
    return EFI_SUCCESS;
  }

  // The operations read the payload without checks: refuse it here if it
  // would lead them outside the HOB.
  Status = CxlPlatformCheckCedtHob (GuidHob);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  mCxlCedtData = (CONST CXL_CEDT_HOB_DATA *)GET_GUID_HOB_DATA (GuidHob);

  ZeroMem (&mCxlPlatformProtocol, sizeof (mCxlPlatformProtocol));
  mCxlPlatformProtocol.Revision      = CXL_PLATFORM_PROTOCOL_REVISION;
  mCxlPlatformProtocol.GetQtqId      = CxlPlatformGetQtqId;
  mCxlPlatformProtocol.GetCfmwsCount = CxlPlatformGetCfmwsCount;
  mCxlPlatformProtocol.GetCfmwsData  = CxlPlatformGetCfmwsData;

  mCxlPlatformDevicePath = (CXL_PLATFORM_DEVICE_PATH *)AllocateZeroPool (sizeof (CXL_PLATFORM_DEVICE_PATH));
  if (mCxlPlatformDevicePath == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  // The template supplies the node types and lengths (12 + 4 bytes); the pool copy is the one
  // changed and published.
  CopyMem (mCxlPlatformDevicePath, &mCxlPlatformDevicePathTemplate, sizeof (CXL_PLATFORM_DEVICE_PATH));
  WriteUnaligned32 (&mCxlPlatformDevicePath->AcpiNode.UID, CXL_PLATFORM_ACPI_UID);
  WriteUnaligned32 (&mCxlPlatformDevicePath->AcpiNode.HID, CXL_PLATFORM_ACPI_HID);

  // The NULL Handle asks for a new handle. Both interfaces are installed or neither is, and the
  // final nullptr ends the argument list.
  Status = gBS->InstallMultipleProtocolInterfaces (
    &Handle,
    &gCxlPlatformProtocolGuid,
    &mCxlPlatformProtocol,
    &gEfiDevicePathProtocolGuid,
    mCxlPlatformDevicePath,
    nullptr
  );
  DEBUG ((DEBUG_ERROR, "[CXL] %a - install CXL Platform Protocol: %r\n", "InitializeCxlPlatformDevice", Status));
  if (EFI_ERROR (Status)) {
    // Nothing was installed, so nothing refers to the device path.
    FreePool (mCxlPlatformDevicePath);
    mCxlPlatformDevicePath = nullptr;
  }

  return Status;
}
