/** @file
  What the driver leaves in the firmware, seen from outside: the host-data
  block it found or built, and its print level through the Debug Mask
  protocol, read and then changed as the plan says.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

/// The type of the memory-map descriptor holding Block (-1 when none), and
/// whether all of the block's pages lie in that one descriptor.
VOID
FindHostDataMemory (
  IN CONST VOID *Block,
  OUT INT64     *MemoryType,
  OUT BOOLEAN   *Inside
)
{
  EFI_STATUS Status;
  UINTN      MapSize;
  UINTN      MapKey;
  UINTN      DescriptorSize;
  UINT32     DescriptorVersion;
  UINT8     *Map;

  *MemoryType = -1;
  *Inside     = FALSE;
  MapSize     = 0;
  Map         = nullptr;
  Status      = gBS->GetMemoryMap (&MapSize, nullptr, &MapKey, &DescriptorSize, &DescriptorVersion);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    // Room for the descriptors this allocation itself may add.
    MapSize += 8 * DescriptorSize;
    Map = (UINT8 *)ConsumerAllocatePool (MapSize);
    if (Map != nullptr) {
      Status = gBS->GetMemoryMap (&MapSize, (EFI_MEMORY_DESCRIPTOR *)Map, &MapKey, &DescriptorSize, &DescriptorVersion);
    }
  }

  if ((Map != nullptr) && !EFI_ERROR (Status) && (DescriptorSize >= sizeof (EFI_MEMORY_DESCRIPTOR))) {
    UINT64 Start = (UINT64)(UINTN)Block;
    UINT64 End   = Start + CONSUMER_HOST_DATA_PAGES * EFI_PAGE_SIZE;
    for (UINTN Offset = 0; Offset + DescriptorSize <= MapSize; Offset += DescriptorSize) {
      CONST EFI_MEMORY_DESCRIPTOR *Descriptor = (CONST EFI_MEMORY_DESCRIPTOR *)(Map + Offset);
      UINT64                       First      = Descriptor->PhysicalStart;
      UINT64                       Last       = First + Descriptor->NumberOfPages * EFI_PAGE_SIZE;
      if ((Start >= First) && (Start < Last)) {
        *MemoryType = Descriptor->Type;
        *Inside     = (BOOLEAN)(End <= Last);
        break;
      }
    }
  }

  ConsumerFreePool (Map);
}

}  // namespace

/// Where the host-data block the driver found or built lies, and what it holds.
EFI_STATUS
ReportHostData (
  IN OUT CONSUMER_RUN &Run
)
{
  VOID   *Block;
  INT64   MemoryType;
  BOOLEAN Inside;

  Block = nullptr;
  if (EFI_ERROR (gBS->LocateProtocol (&gConsumerLnkHostDataProtocolGuid, nullptr, &Block))) {
    Block = nullptr;
  }

  MemoryType = -1;
  Inside     = FALSE;
  if (Block != nullptr) {
    FindHostDataMemory (Block, &MemoryType, &Inside);
  }

  ReportBegin ("hostdata");
  ReportBool ("found", (BOOLEAN)(Block != nullptr));
  ReportBool ("preinstalled", (BOOLEAN)((Block != nullptr) && (Block == Run.HostData)));
  ReportHex64 ("address", (UINT64)(UINTN)Block);
  if (MemoryType >= 0) {
    ReportNumber ("memory_type", (UINT64)MemoryType);
  }

  ReportBool ("in_one_descriptor", Inside);
  if ((Block != nullptr) && (Block != Run.HostData)) {
    ReportBytes ("bytes", Block, CONSUMER_HOST_DATA_USED_SIZE);
  } else {
    ReportBytes ("bytes", nullptr, 0);
  }

  ReportEnd ();
  return EFI_SUCCESS;
}

/// The level the driver started with, then each of the plan's new levels
/// followed by one more protocol call that prints at info level.
EFI_STATUS
ExchangeDebugMask (
  IN OUT CONSUMER_RUN &Run
)
{
  EFI_STATUS Status;
  UINTN      Mask;

  Mask   = 0;
  Status = EFI_NOT_STARTED;
  if (Run.DriverHandle != nullptr) {
    Status = gBS->HandleProtocol (Run.DriverHandle, &gEfiDebugMaskProtocolGuid, (VOID **)&Run.DebugMask);
  }

  if (EFI_ERROR (Status)) {
    Run.DebugMask = nullptr;
  } else {
    Status = Run.DebugMask->GetDebugMask (Run.DebugMask, &Mask);
  }

  ReportBegin ("debugmask");
  ReportBool ("present", (BOOLEAN)(Run.DebugMask != nullptr));
  ReportHex64 ("status", Status);
  ReportHex64 ("mask", Mask);
  ReportEnd ();

  for (UINT32 Index = 0; Index < Run.Plan.RecordCount; Index++) {
    if (Run.Plan.Records[Index].Type != CXL_RUN_PLAN_SET_DEBUG_MASK) {
      continue;
    }

    UINT64 NewMask = ReadUnaligned64 ((CONST UINT64 *)Run.Plan.Records[Index].Data);
    Status         = (Run.DebugMask != nullptr) ? Run.DebugMask->SetDebugMask (Run.DebugMask, (UINTN)NewMask) : EFI_NOT_FOUND;
    ReportBegin ("setmask");
    ReportHex64 ("mask", NewMask);
    ReportHex64 ("status", Status);
    ReportEnd ();
    if (Run.Protocol != nullptr) {
      UINT8 Count;
      ReportCount (Run.Protocol, &Count);
    }
  }

  return EFI_SUCCESS;
}
