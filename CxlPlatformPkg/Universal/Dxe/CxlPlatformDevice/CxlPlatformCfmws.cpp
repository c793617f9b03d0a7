/** @file
  CFMWS enumeration: the count of CFMWS entries across the four CEDT
  records, and one entry by index as a CXL_CFMWS_DATA record.

  Index i numbers the valid entries of record 0 first, then records 1 to 3;
  a record with no entries takes no index.
**/
#include "CxlPlatformDevice.h"

extern "C" {
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
}

namespace {

//
// Shift that turns the HOB's 256 MiB units into bytes.
//
constexpr UINTN CFMWS_UNIT_SHIFT = 28;

//
// The entry whose CFMWS index is Index, or NULL. Whole records are skipped
// by their counts, so the cost does not depend on the index.
//
CONST CXL_CEDT_CFMWS_ENTRY *
FindCfmwsEntry (
  IN UINT8 Index
)
{
  UINTN First = 0;

  for (UINTN Record = 0; Record < CXL_CEDT_RECORD_COUNT; Record++) {
    UINTN Count = mCxlCedtData->Record[Record].CfmwsCount;
    if (Index < First + Count) {
      return &mCxlCedtData->Record[Record].Cfmws[Index - First];
    }

    First += Count;
  }

  return nullptr;
}

}  // namespace

EFI_STATUS
EFIAPI
CxlPlatformGetCfmwsCount (
  IN CXL_PLATFORM_PROTOCOL *This,
  OUT UINT8                *CfmwsCount
)
{
  UINT8 Sum;

  DEBUG ((DEBUG_INFO, "[CXL] CxlPlatformProtocol - %a\n", "CxlPlatformGetCfmwsCount"));
  if (CfmwsCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  Sum = 0;
  for (UINTN Record = 0; Record < CXL_CEDT_RECORD_COUNT; Record++) {
    Sum = (UINT8)(Sum + mCxlCedtData->Record[Record].CfmwsCount);
  }

  *CfmwsCount = Sum;
  return EFI_SUCCESS;
}

EFI_STATUS
EFIAPI
CxlPlatformGetCfmwsData (
  IN CXL_PLATFORM_PROTOCOL *This,
  IN UINT8                  Index,
  IN OUT UINT16            *DataSize,
  OUT CXL_CFMWS_DATA       *Data
)
{
  CONST CXL_CEDT_CFMWS_ENTRY *Entry;
  UINT16                      RequiredSize;
  UINT8                      *Record;

  DEBUG ((DEBUG_INFO, "[CXL] CxlPlatformProtocol - %a\n", "CxlPlatformGetCfmwsData"));
  if (DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  Entry = FindCfmwsEntry (Index);
  if (Entry == nullptr) {
    // An index at or above the count: nothing to copy, and nothing written.
    DEBUG ((DEBUG_ERROR, "[CXL] CxlPlatformProtocol - %a - index %d not found\n", "CxlPlatformGetCfmwsData", Index));
    return EFI_NOT_FOUND;
  }

  RequiredSize = CXL_CFMWS_DATA_SIZE (Entry->TargetCount);
  if (RequiredSize > *DataSize) {
    DEBUG ((DEBUG_ERROR, "[CXL] CxlPlatformProtocol - %a - buffer too small\n", "CxlPlatformGetCfmwsData"));
    *DataSize = RequiredSize;
    return EFI_BUFFER_TOO_SMALL;
  }

  *DataSize = RequiredSize;
  if (Data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  // The caller's buffer may sit anywhere: write every field unaligned-safe,
  // and leave bytes 18-19 and the tail past the last target as they are.
  Record = (UINT8 *)Data;
  WriteUnaligned64 ((UINT64 *)(Record + OFFSET_OF (CXL_CFMWS_DATA, BaseHpa)), LShiftU64 (Entry->BaseHpa, CFMWS_UNIT_SHIFT));
  WriteUnaligned64 ((UINT64 *)(Record + OFFSET_OF (CXL_CFMWS_DATA, WindowSize)), LShiftU64 (Entry->WindowSize, CFMWS_UNIT_SHIFT));
  Record[OFFSET_OF (CXL_CFMWS_DATA, EncodedInterleaveWays)] = Entry->EncodedInterleaveWays;
  Record[OFFSET_OF (CXL_CFMWS_DATA, InterleaveArithmetic)]  = Entry->InterleaveArithmetic;
  WriteUnaligned32 ((UINT32 *)(Record + OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity)), Entry->HostBridgeInterleaveGranularity);
  WriteUnaligned16 ((UINT16 *)(Record + OFFSET_OF (CXL_CFMWS_DATA, WindowRestrictions)), Entry->WindowRestrictions);
  WriteUnaligned16 ((UINT16 *)(Record + OFFSET_OF (CXL_CFMWS_DATA, QtgId)), Entry->QtgId);
  for (UINTN Target = 0; Target < Entry->TargetCount; Target++) {
    WriteUnaligned32 (
      (UINT32 *)(Record + OFFSET_OF (CXL_CFMWS_DATA, InterleaveTargetList) + sizeof (UINT32) * Target),
      Entry->InterleaveTargetList[Target]
    );
  }

  return EFI_SUCCESS;
}
