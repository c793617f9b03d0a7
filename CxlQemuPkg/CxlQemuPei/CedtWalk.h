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

/// The fw_cfg file that holds the platform's QTG table (little-endian UINT32
/// bandwidths in MB/s, one a QTG), and its most entries: the HOB's count is a byte.
#define PLATFORM_QTG_FILE        "opt/cxl/qtg"
#define PLATFORM_QTG_MAX_ENTRIES 255

/**
  Why the Size bytes at Table are not a QTG table: 1 to
  PLATFORM_QTG_MAX_ENTRIES UINT32 bandwidths, none zero (the driver skips a
  zero bandwidth; the platform promises none). Table is read only when Size
  is such a table's.

  @return NULL when they are, else the reason (a phrase without a stop).
**/
CONST CHAR8 *
PlatformQtgRefusal (
  IN CONST UINT8 *Table,
  IN UINT32       Size
);

/// The platform's own QTG table, when it gives one.
struct PLATFORM_QTG_TABLE {
  CONST UINT8 *Bandwidths;  ///< Count little-endian UINT32s
  UINT32       Count;
};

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

/// The QTG table's entries of the HOB: the platform's table's, else CedtQtgCount's.
UINT32
CedtHobQtgCount (
  IN CONST UINT8              *Cedt,
  IN UINT32                    Length,
  IN CONST PLATFORM_QTG_TABLE *Qtg OPTIONAL
);

/**
  Fills a zeroed payload of CXL_CEDT_HOB_DATA_SIZE (CedtHobQtgCount ())
  bytes: every CFMWS subtable, in table order, the next window of record 0
  (then 1, 2, 3 as each fills), and the QTG table: the platform's Qtg (one
  PlatformQtgRefusal takes), or without it every entry QtgBandwidth.

  @retval EFI_SUCCESS           Filled; Fill->Windows and Fill->Qtgs say how much.
  @retval EFI_UNSUPPORTED       Window Fill->Windows cannot be held (Fill->Refusal).
  @retval EFI_VOLUME_CORRUPTED  The subtable at Fill->Offset is malformed (CedtWalkNext) or is no CFMWS.
**/
EFI_STATUS
FillCedtHobPayload (
  IN CONST UINT8              *Cedt,
  IN UINT32                    Length,
  IN UINT32                    QtgBandwidth,
  IN CONST PLATFORM_QTG_TABLE *Qtg OPTIONAL,
  OUT CXL_CEDT_HOB_DATA       *Hob,
  OUT CEDT_HOB_FILL           *Fill
);

#endif  // CXL_QEMU_CEDT_WALK_H_
