/** @file
  The CEDT HOB's records filled from a CEDT's CFMWS subtables, in table
  order, each to the record the plan names. Base and size go in the HOB's
  256 MiB units, so a window not on a 256 MiB boundary is refused, as is
  anything the HOB cannot hold (more than 14 targets, a QTG id or an encoded
  granularity above 255, a record's 96 slots, 255 windows in all): the HOB is then left as filled so
  far, and the run ends before the driver loads.
**/
extern "C" {
#include <Guid/CxlCedtHob.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
}

#include <Library/CedtBuilderLib.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr UINT64 HOB_UNIT = 256ull << 20;
constexpr CHAR8  STAGE[]  = "cedt-from-firmware";

}  // namespace

EFI_STATUS
FillCedtHobWindows (
  IN CONST UINT8           *Cedt,
  IN UINT32                 CedtLength,
  IN CONST UINT8           *Placement,
  IN UINT32                 PlacementLength,
  IN OUT CXL_CEDT_HOB_DATA *Hob
)
{
  CHAR8         Message[160];
  CEDT_SUBTABLE Subtable;
  UINTN         Chbs  = 0;
  UINTN         Cfmws = 0;

  if ((PlacementLength < 2) || (PlacementLength < 2u + Placement[1])) {
    ReportError (STAGE, EFI_VOLUME_CORRUPTED, "the plan's record lists fewer window records than it counts");
    return EFI_VOLUME_CORRUPTED;
  }

  if (CedtCheck (Cedt, CedtLength, nullptr) != EFI_SUCCESS) {
    ReportError (STAGE, EFI_VOLUME_CORRUPTED, "the firmware's CEDT cannot be walked: its subtables do not tile it");
    return EFI_VOLUME_CORRUPTED;
  }

  while (CedtFindSubtable (Cedt, CedtLength, CEDT_TYPE_CHBS, Chbs, &Subtable) == EFI_SUCCESS) {
    Chbs++;
  }

  while (CedtFindSubtable (Cedt, CedtLength, CEDT_TYPE_CFMWS, Cfmws, &Subtable) == EFI_SUCCESS) {
    Cfmws++;
  }

  ReportBegin ("firmware-cedt");
  ReportHex64 ("address", (UINT64)(UINTN)Cedt);
  ReportNumber ("length", CedtLength);
  ReportNumber ("chbs", Chbs);
  ReportNumber ("cfmws", Cfmws);
  ReportEnd ();

  for (UINTN Index = 0; Index < Cfmws; Index++) {
    UINT64 Window[(sizeof (CXL_CFMWS_DATA) + 4 * CEDT_CFMWS_MAX_TARGETS) / sizeof (UINT64)];
    UINT16 Size = sizeof (Window);
    CedtFindSubtable (Cedt, CedtLength, CEDT_TYPE_CFMWS, Index, &Subtable);
    if (CedtReadCfmws (&Subtable, &Size, (CXL_CFMWS_DATA *)Window) != EFI_SUCCESS) {
      ReportError (STAGE, EFI_VOLUME_CORRUPTED, "a CFMWS subtable cannot be read");
      return EFI_VOLUME_CORRUPTED;
    }

    CONST CXL_CFMWS_DATA *Data    = (CONST CXL_CFMWS_DATA *)Window;
    UINT32                Targets = (Size - (UINT32)sizeof (CXL_CFMWS_DATA)) / 4;
    UINT8                 Record  = (Index < Placement[1]) ? Placement[2 + Index] : Placement[0];
    UINT64                Base    = ReadUnaligned64 (&Data->BaseHpa);
    UINT64                Length  = ReadUnaligned64 (&Data->WindowSize);
    UINT16                QtgId   = ReadUnaligned16 (&Data->QtgId);
    UINT32                Hbig    = ReadUnaligned32 (&Data->HostBridgeInterleaveGranularity);
    CONST CHAR8          *Refusal = nullptr;
    if ((Base % HOB_UNIT != 0) || (Length % HOB_UNIT != 0) || ((Base / HOB_UNIT) > MAX_UINT32) || ((Length / HOB_UNIT) > MAX_UINT32)) {
      Refusal = "its base or size is not a whole number of the HOB's 256 MiB units";
    } else if (Targets > CXL_CEDT_MAX_TARGETS) {
      Refusal = "it has more targets than the HOB's 14";
    } else if (QtgId > MAX_UINT8) {
      Refusal = "its QTG id does not fit the HOB's byte";
    } else if (Hbig > MAX_UINT8) {
      // Cut to a byte, 0x105 would become 5: another granularity than the firmware's.
      Refusal = "its encoded granularity does not fit the HOB's byte";
    } else if (Record >= CXL_CEDT_RECORD_COUNT) {
      Refusal = "the plan puts it in a record past the HOB's 4";
    } else if (Hob->Record[Record].CfmwsCount >= CXL_CEDT_MAX_CFMWS_SLOTS) {
      Refusal = "its record's 96 slots are full";
    } else if (Index >= CXL_CEDT_MAX_CFMWS_TOTAL) {
      Refusal = "the HOB holds 255 windows at most";
    }

    if (Refusal != nullptr) {
      AsciiSPrint (Message, sizeof (Message), "CFMWS %u: %a", (UINT32)Index, Refusal);
      ReportError (STAGE, EFI_UNSUPPORTED, Message);
      return EFI_UNSUPPORTED;
    }

    UINT8                 Slot  = Hob->Record[Record].CfmwsCount;
    CXL_CEDT_CFMWS_ENTRY *Entry = &Hob->Record[Record].Cfmws[Slot];
    WriteUnaligned32 (&Entry->BaseHpa, (UINT32)(Base / HOB_UNIT));
    WriteUnaligned32 (&Entry->WindowSize, (UINT32)(Length / HOB_UNIT));
    Entry->HostBridgeInterleaveGranularity = (UINT8)Hbig;
    Entry->EncodedInterleaveWays           = Data->EncodedInterleaveWays;
    Entry->InterleaveArithmetic            = Data->InterleaveArithmetic;
    Entry->QtgId                           = (UINT8)QtgId;
    Entry->TargetCount                     = (UINT8)Targets;
    CopyMem (Entry->InterleaveTargetList, (CONST UINT8 *)Window + OFFSET_OF (CXL_CFMWS_DATA, InterleaveTargetList), 4 * Targets);
    WriteUnaligned16 (&Entry->WindowRestrictions, ReadUnaligned16 (&Data->WindowRestrictions));
    Hob->Record[Record].CfmwsCount = (UINT8)(Slot + 1);

    ReportBegin ("firmware-cfmws");
    ReportNumber ("index", Index);
    ReportNumber ("record", Record);
    ReportNumber ("slot", Slot);
    ReportBytes ("bytes", Subtable.Bytes, Subtable.Length);
    ReportEnd ();
  }

  return EFI_SUCCESS;
}
