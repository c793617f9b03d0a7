/** @file
  The CEDT reader: the subtable walk, the table check and lookup built on
  it, and the copy of a CFMWS into the protocol's record.
**/
extern "C" {
#include <Library/CedtBuilderLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
}

namespace {

/// The CFMWS's record part starts after its type, reserved byte, length and
/// 4 reserved bytes.
constexpr UINTN kCfmwsRecordOffset = 8;
/// A record's fixed fields up to the target list (sizeof rounds it to 32).
constexpr UINTN kRecordFixedBytes = OFFSET_OF (CXL_CFMWS_DATA, InterleaveTargetList);

/// The smallest well-formed length of a subtable of Type, and whether Length
/// is one: a CFMWS must also end on a whole target.
BOOLEAN
SubtableLengthFits (
  IN UINT8  Type,
  IN UINT16 Length
)
{
  if (Length < CEDT_SUBTABLE_HEADER_SIZE) {
    return FALSE;
  }
  if (Type == CEDT_TYPE_CHBS) {
    return Length >= CEDT_CHBS_SIZE;
  }
  if (Type == CEDT_TYPE_CFMWS) {
    return (Length >= CEDT_CFMWS_FIXED_SIZE) && ((Length - CEDT_CFMWS_FIXED_SIZE) % 4 == 0) &&
           ((Length - CEDT_CFMWS_FIXED_SIZE) / 4 <= CEDT_CFMWS_MAX_TARGETS);
  }
  return TRUE;
}

}  // namespace

EFI_STATUS
EFIAPI
CedtWalkStart (
  IN CONST VOID *Table,
  IN UINTN       Length,
  OUT CEDT_WALK *Walk
)
{
  if ((Table == nullptr) || (Walk == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Length < CEDT_HEADER_SIZE) {
    return EFI_VOLUME_CORRUPTED;
  }
  Walk->Table  = (CONST UINT8 *)Table;
  Walk->Length = Length;
  Walk->Offset = CEDT_HEADER_SIZE;
  return EFI_SUCCESS;
}

EFI_STATUS
EFIAPI
CedtWalkNext (
  IN OUT CEDT_WALK  *Walk,
  OUT CEDT_SUBTABLE *Subtable
)
{
  if ((Walk == nullptr) || (Walk->Table == nullptr) || (Subtable == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Walk->Offset >= Walk->Length) {
    return EFI_NOT_FOUND;
  }

  // A header cut by the end, or a length running past it, is as malformed
  // as a length too short for its type: the walk stops there for good.
  UINTN Left = Walk->Length - Walk->Offset;
  if (Left < CEDT_SUBTABLE_HEADER_SIZE) {
    return EFI_VOLUME_CORRUPTED;
  }
  CONST UINT8 *Bytes          = Walk->Table + Walk->Offset;
  UINT16       SubtableLength = ReadUnaligned16 ((CONST UINT16 *)(Bytes + 2));
  if (!SubtableLengthFits (Bytes[0], SubtableLength) || (SubtableLength > Left)) {
    return EFI_VOLUME_CORRUPTED;
  }

  Subtable->Bytes  = Bytes;
  Subtable->Length = SubtableLength;
  Walk->Offset += SubtableLength;
  return EFI_SUCCESS;
}

EFI_STATUS
EFIAPI
CedtCheck (
  IN CONST VOID *Table,
  IN UINTN       Size,
  OUT UINT32    *Length OPTIONAL
)
{
  if (Table == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST UINT8 *Bytes = (CONST UINT8 *)Table;
  if (Size < CEDT_HEADER_SIZE) {
    return EFI_VOLUME_CORRUPTED;
  }
  UINT32 TableLength = ReadUnaligned32 ((CONST UINT32 *)(Bytes + 4));
  if ((ReadUnaligned32 ((CONST UINT32 *)Bytes) != CEDT_SIGNATURE) || (TableLength < CEDT_HEADER_SIZE) || (TableLength > Size))
  {
    return EFI_VOLUME_CORRUPTED;
  }

  // Subtables must tile the rest exactly: the walk must reach the end.
  CEDT_WALK     Walk;
  CEDT_SUBTABLE Subtable;
  EFI_STATUS    Status = CedtWalkStart (Table, TableLength, &Walk);
  while (Status == EFI_SUCCESS) {
    Status = CedtWalkNext (&Walk, &Subtable);
  }
  if (Status != EFI_NOT_FOUND) {
    return EFI_VOLUME_CORRUPTED;
  }

  if (Length != nullptr) {
    *Length = TableLength;
  }
  return EFI_SUCCESS;
}

EFI_STATUS
EFIAPI
CedtFindSubtable (
  IN CONST VOID     *Table,
  IN UINTN           Size,
  IN UINT8           Type,
  IN UINTN           Index,
  OUT CEDT_SUBTABLE *Subtable
)
{
  if ((Table == nullptr) || (Subtable == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32     TableLength = 0;
  EFI_STATUS Status      = CedtCheck (Table, Size, &TableLength);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  CEDT_WALK     Walk;
  CEDT_SUBTABLE Found;
  UINTN         Seen = 0;
  CedtWalkStart (Table, TableLength, &Walk);
  while (CedtWalkNext (&Walk, &Found) == EFI_SUCCESS) {
    if (Found.Bytes[0] != Type) {
      continue;
    }
    if (Seen == Index) {
      *Subtable = Found;
      return EFI_SUCCESS;
    }
    Seen++;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS
EFIAPI
CedtReadCfmws (
  IN CONST CEDT_SUBTABLE *Subtable,
  IN OUT UINT16          *DataSize,
  OUT CXL_CFMWS_DATA     *Data OPTIONAL
)
{
  if ((Subtable == nullptr) || (DataSize == nullptr) || (Subtable->Bytes == nullptr) || (Subtable->Bytes[0] != CEDT_TYPE_CFMWS) || !SubtableLengthFits (CEDT_TYPE_CFMWS, Subtable->Length) || (ReadUnaligned16 ((CONST UINT16 *)(Subtable->Bytes + 2)) != Subtable->Length))
  {
    return EFI_INVALID_PARAMETER;
  }
  UINTN  Targets  = (Subtable->Length - CEDT_CFMWS_FIXED_SIZE) / 4;
  UINT16 Required = CXL_CFMWS_DATA_SIZE (Targets);
  if (*DataSize < Required) {
    *DataSize = Required;
    return EFI_BUFFER_TOO_SMALL;
  }
  *DataSize = Required;
  if (Data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  // Field by field, so the record's reserved bytes keep the caller's fill.
  CONST UINT8 *From = Subtable->Bytes + kCfmwsRecordOffset;
  UINT8       *To   = (UINT8 *)Data;
  CopyMem (To, From, OFFSET_OF (CXL_CFMWS_DATA, Reserved));
  CopyMem (
    To + OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity),
    From + OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity),
    kRecordFixedBytes - OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity) + 4 * Targets
  );
  return EFI_SUCCESS;
}
