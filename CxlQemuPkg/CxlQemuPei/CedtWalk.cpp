/** @file
  The platform's CEDT walked subtable by subtable (CedtBuilderLib's walk, the
  platform's one rule for a malformed subtable), and the CEDT HOB's payload
  filled from its CFMWS subtables by the platform's one conversion
  (CxlCedtHobWindowLib). A CEDT carries no bandwidths: the QTG table is the
  platform's fw_cfg one when it gives one, else every QTG a window names
  gets the platform's one bandwidth.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/CxlCedtHobWindowLib.h>
}

#include "CedtWalk.h"

namespace {

constexpr UINTN CFMWS_QTG_ID = 34;

}  // namespace

CONST CHAR8 *
PlatformCedtRefusal (
  IN CONST UINT8 *Table,
  IN UINT32       Size
)
{
  if (Size < CEDT_HEADER_SIZE) {
    return "shorter than a CEDT header";
  }

  if (ReadUnaligned32 ((CONST UINT32 *)Table) != CEDT_SIGNATURE) {
    return "its signature is not CEDT";
  }

  if (ReadUnaligned32 ((CONST UINT32 *)(Table + 4)) != Size) {
    return "the length in its header is not the file's";
  }

  return nullptr;
}

CONST CHAR8 *
PlatformQtgRefusal (
  IN CONST UINT8 *Table,
  IN UINT32       Size
)
{
  if (Size == 0) {
    return "it holds no entry";
  }

  if (Size % sizeof (UINT32) != 0) {
    return "its size is not a multiple of 4 bytes (one UINT32 a QTG)";
  }

  if (Size / sizeof (UINT32) > PLATFORM_QTG_MAX_ENTRIES) {
    return "it holds more than 255 entries";
  }

  for (UINT32 Offset = 0; Offset < Size; Offset += sizeof (UINT32)) {
    if (ReadUnaligned32 ((CONST UINT32 *)(Table + Offset)) == 0) {
      return "an entry's bandwidth is 0";
    }
  }

  return nullptr;
}

UINT32
CedtHobQtgCount (
  IN CONST UINT8              *Cedt,
  IN UINT32                    Length,
  IN CONST PLATFORM_QTG_TABLE *Qtg OPTIONAL
)
{
  return (Qtg != nullptr) ? Qtg->Count : CedtQtgCount (Cedt, Length);
}

UINT32
CedtQtgCount (
  IN CONST UINT8 *Cedt,
  IN UINT32       Length
)
{
  CEDT_WALK     Walk;
  CEDT_SUBTABLE Subtable;
  UINT32        Count = 0;

  // The walk hands out no CFMWS shorter than its fixed part.
  if (CedtWalkStart (Cedt, Length, &Walk) == EFI_SUCCESS) {
    while (CedtWalkNext (&Walk, &Subtable) == EFI_SUCCESS) {
      if (Subtable.Bytes[0] == CEDT_TYPE_CFMWS) {
        UINT32 QtgId = ReadUnaligned16 ((CONST UINT16 *)(Subtable.Bytes + CFMWS_QTG_ID));
        Count        = (QtgId + 1 > Count) ? QtgId + 1 : Count;
      }
    }
  }

  // The count is a byte: a QTG id of 255 is left without a bandwidth (and
  // one past it is refused with its window).
  return (Count > MAX_UINT8) ? MAX_UINT8 : Count;
}

EFI_STATUS
FillCedtHobPayload (
  IN CONST UINT8              *Cedt,
  IN UINT32                    Length,
  IN UINT32                    QtgBandwidth,
  IN CONST PLATFORM_QTG_TABLE *Qtg OPTIONAL,
  OUT CXL_CEDT_HOB_DATA       *Hob,
  OUT CEDT_HOB_FILL           *Fill
)
{
  CEDT_WALK     Walk;
  CEDT_SUBTABLE Subtable;
  EFI_STATUS    Step;
  UINTN         Record = 0;

  *Fill = {};
  if (CedtWalkStart (Cedt, Length, &Walk) != EFI_SUCCESS) {
    return EFI_VOLUME_CORRUPTED;
  }

  while ((Step = CedtWalkNext (&Walk, &Subtable)) == EFI_SUCCESS) {
    if (Subtable.Bytes[0] != CEDT_TYPE_CFMWS) {
      continue;
    }

    if ((Record + 1 < CXL_CEDT_RECORD_COUNT) && (Hob->Record[Record].CfmwsCount == CXL_CEDT_MAX_CFMWS_SLOTS)) {
      Record++;
    }

    RETURN_STATUS Status = CxlCedtHobAddCfmws (Subtable.Bytes, Subtable.Length, Record, Hob, &Fill->Refusal);
    if (Status == RETURN_UNSUPPORTED) {
      return EFI_UNSUPPORTED;
    }

    if (RETURN_ERROR (Status)) {
      Fill->Offset = (UINT32)(Subtable.Bytes - Cedt);
      return EFI_VOLUME_CORRUPTED;
    }

    Fill->Windows++;
  }

  if (Step != EFI_NOT_FOUND) {
    Fill->Offset = (UINT32)Walk.Offset;
    return EFI_VOLUME_CORRUPTED;
  }

  Fill->Qtgs         = CedtHobQtgCount (Cedt, Length, Qtg);
  Hob->QtgTableCount = (UINT8)Fill->Qtgs;
  for (UINT32 Index = 0; Index < Fill->Qtgs; Index++) {
    CXL_CEDT_QTG_ENTRY *Entry = (CXL_CEDT_QTG_ENTRY *)CXL_CEDT_QTG_TABLE (Hob) + Index;
    UINT32              Value = (Qtg != nullptr) ? ReadUnaligned32 ((CONST UINT32 *)(Qtg->Bandwidths + 4 * Index)) : QtgBandwidth;
    WriteUnaligned32 (&Entry->Bandwidth, Value);
  }

  return EFI_SUCCESS;
}
