/** @file
  QEMU's CEDT walked, and the CEDT HOB's payload filled from it. Pure: no
  PEI services, so the host tests build it as it is.
**/
#ifndef CXL_QEMU_CEDT_WALK_H_
#define CXL_QEMU_CEDT_WALK_H_

extern "C" {
#include <Uefi/UefiBaseType.h>
}

#include <Guid/CxlCedtHob.h>

/// CEDT subtable type of a CXL Host Bridge Structure.
#define CEDT_SUBTABLE_TYPE_CHBS 0
#define CEDT_CHBS_SIZE          32
#define ACPI_HEADER_SIZE        36

/// One subtable of a CEDT, by its place in the table.
struct CEDT_SUBTABLE_AT {
  UINT32 Offset;
  UINT8  Type;
  UINT16 Length;
};

/// What a fill made of the table, or where it stopped.
struct CEDT_HOB_FILL {
  UINT32       Windows;  ///< windows taken (on a refusal: the refused one's number)
  UINT32       Qtgs;     ///< QTG table entries
  UINT32       Offset;   ///< on EFI_VOLUME_CORRUPTED: the offending subtable's offset
  CONST CHAR8 *Refusal;  ///< on EFI_UNSUPPORTED: why the HOB cannot hold the window
};

/**
  Steps to the next subtable of a CEDT, from *Offset (start it at the
  36-byte header's end). FALSE at the table's end and at a subtable that
  does not fit what is left of it (*Malformed is then TRUE).
**/
BOOLEAN
CedtNextSubtable (
  IN CONST UINT8       *Cedt,
  IN UINT32             Length,
  IN OUT UINT32        *Offset,
  OUT CEDT_SUBTABLE_AT *Subtable,
  OUT BOOLEAN          *Malformed
);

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
  @retval EFI_VOLUME_CORRUPTED  The subtable at Fill->Offset overruns the table or is no CFMWS.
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
