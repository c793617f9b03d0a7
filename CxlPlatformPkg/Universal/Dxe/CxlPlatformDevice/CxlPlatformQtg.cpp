/** @file
  QTG query: which QoS throttling groups of the CEDT HOB's QTG table can
  carry a memory device of a given write bandwidth.

  A QTG can carry the device when the device's write bandwidth takes at most
  100 percent of the QTG's bandwidth. The answer lists the QTG ids (the
  positions in the QTG table), larger ids first.
**/
#include "CxlPlatformDevice.h"

extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/SortLib.h>
}

INTN EFIAPI
CxlPlatformCompareQtg (
  IN CONST VOID *Buffer1,
  IN CONST VOID *Buffer2
)
{
  return (INTN)ReadUnaligned16 ((CONST UINT16 *)Buffer2) - (INTN)ReadUnaligned16 ((CONST UINT16 *)Buffer1);
}

EFI_STATUS
EFIAPI
CxlPlatformGetQtqId (
  IN CXL_PLATFORM_PROTOCOL *This,
  IN UINT32                 ReadLatency,
  IN UINT32                 WriteLatency,
  IN UINT32                 ReadBandwidth,
  IN UINT32                 WriteBandwidth,
  OUT UINT16               *QtgId OPTIONAL,
  IN OUT UINT16            *QtgCount,
  OUT UINT16               *QtgList
)
{
  CONST CXL_CEDT_QTG_ENTRY *QtgTable;
  UINT8                     TableCount;
  UINT16                   *Candidates;
  UINT16                    Found;

  DEBUG ((DEBUG_INFO, "[CXL] CxlPlatformProtocol - %a - RL: %d, WL: %d, RB: %d, WB: %d\n", "CxlPlatformGetQtqId", ReadLatency, WriteLatency, ReadBandwidth, WriteBandwidth));
  if ((QtgCount == nullptr) || (QtgList == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }

  TableCount = mCxlCedtData->QtgTableCount;
  QtgTable   = CXL_CEDT_QTG_TABLE (mCxlCedtData);
  Candidates = (UINT16 *)AllocateZeroPool (sizeof (UINT16) * TableCount);
  if (Candidates == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  Found = 0;
  for (UINT8 Index = 0; Index < TableCount; Index++) {
    UINT32 Bandwidth = ReadUnaligned32 (&QtgTable[Index].Bandwidth);

    // A QTG without bandwidth carries nothing (and must not be divided by).
    if (Bandwidth == 0) {
      continue;
    }

    // 64-bit: WriteBandwidth * 100 can pass 2^32, and the share can pass 65535.
    UINT64 Percent = ((UINT64)WriteBandwidth * 100) / Bandwidth;
    if (Percent <= 100) {
      Candidates[Found++] = Index;
    }
  }

  if (Found == 0) {
    DEBUG ((DEBUG_ERROR, "[CXL] CxlPlatformProtocol - %a - no QTG found\n", "CxlPlatformGetQtqId"));
    *QtgCount = 0;
    FreePool (Candidates);
    return EFI_INVALID_PARAMETER;
  }

  if (Found > *QtgCount) {
    DEBUG ((DEBUG_ERROR, "[CXL] CxlPlatformProtocol - %a - buffer too small\n", "CxlPlatformGetQtqId"));
    *QtgCount = Found;
    FreePool (Candidates);
    return EFI_BUFFER_TOO_SMALL;
  }

  CopyMem (QtgList, Candidates, sizeof (UINT16) * Found);
  PerformQuickSort (QtgList, Found, sizeof (UINT16), CxlPlatformCompareQtg);
  if (QtgId != nullptr) {
    *QtgId = ReadUnaligned16 (QtgList);
  }

  *QtgCount = Found;
  FreePool (Candidates);
  return EFI_SUCCESS;
}
