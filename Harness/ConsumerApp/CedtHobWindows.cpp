/** @file
  The CEDT HOB's records filled from a CEDT's CFMWS subtables, in table
  order, each to the record the plan names, by the platform's own
  conversion (CxlCedtHobWindowLib, which the pre-DXE producer uses too): a
  window the HOB cannot hold (off the 256 MiB units, more than 14 targets, a
  QTG id or an encoded granularity above 255, a record's 96 slots, 255
  windows in all) leaves the HOB as filled so far, and the run ends before
  the driver loads.
**/
extern "C" {
#include <Guid/CxlCedtHob.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/CxlCedtHobWindowLib.h>
#include <Library/PrintLib.h>
}

#include <Library/CedtBuilderLib.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr CHAR8 STAGE[] = "cedt-from-firmware";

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
  CEDT_WALK     Walk;
  CEDT_SUBTABLE Subtable;
  UINT32        Length = 0;
  UINTN         Chbs   = 0;
  UINTN         Cfmws  = 0;

  if ((PlacementLength < 2) || (PlacementLength < 2u + Placement[1])) {
    ReportError (STAGE, EFI_VOLUME_CORRUPTED, "the plan's record lists fewer window records than it counts");
    return EFI_VOLUME_CORRUPTED;
  }

  if (CedtCheck (Cedt, CedtLength, &Length) != EFI_SUCCESS) {
    ReportError (STAGE, EFI_VOLUME_CORRUPTED, "the firmware's CEDT cannot be walked: its subtables do not tile it");
    return EFI_VOLUME_CORRUPTED;
  }

  // One walk counts for the table's line, one more takes the windows: the
  // table was checked whole, so neither stops early.
  CedtWalkStart (Cedt, Length, &Walk);
  while (CedtWalkNext (&Walk, &Subtable) == EFI_SUCCESS) {
    Chbs += (Subtable.Bytes[0] == CEDT_TYPE_CHBS) ? 1 : 0;
    Cfmws += (Subtable.Bytes[0] == CEDT_TYPE_CFMWS) ? 1 : 0;
  }

  ReportBegin ("firmware-cedt");
  ReportHex64 ("address", (UINT64)(UINTN)Cedt);
  ReportNumber ("length", CedtLength);
  ReportNumber ("chbs", Chbs);
  ReportNumber ("cfmws", Cfmws);
  ReportEnd ();

  UINTN Index = 0;
  CedtWalkStart (Cedt, Length, &Walk);
  while (CedtWalkNext (&Walk, &Subtable) == EFI_SUCCESS) {
    if (Subtable.Bytes[0] != CEDT_TYPE_CFMWS) {
      continue;
    }

    UINT8         Record  = (Index < Placement[1]) ? Placement[2 + Index] : Placement[0];
    UINT8         Slot    = 0;
    CONST CHAR8  *Refusal = "the plan puts it in a record past the HOB's 4";
    RETURN_STATUS Status  = RETURN_UNSUPPORTED;
    if (Record < CXL_CEDT_RECORD_COUNT) {
      Slot   = Hob->Record[Record].CfmwsCount;
      Status = CxlCedtHobAddCfmws (Subtable.Bytes, Subtable.Length, Record, Hob, &Refusal);
    }

    if (Status == RETURN_VOLUME_CORRUPTED) {
      ReportError (STAGE, EFI_VOLUME_CORRUPTED, "a CFMWS subtable cannot be read");
      return EFI_VOLUME_CORRUPTED;
    }

    if (Status != RETURN_SUCCESS) {
      AsciiSPrint (Message, sizeof (Message), "CFMWS %u: %a", (UINT32)Index, Refusal);
      ReportError (STAGE, EFI_UNSUPPORTED, Message);
      return EFI_UNSUPPORTED;
    }

    ReportBegin ("firmware-cfmws");
    ReportNumber ("index", Index);
    ReportNumber ("record", Record);
    ReportNumber ("slot", Slot);
    ReportBytes ("bytes", Subtable.Bytes, Subtable.Length);
    ReportEnd ();
    Index++;
  }

  return EFI_SUCCESS;
}
