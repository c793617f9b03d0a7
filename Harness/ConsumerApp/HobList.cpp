/** @file
  The HOB list the driver reads: a copy of the firmware's with the plan's
  HOBs before its end HOB, put in the HOB-list configuration entry before
  the driver loads, and the firmware's own put back once the run is over.
**/
extern "C" {
#include <Guid/HobList.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Pi/PiHob.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

// Bounds on the firmware's HOB list walk: a list without an end must not
// run the walk through all of memory.
constexpr UINTN MAX_HOB_COUNT        = 0x10000;
constexpr UINTN MAX_HOB_LIST_BYTES   = 16 * 1024 * 1024;
constexpr UINTN PHIT_END_OF_HOB_LIST = 48;

/// The bytes of the firmware's list before its end HOB; FALSE when no end is within bounds.
BOOLEAN
MeasureHobList (
  IN CONST UINT8 *List,
  OUT UINTN      *Prefix
)
{
  UINTN Walked;

  *Prefix = 0;
  for (Walked = 0; Walked < MAX_HOB_COUNT; Walked++) {
    EFI_HOB_GENERIC_HEADER Header;

    CopyMem (&Header, List + *Prefix, sizeof (Header));
    if ((Header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) || (Header.HobLength < sizeof (EFI_HOB_GENERIC_HEADER))) {
      break;
    }

    *Prefix += Header.HobLength;
    if (*Prefix > MAX_HOB_LIST_BYTES) {
      return FALSE;
    }
  }

  return (BOOLEAN)(Walked < MAX_HOB_COUNT);
}

}  // namespace

VOID *
FindConfigurationTable (
  IN CONST EFI_GUID *Guid
)
{
  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid (&gST->ConfigurationTable[Index].VendorGuid, Guid)) {
      return gST->ConfigurationTable[Index].VendorTable;
    }
  }

  return nullptr;
}

EFI_STATUS
InstallPlanHobList (
  IN OUT CONSUMER_RUN &Run
)
{
  CONST PLAN  &Plan = Run.Plan;
  CHAR8        Message[128];
  CONST UINT8 *Old;
  UINTN        Prefix;
  UINTN        Total;
  UINT8       *New;
  UINTN        Offset;
  EFI_STATUS   Status;

  Old                 = (CONST UINT8 *)FindConfigurationTable (&gEfiHobListGuid);
  Run.OriginalHobList = (VOID *)Old;
  if (Old == nullptr) {
    ReportError ("hoblist", EFI_NOT_FOUND, "no HOB list in the configuration table");
    return EFI_NOT_FOUND;
  }

  if (!MeasureHobList (Old, &Prefix)) {
    AsciiSPrint (Message, sizeof (Message), "no end HOB within %lu HOBs or %lu bytes", (UINT64)MAX_HOB_COUNT, (UINT64)MAX_HOB_LIST_BYTES);
    ReportError ("hoblist", EFI_VOLUME_CORRUPTED, Message);
    return EFI_VOLUME_CORRUPTED;
  }

  Total = Prefix + Plan.HobBytes + sizeof (EFI_HOB_GENERIC_HEADER);
  New   = (UINT8 *)ConsumerAllocatePool (Total);
  if (New == nullptr) {
    AsciiSPrint (Message, sizeof (Message), "no pool for a HOB list of %lu bytes", (UINT64)Total);
    ReportError ("hoblist", EFI_OUT_OF_RESOURCES, Message);
    return EFI_OUT_OF_RESOURCES;
  }

  CopyMem (New, Old, Prefix);
  Offset = Prefix;
  // Byte for byte and unpadded: a malformed HOB's own length decides where
  // a walker lands next, exactly as the plan built it.
  for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
    if (Plan.Records[Index].Type == CXL_RUN_PLAN_HOB) {
      CopyMem (New + Offset, Plan.Records[Index].Data, Plan.Records[Index].Length);
      Offset += Plan.Records[Index].Length;
    }
  }

  WriteUnaligned16 ((UINT16 *)(New + Offset), EFI_HOB_TYPE_END_OF_HOB_LIST);
  WriteUnaligned16 ((UINT16 *)(New + Offset + 2), (UINT16)sizeof (EFI_HOB_GENERIC_HEADER));
  WriteUnaligned32 ((UINT32 *)(New + Offset + 4), 0);

  // The handoff HOB says where the list ends; walkers that trust it must see the new end.
  if ((Prefix >= sizeof (EFI_HOB_HANDOFF_INFO_TABLE)) && (ReadUnaligned16 ((CONST UINT16 *)New) == EFI_HOB_TYPE_HANDOFF) && (ReadUnaligned16 ((CONST UINT16 *)(New + 2)) >= sizeof (EFI_HOB_HANDOFF_INFO_TABLE)))
  {
    WriteUnaligned64 ((UINT64 *)(New + PHIT_END_OF_HOB_LIST), (UINT64)(UINTN)(New + Offset));
  }

  Status = gBS->InstallConfigurationTable (&gEfiHobListGuid, New);
  if (EFI_ERROR (Status)) {
    ReportError ("hoblist", Status, "cannot install the new HOB list");
    ConsumerFreePool (New);
    return Status;
  }

  ReportBegin ("hoblist");
  ReportHex64 ("original", (UINT64)(UINTN)Old);
  ReportHex64 ("installed", (UINT64)(UINTN)New);
  ReportNumber ("bytes", Total);
  ReportEnd ();
  return EFI_SUCCESS;
}

EFI_STATUS
RestoreHobList (
  IN OUT CONSUMER_RUN &Run
)
{
  EFI_STATUS Status;

  Status = gBS->InstallConfigurationTable (&gEfiHobListGuid, Run.OriginalHobList);
  ReportBegin ("restored");
  ReportHex64 ("status", Status);
  ReportEnd ();
  return EFI_SUCCESS;
}
