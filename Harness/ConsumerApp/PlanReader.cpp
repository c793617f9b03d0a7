/** @file
  The run plan (\CXLPLAN.BIN, see CxlRunPlan.h): read off the boot volume,
  checked record by record, and counted in the report's plan line.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr char16_t PLAN_FILE_NAME[] = u"\\CXLPLAN.BIN";  // CHAR16 once cast

/// The smallest data length each record type needs; a type not listed is refused.
struct RECORD_KIND {
  UINT32 Type;
  UINT32 Needed;
};

// Lengths here are lower bounds: a longer record is accepted. What this table demands is what
// later code relies on without its own check, such as the two bytes WriteCmosBytes reads or the
// sixteen ExchangeQtg reads, so lowering an entry means checking in the reader instead.
constexpr RECORD_KIND RECORD_KINDS[] = {
  { CXL_RUN_PLAN_HOB, 0 },  // a malformed HOB may be any length
  { CXL_RUN_PLAN_CMOS, 2 },
  { CXL_RUN_PLAN_DEBUG_SINK, 4 },
  { CXL_RUN_PLAN_SYSTEM_INFO, 0 },
  { CXL_RUN_PLAN_QTG_QUERY, 16 },
  { CXL_RUN_PLAN_SET_DEBUG_MASK, 8 },
  { CXL_RUN_PLAN_LOAD_TWICE, 0 },
  { CXL_RUN_PLAN_HOST_DATA, 0 },
  { CXL_RUN_PLAN_TIME_AGAINST_NOOP, 0 },
  { CXL_RUN_PLAN_CEDT_FROM_FIRMWARE, 2 },  // then one byte per listed window
  { CXL_RUN_PLAN_BOOT_LINUX, 1 },          // the command line, checked when it is used
};

// Linear search of the table; null means the type has no row, which makes ParsePlan refuse the
// whole plan and not just the one record.
CONST RECORD_KIND *
FindRecordKind (
  IN UINT32 Type
)
{
  for (CONST RECORD_KIND &Kind : RECORD_KINDS) {
    if (Kind.Type == Type) {
      return &Kind;
    }
  }

  return nullptr;
}

// Walks the file once, checking a record fully before storing it. The stored Data pointers point
// into File and nothing is copied, so File has to outlive Plan. A failure returns at the first bad
// record after one error line; the records array, if already allocated, stays in Plan->Records.
EFI_STATUS
ParsePlan (
  IN CONST UINT8 *File,
  IN UINTN        Size,
  OUT PLAN       *Plan
)
{
  CHAR8                      Message[128];
  CONST CXL_RUN_PLAN_HEADER *Header;
  UINTN                      Offset;

  // Starts the counters at zero, and leaves a plan refused at its header with a record count of 0,
  // so searches over it find nothing.
  ZeroMem (Plan, sizeof (*Plan));
  if (Size < sizeof (CXL_RUN_PLAN_HEADER)) {
    AsciiSPrint (Message, sizeof (Message), "plan is %lu bytes, shorter than its header", (UINT64)Size);
    ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
    return EFI_VOLUME_CORRUPTED;
  }

  Header = (CONST CXL_RUN_PLAN_HEADER *)File;
  // The signature is checked before the version, since the version field means nothing in a file
  // of another kind.
  if (CompareMem (Header->Signature, CXL_RUN_PLAN_SIGNATURE, sizeof (Header->Signature)) != 0) {
    ReportError ("plan", EFI_VOLUME_CORRUPTED, "plan signature is not CXLPLAN1");
    return EFI_VOLUME_CORRUPTED;
  }

  if (Header->Version != CXL_RUN_PLAN_VERSION) {
    AsciiSPrint (Message, sizeof (Message), "plan version %u, expected %u", Header->Version, (UINT32)CXL_RUN_PLAN_VERSION);
    ReportError ("plan", EFI_INCOMPATIBLE_VERSION, Message);
    return EFI_INCOMPATIBLE_VERSION;
  }

  // Each record takes at least its header: a larger count cannot fit.
  if (Header->RecordCount > (Size - sizeof (CXL_RUN_PLAN_HEADER)) / sizeof (CXL_RUN_PLAN_RECORD)) {
    AsciiSPrint (Message, sizeof (Message), "plan claims %u records, more than its %lu bytes can hold", Header->RecordCount, (UINT64)Size);
    ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
    return EFI_VOLUME_CORRUPTED;
  }

  Plan->RecordCount = Header->RecordCount;
  Plan->Records     = (PLAN_RECORD *)ConsumerAllocatePool (sizeof (PLAN_RECORD) * Plan->RecordCount);
  if (Plan->Records == nullptr) {
    ReportError ("plan", EFI_OUT_OF_RESOURCES, "no pool for the plan records");
    return EFI_OUT_OF_RESOURCES;
  }

  Offset = sizeof (CXL_RUN_PLAN_HEADER);
  for (UINT32 Index = 0; Index < Plan->RecordCount; Index++) {
    CXL_RUN_PLAN_RECORD Record;

    // Offset can lie beyond Size when the previous record's padding is missing but the count
    // promises another record. Testing that first keeps the unsigned Size - Offset from wrapping
    // to a huge value.
    if ((Offset > Size) || (Size - Offset < sizeof (CXL_RUN_PLAN_RECORD))) {
      AsciiSPrint (Message, sizeof (Message), "record %u header lies past the end of the plan", Index);
      ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
      return EFI_VOLUME_CORRUPTED;
    }

    // Copied to a local, so reading the fields does not depend on how the file buffer is aligned
    // at this offset.
    CopyMem (&Record, File + Offset, sizeof (Record));
    Offset += sizeof (CXL_RUN_PLAN_RECORD);
    // The check above left room for the record header, so Size - Offset cannot wrap here;
    // comparing against what remains also avoids adding an unchecked length to Offset.
    if (Record.Length > Size - Offset) {
      AsciiSPrint (Message, sizeof (Message), "record %u (type %u) data of %u bytes lies past the end of the plan", Index, Record.Type, Record.Length);
      ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
      return EFI_VOLUME_CORRUPTED;
    }

    CONST RECORD_KIND *Kind = FindRecordKind (Record.Type);
    if (Kind == nullptr) {
      AsciiSPrint (Message, sizeof (Message), "record %u has unknown type %u", Index, Record.Type);
      ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
      return EFI_VOLUME_CORRUPTED;
    }

    if (Record.Length < Kind->Needed) {
      AsciiSPrint (Message, sizeof (Message), "record %u (type %u) has %u data bytes, needs %u", Index, Record.Type, Record.Length, Kind->Needed);
      ReportError ("plan", EFI_VOLUME_CORRUPTED, Message);
      return EFI_VOLUME_CORRUPTED;
    }

    Plan->Records[Index].Type   = Record.Type;
    Plan->Records[Index].Length = Record.Length;
    Plan->Records[Index].Data   = File + Offset;
    // HobBytes sums data lengths without padding: HOBs of 5 and 12 bytes give a HobCount of 2 and
    // a HobBytes of 17, though the walk steps over 8 and 16 bytes of data for them.
    if (Record.Type == CXL_RUN_PLAN_HOB) {
      Plan->HobCount++;
      Plan->HobBytes += Record.Length;
    } else if (Record.Type == CXL_RUN_PLAN_CMOS) {
      Plan->CmosCount++;
    }

    // The padding of the last record may be missing; nothing reads it.
    Offset += ALIGN_VALUE ((UINTN)Record.Length, 8);
  }

  return EFI_SUCCESS;
}

}  // namespace

// Reads and parses into Run, and writes the plan line only when both succeed. Run.Plan's records
// point into Run.PlanFile, so that buffer must be kept for as long as the plan is used.
EFI_STATUS
ReadPlan (
  IN OUT CONSUMER_RUN &Run
)
{
  EFI_STATUS Status;

  Status = ReadBootFile (Run, (CONST CHAR16 *)PLAN_FILE_NAME, &Run.PlanFile);
  if (!EFI_ERROR (Status)) {
    Status = ParsePlan (Run.PlanFile.Data, Run.PlanFile.Size, &Run.Plan);
  }

  if (EFI_ERROR (Status)) {
    return Status;
  }

  ReportBegin ("plan");
  ReportNumber ("records", Run.Plan.RecordCount);
  ReportNumber ("hobs", Run.Plan.HobCount);
  ReportNumber ("cmos", Run.Plan.CmosCount);
  ReportEnd ();
  return EFI_SUCCESS;
}

// Searches in file order. With the types HOB, sink, CMOS, sink, a search for the sink gives
// Records[1] here and Records[3] from PlanLast, so the choice between the two decides which
// duplicate counts.
CONST PLAN_RECORD *
PlanFirst (
  IN CONST PLAN &Plan,
  IN UINT32      Type
)
{
  for (UINT32 Index = 0; Index < Plan.RecordCount; Index++) {
    if (Plan.Records[Index].Type == Type) {
      return &Plan.Records[Index];
    }
  }

  return nullptr;
}

CONST PLAN_RECORD *
PlanLast (
  IN CONST PLAN &Plan,
  IN UINT32      Type
)
{
  // Index runs one ahead of the element it tests, so the unsigned counter can stop at 0; an empty
  // plan skips the loop and gives null.
  for (UINT32 Index = Plan.RecordCount; Index > 0; Index--) {
    if (Plan.Records[Index - 1].Type == Type) {
      return &Plan.Records[Index - 1];
    }
  }

  return nullptr;
}

BOOLEAN
PlanHas (
  IN CONST PLAN &Plan,
  IN UINT32      Type
)
{
  return (BOOLEAN)(PlanFirst (Plan, Type) != nullptr);
}
