/** @file
  Internal interface of the CXL platform device driver.
**/
#ifndef CXL_PLATFORM_DEVICE_H_
#define CXL_PLATFORM_DEVICE_H_

extern "C" {
#include <PiDxe.h>
#include <Guid/CxlCedtHob.h>
#include <Protocol/CxlPlatform.h>
#include <Protocol/DevicePath.h>
}

#define CXL_PLATFORM_ACPI_HID 0x00178E09  ///< ACPI0017, the CXL root object
#define CXL_PLATFORM_ACPI_UID 0x43454454  ///< "CEDT"

///
/// The device path installed beside the protocol: one ACPI node, then the end.
///
typedef struct {
  ACPI_HID_DEVICE_PATH     AcpiNode;
  EFI_DEVICE_PATH_PROTOCOL End;
} CXL_PLATFORM_DEVICE_PATH;

STATIC_ASSERT (sizeof (CXL_PLATFORM_DEVICE_PATH) == 16, "CXL_PLATFORM_DEVICE_PATH size");
STATIC_ASSERT (OFFSET_OF (CXL_PLATFORM_DEVICE_PATH, End) == 12, "CXL_PLATFORM_DEVICE_PATH.End");

#ifdef __cplusplus
extern "C" {
#endif

extern CXL_PLATFORM_PROTOCOL     mCxlPlatformProtocol;
extern CONST CXL_CEDT_HOB_DATA  *mCxlCedtData;
extern CXL_PLATFORM_DEVICE_PATH *mCxlPlatformDevicePath;

/**
  Finds the CEDT HOB, checks it, and publishes CxlPlatformProtocol with its
  device path on a new handle.

  @retval EFI_SUCCESS           Published, or no CEDT HOB (nothing published).
  @retval EFI_VOLUME_CORRUPTED  The CEDT HOB breaks its layout; nothing published.
  @retval EFI_OUT_OF_RESOURCES  No pool for the device path.
  @retval other                 The install call's status.
**/
EFI_STATUS EFIAPI InitializeCxlPlatformDevice (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

/**
  Checks a CEDT GUID HOB against the layout the operations rely on: its
  length covers the payload and QTG table, no record holds more than 96
  entries, no valid entry more than 14 targets, at most 255 entries in all.
  Prints one error line naming the broken rule.

  @retval EFI_SUCCESS           The HOB keeps every rule.
  @retval EFI_VOLUME_CORRUPTED  It breaks one.
**/
EFI_STATUS EFIAPI CxlPlatformCheckCedtHob (IN CONST EFI_HOB_GUID_TYPE *GuidHob);

EFI_STATUS EFIAPI CxlPlatformGetQtqId (
  IN CXL_PLATFORM_PROTOCOL *This, IN UINT32 ReadLatency, IN UINT32 WriteLatency, IN UINT32 ReadBandwidth, IN UINT32 WriteBandwidth, OUT UINT16 *QtgId OPTIONAL, IN OUT UINT16 *QtgCount, OUT UINT16 *QtgList
);

EFI_STATUS EFIAPI CxlPlatformGetCfmwsCount (IN CXL_PLATFORM_PROTOCOL *This, OUT UINT8 *CfmwsCount);

EFI_STATUS EFIAPI CxlPlatformGetCfmwsData (IN CXL_PLATFORM_PROTOCOL *This, IN UINT8 Index, IN OUT UINT16 *DataSize, OUT CXL_CFMWS_DATA *Data);

/** Sort order of QTG lists: larger values first. Returns *Buffer2 - *Buffer1. **/
INTN EFIAPI CxlPlatformCompareQtg (IN CONST VOID *Buffer1, IN CONST VOID *Buffer2);

#ifdef __cplusplus
}
#endif

#endif  // CXL_PLATFORM_DEVICE_H_
