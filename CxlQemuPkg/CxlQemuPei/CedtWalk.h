/** @file
  The platform's CEDT walked (by CedtBuilderLib's walk), and the CEDT HOB's payload
  filled from it. Pure: no PEI services, so the host tests build it as it is.
**/
#ifndef CXL_QEMU_CEDT_WALK_H_
#define CXL_QEMU_CEDT_WALK_H_

extern "C" {
#include <Uefi/UefiBaseType.h>
}

#include <Guid/CxlCedtHob.h>
#include <Library/CedtBuilderLib.h>

/// The fw_cfg file that holds the platform's CEDT, and its largest size:
/// the most the CEDT builder makes.
#define PLATFORM_CEDT_FILE     "opt/cxl/cedt"
#define PLATFORM_CEDT_MAX_SIZE CEDT_MAX_TABLE_SIZE

/**
  Why the Size bytes at Table are not a CEDT header of exactly that length
  (the subtables are the fill's to check; the checksum is not checked).

  @return NULL when they are, else the reason (a phrase without a stop).
**/
CONST CHAR8 *
PlatformCedtRefusal (
  IN CONST UINT8 *Table,
  IN UINT32       Size
);

/// What a fill made of the table, or where it stopped.
struct CEDT_HOB_FILL {
  UINT32       Windows;  ///< windows taken (on a refusal: the refused one's number)
  UINT32       Qtgs;     ///< QTG table entries
  UINT32       Offset;   ///< on EFI_VOLUME_CORRUPTED: the offending subtable's offset
  CONST CHAR8 *Refusal;  ///< on EFI_UNSUPPORTED: why the HOB cannot hold the window
};

/// The QTG table's entries for the table's windows: the highest QTG id plus one, at most 255.
UINT32
CedtQtgCount (
  IN CONST UINT8 *Cedt,
  IN UINT32       Length
);

/**
  Fills a zeroed payload of CXL_CEDT_HOB_DATA_SIZE (CedtQtgCount ()) bytes:
  every CFMWS subtable, in table order, the next window of record 0 (then
  1, 2, 3 as each fills), and every QTG entry QtgBandwidth.

  @retval EFI_SUCCESS           Filled; Fill->Windows and Fill->Qtgs say how much.
  @retval EFI_UNSUPPORTED       Window Fill->Windows cannot be held (Fill->Refusal).
  @retval EFI_VOLUME_CORRUPTED  The subtable at Fill->Offset is malformed (CedtWalkNext) or is no CFMWS.
**/
EFI_STATUS
FillCedtHobPayload (
  IN CONST UINT8        *Cedt,
  IN UINT32              Length,
  IN UINT32              QtgBandwidth,
  OUT CXL_CEDT_HOB_DATA *Hob,
  OUT CEDT_HOB_FILL     *Fill
);

#endif  // CXL_QEMU_CEDT_WALK_H_
