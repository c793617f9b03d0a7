/** @file
  QEMU's CEDT walked subtable by subtable, and the CEDT HOB's payload
  filled from its CFMWS subtables by the platform's one conversion
  (CxlCedtHobWindowLib). QEMU's CEDT carries no bandwidths, so every QTG a
  window names gets the platform's.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/CxlCedtHobWindowLib.h>
}

#include "CedtWalk.h"

namespace {

constexpr UINTN CFMWS_QTG_ID = 34;

}  // namespace

BOOLEAN
CedtNextSubtable (
  IN CONST UINT8       *Cedt,
  IN UINT32             Length,
  IN OUT UINT32        *Offset,
  OUT CEDT_SUBTABLE_AT *Subtable,
  OUT BOOLEAN          *Malformed
)
{
  *Malformed = FALSE;
  if (*Offset >= Length) {
    return FALSE;
  }

  // Every subtable starts with its type, a reserved byte and its length.
  UINT32 Left = Length - *Offset;
  UINT16 Size = (Left >= 4) ? ReadUnaligned16 ((CONST UINT16 *)(Cedt + *Offset + 2)) : 0;
  if ((Size < 4) || (Size > Left)) {
    *Malformed = TRUE;
    return FALSE;
  }

  Subtable->Offset = *Offset;
  Subtable->Type   = Cedt[*Offset];
  Subtable->Length = Size;
  *Offset += Size;
  return TRUE;
}

UINT32
CedtQtgCount (
  IN CONST UINT8 *Cedt,
  IN UINT32       Length
)
{
  CEDT_SUBTABLE_AT Subtable;
  BOOLEAN          Malformed;
  UINT32           Offset = ACPI_HEADER_SIZE;
  UINT32           Count  = 0;

  while (CedtNextSubtable (Cedt, Length, &Offset, &Subtable, &Malformed)) {
    if ((Subtable.Type == CXL_CEDT_SUBTABLE_TYPE_CFMWS) && (Subtable.Length >= CXL_CEDT_CFMWS_FIXED_SIZE)) {
      UINT32 QtgId = ReadUnaligned16 ((CONST UINT16 *)(Cedt + Subtable.Offset + CFMWS_QTG_ID));
      Count        = (QtgId + 1 > Count) ? QtgId + 1 : Count;
    }
  }

  // The count is a byte: a QTG id of 255 is left without a bandwidth (and
  // one past it is refused with its window).
  return (Count > MAX_UINT8) ? MAX_UINT8 : Count;
}

EFI_STATUS
FillCedtHobPayload (
  IN CONST UINT8        *Cedt,
  IN UINT32              Length,
  IN UINT32              QtgBandwidth,
  OUT CXL_CEDT_HOB_DATA *Hob,
  OUT CEDT_HOB_FILL     *Fill
)
{
  CEDT_SUBTABLE_AT Subtable;
  BOOLEAN          Malformed;
  UINT32           Offset = ACPI_HEADER_SIZE;
  UINTN            Record = 0;

  *Fill = {};
  while (CedtNextSubtable (Cedt, Length, &Offset, &Subtable, &Malformed)) {
    if (Subtable.Type != CXL_CEDT_SUBTABLE_TYPE_CFMWS) {
      continue;
    }

    if ((Record + 1 < CXL_CEDT_RECORD_COUNT) && (Hob->Record[Record].CfmwsCount == CXL_CEDT_MAX_CFMWS_SLOTS)) {
      Record++;
    }

    RETURN_STATUS Status = CxlCedtHobAddCfmws (Cedt + Subtable.Offset, Subtable.Length, Record, Hob, &Fill->Refusal);
    if (Status == RETURN_UNSUPPORTED) {
      return EFI_UNSUPPORTED;
    }

    if (RETURN_ERROR (Status)) {
      Fill->Offset = Subtable.Offset;
      return EFI_VOLUME_CORRUPTED;
    }

    Fill->Windows++;
  }

  if (Malformed) {
    Fill->Offset = Offset;
    return EFI_VOLUME_CORRUPTED;
  }

  Fill->Qtgs         = CedtQtgCount (Cedt, Length);
  Hob->QtgTableCount = (UINT8)Fill->Qtgs;
  for (UINT32 Index = 0; Index < Fill->Qtgs; Index++) {
    CXL_CEDT_QTG_ENTRY *Qtg = (CXL_CEDT_QTG_ENTRY *)CXL_CEDT_QTG_TABLE (Hob) + Index;
    WriteUnaligned32 (&Qtg->Bandwidth, QtgBandwidth);
  }

  return EFI_SUCCESS;
}
