/** @file
  CxlPlatformProtocol used as a consumer would: the window count, each
  window sized then fetched, the indices past the end, the plan's QTG
  queries, and the device path on the protocol's handle.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

// Limits how far ReportDevicePath reads through memory when a path has no proper end node.
constexpr UINTN MAX_DEVICE_PATH_BYTES = 1024;
constexpr UINTN MAX_DEVICE_PATH_TEXT  = 1024;
constexpr UINTN BEYOND_BUFFER_SIZE    = 88;
// What the driver did not write shows as this fill in the report.
constexpr UINT8 FILL_BYTE = 0xCC;

// Asks for a window in two calls, first for the size and then for the data, and reports both
// answers. Afterwards it tries indices the driver did not count, to record how those are answered.
// Failures are reported and do not stop the exchange.
VOID
ExchangeWindows (
  IN CXL_PLATFORM_PROTOCOL *Protocol
)
{
  UINT8      Count;
  EFI_STATUS Status;
  UINT16     Size;

  ReportCount (Protocol, &Count);
  for (UINTN Index = 0; Index < Count; Index++) {
    // Size is both input and output: zero with a null buffer asks the driver how many bytes the
    // record takes.
    Size   = 0;
    Status = Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, nullptr);
    ReportBegin ("size");
    ReportNumber ("index", Index);
    ReportHex64 ("status", Status);
    ReportNumber ("size", Size);
    ReportEnd ();

    // The fetch may change Size, so the amount allocated is kept apart. If 44 bytes were asked for
    // and the fetch answers 40, the line says size 40 but still shows all 44 bytes, with any
    // unwritten tail visible as fill.
    UINT16 Asked = Size;
    UINT8 *Data  = (UINT8 *)ConsumerAllocatePool (Asked);
    if (Data == nullptr) {
      ReportError ("window", EFI_OUT_OF_RESOURCES, "no pool for a CFMWS record");
      // Skips this window's fetch only; the remaining windows are still tried.
      continue;
    }

    SetMem (Data, Asked, FILL_BYTE);
    Status = Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, (CXL_CFMWS_DATA *)Data);
    ReportBegin ("window");
    ReportNumber ("index", Index);
    ReportHex64 ("status", Status);
    ReportNumber ("size", Size);
    ReportBytes ("bytes", Data, Asked);
    ReportEnd ();
    ConsumerFreePool (Data);
  }

  UINT8 Beyond[BEYOND_BUFFER_SIZE];
  UINTN Indices[2] = { Count, 255 };
  // The first index past the end and the largest a UINT8 can hold. A count of 2 tries 2 and 255; a
  // count of 255 makes both the same, so it is tried once.
  UINTN Tries      = (Count < 255) ? 2 : 1;
  for (UINTN Try = 0; Try < Tries; Try++) {
    SetMem (Beyond, sizeof (Beyond), FILL_BYTE);
    // Set again for each try, because the previous call may have changed it.
    Size   = (UINT16)sizeof (Beyond);
    Status = Protocol->GetCfmwsData (Protocol, (UINT8)Indices[Try], &Size, (CXL_CFMWS_DATA *)Beyond);
    ReportBegin ("beyond");
    ReportNumber ("index", Indices[Try]);
    ReportHex64 ("status", Status);
    ReportNumber ("size", Size);
    ReportEnd ();
  }
}

/// One QTG query: first with room for one id, then with the count the driver asked for.
VOID
ExchangeQtg (
  IN CXL_PLATFORM_PROTOCOL *Protocol,
  IN CONST PLAN_RECORD     &Record
)
{
  // Four 32-bit values at byte offsets 0, 4, 8 and 12, read unaligned because Data points into the
  // file buffer. ParsePlan accepts no query shorter than these 16 bytes.
  UINT32     Rl         = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 0));
  UINT32     Wl         = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 4));
  UINT32     Rb         = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 8));
  UINT32     Wb         = ReadUnaligned32 ((CONST UINT32 *)(Record.Data + 12));
  UINT16     One[1]     = { 0xFFFF };
  UINT16     Id         = 0xFFFF;  // stays so when the driver does not write it
  UINT16     FirstCount = 1;
  EFI_STATUS FirstStatus;
  EFI_STATUS Status;
  UINT16     Count;
  UINT16    *List     = One;
  UINT16    *Retry    = nullptr;
  UINTN      Capacity = 1;

  FirstStatus = Protocol->GetQtqId (Protocol, Rl, Wl, Rb, Wb, &Id, &FirstCount, One);
  // These stand as the final answer unless a retry replaces them, so a query settled by the first
  // call reports the same status and count twice.
  Status      = FirstStatus;
  Count       = FirstCount;
  if (FirstStatus == EFI_BUFFER_TOO_SMALL) {
    // Capacity follows what was allocated, not what the driver says later. If it asks for 3 ids
    // and the retry succeeds with a count of 5, the line reports count 5 but lists 3 ids.
    Capacity = FirstCount;
    // A requested count of 0 still allocates one element, avoiding a zero-byte request; Capacity
    // stays 0, so nothing is listed from it.
    Retry    = (UINT16 *)ConsumerAllocatePool (sizeof (UINT16) * ((Capacity == 0) ? 1 : Capacity));
    if (Retry == nullptr) {
      ReportError ("qtg", EFI_OUT_OF_RESOURCES, "no pool for the QTG list");
      // Status is still the too-small error here, so the query is reported with an empty list.
      Capacity = 0;
    } else {
      SetMem (Retry, sizeof (UINT16) * Capacity, 0xFF);
      List   = Retry;
      Count  = FirstCount;
      // Count is passed instead of FirstCount, so the line can show the count from both calls. Id
      // is not reset in between and may hold what the first call wrote.
      Status = Protocol->GetQtqId (Protocol, Rl, Wl, Rb, Wb, &Id, &Count, Retry);
    }
  }

  // The list holds an answer only on success, and never more than was lent.
  UINTN Listed = EFI_ERROR (Status) ? 0 : ((Count < Capacity) ? Count : Capacity);

  ReportBegin ("qtg");
  ReportNumber ("rl", Rl);
  ReportNumber ("wl", Wl);
  ReportNumber ("rb", Rb);
  ReportNumber ("wb", Wb);
  ReportHex64 ("first_status", FirstStatus);
  ReportNumber ("first_count", FirstCount);
  ReportHex64 ("status", Status);
  ReportNumber ("count", Count);
  ReportNumber ("id", Id);
  ReportNumberList ("list", List, Listed);
  ReportEnd ();
  ConsumerFreePool (Retry);
}

// Measures the path by walking its nodes, then reports the raw bytes and, when the path is
// complete and the firmware has a converter, its text. A null handle or one without a path gives a
// line with both empty.
VOID
ReportDevicePath (
  IN EFI_HANDLE Handle
)
{
  EFI_STATUS                             Status;
  CONST UINT8                           *Path;
  UINTN                                  PathBytes;
  CONSUMER_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText;
  CHAR8                                  Text[MAX_DEVICE_PATH_TEXT];
  UINTN                                  TextLength;

  Path      = nullptr;
  PathBytes = 0;
  if (Handle != nullptr) {
    Status = gBS->HandleProtocol (Handle, &gEfiDevicePathProtocolGuid, (VOID **)&Path);
    if (EFI_ERROR (Status)) {
      Path = nullptr;
    }
  }

  // Up to and including the end node; a node shorter than its header, or a
  // path longer than the bound, ends the walk where it is.
  BOOLEAN Ended = FALSE;
  // Requires room for a whole 4-byte node header under the bound before the length is read: at
  // offset 1020 a header still fits, at 1021 it does not.
  while ((Path != nullptr) && !Ended && (PathBytes + sizeof (EFI_DEVICE_PATH_PROTOCOL) <= MAX_DEVICE_PATH_BYTES)) {
    CONST UINT8 *Node   = Path + PathBytes;
    // The length is stored low byte first and counts the header too: bytes 0x04, 0x01 make 4 + 256
    // = 260. A length below the header size could leave the walk stuck in place, hence the check
    // that follows.
    UINTN        Length = (UINTN)Node[2] | ((UINTN)Node[3] << 8);
    if (Length < sizeof (EFI_DEVICE_PATH_PROTOCOL)) {
      break;
    }

    if (PathBytes + Length > MAX_DEVICE_PATH_BYTES) {
      break;
    }

    // Both type and subtype must match, so a node that ends just one instance of a multi-instance
    // path does not stop the walk.
    Ended = (BOOLEAN)((Node[0] == END_DEVICE_PATH_TYPE) && (Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE));
    PathBytes += Length;
  }

  TextLength = 0;
  ToText     = nullptr;
  // The converter looks for the end node with no bound of ours, so it is given only a path whose
  // end the walk has reached.
  if ((Path != nullptr) && Ended && !EFI_ERROR (gBS->LocateProtocol (&gConsumerDevicePathToTextProtocolGuid, nullptr, (VOID **)&ToText)) && (ToText != nullptr))
  {
    CHAR16 *Wide = ToText->ConvertDevicePathToText ((CONST EFI_DEVICE_PATH_PROTOCOL *)Path, FALSE, FALSE);
    if (Wide != nullptr) {
      for (UINTN Index = 0; (Wide[Index] != 0) && (TextLength < sizeof (Text)); Index++) {
        // Characters outside ASCII become question marks. No terminator is stored, since
        // ReportText gets the length; text beyond the buffer is cut.
        Text[TextLength++] = (Wide[Index] < 0x80) ? (CHAR8)Wide[Index] : '?';
      }

      // The converter allocates the string from pool and leaves it to the caller to free.
      ConsumerFreePool (Wide);
    }
  }

  ReportBegin ("devicepath");
  ReportBytes ("bytes", Path, PathBytes);
  ReportText ("text", Text, TextLength);
  ReportEnd ();
}

}  // namespace

// Reports the status and value as the driver gave them, but hands the caller 0 on failure.
// ExchangeWindows then fetches no window and goes straight to indices 0 and 255.
VOID
ReportCount (
  IN CXL_PLATFORM_PROTOCOL *Protocol,
  OUT UINT8                *Count
)
{
  EFI_STATUS Status;
  UINT8      Value;

  Value  = 0;
  Status = Protocol->GetCfmwsCount (Protocol, &Value);
  ReportBegin ("count");
  ReportHex64 ("status", Status);
  ReportNumber ("count", Value);
  ReportEnd ();
  *Count = EFI_ERROR (Status) ? 0 : Value;
}

/// A protocol that is not there is reported as not found, and the run goes on.
EFI_STATUS
ExchangeWithProtocol (
  IN OUT CONSUMER_RUN &Run
)
{
  UINTN       HandleCount;
  EFI_HANDLE *Handles;

  Run.Protocol = nullptr;
  if (EFI_ERROR (gBS->LocateProtocol (&gCxlPlatformProtocolGuid, nullptr, (VOID **)&Run.Protocol))) {
    Run.Protocol = nullptr;
  }

  HandleCount = 0;
  Handles     = nullptr;
  if ((Run.Protocol != nullptr) && !EFI_ERROR (gBS->LocateHandleBuffer (ByProtocol, &gCxlPlatformProtocolGuid, nullptr, &HandleCount, &Handles)) && (HandleCount > 0))
  {
    // The first handle found is taken as the protocol's; its device path is reported at the end.
    // If the lookup fails, Run.ProtocolHandle keeps its earlier value.
    Run.ProtocolHandle = Handles[0];
  }

  // LocateHandleBuffer allocates the array for the caller, who needs it no longer once the handle
  // is copied.
  ConsumerFreePool (Handles);
  ReportBegin ("protocol");
  ReportBool ("found", (BOOLEAN)(Run.Protocol != nullptr));
  ReportNumber ("revision", (Run.Protocol != nullptr) ? Run.Protocol->Revision : 0);
  ReportHex64 ("handle", (UINT64)(UINTN)Run.ProtocolHandle);
  ReportEnd ();
  if (Run.Protocol == nullptr) {
    return EFI_SUCCESS;
  }

  ExchangeWindows (Run.Protocol);
  // Queries run in plan order, so the qtg lines can be matched to the plan's records by position.
  for (UINT32 Index = 0; Index < Run.Plan.RecordCount; Index++) {
    if (Run.Plan.Records[Index].Type == CXL_RUN_PLAN_QTG_QUERY) {
      ExchangeQtg (Run.Protocol, Run.Plan.Records[Index]);
    }
  }

  ReportDevicePath (Run.ProtocolHandle);
  return EFI_SUCCESS;
}
