/** @file
  The CEDT builder: the firmware table's header and every subtable of it
  but its CFMWS, then one CFMWS per protocol record, with the length and
  checksum of the whole.
**/
extern "C" {
#include <Library/CedtBuilderLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
}

namespace {

constexpr UINTN kLengthOffset      = 4;
constexpr UINTN kChecksumOffset    = 9;
constexpr UINTN kOemFieldsOffset   = 10;  // OEM ID through creator revision
constexpr UINTN kCfmwsRecordOffset = 8;
constexpr UINTN kRecordFixedBytes  = OFFSET_OF (CXL_CFMWS_DATA, InterleaveTargetList);

/// Walks the subtables of a table CedtCheck accepted and copies each that
/// is not a CFMWS (CHBS, CXIMS, RDPAS, and types yet to come: a window's XOR
/// map must reach the OS with it) to To when To is not NULL, in order;
/// returns their bytes all together.
UINTN
CopyAllButCfmws (
  IN CONST UINT8 *FirmwareCedt,
  OUT UINT8      *To OPTIONAL
)
{
  CEDT_WALK     Walk;
  CEDT_SUBTABLE Subtable;
  UINTN         Total = 0;

  CedtWalkStart (FirmwareCedt, ReadUnaligned32 ((CONST UINT32 *)(FirmwareCedt + kLengthOffset)), &Walk);
  while (CedtWalkNext (&Walk, &Subtable) == EFI_SUCCESS) {
    if (Subtable.Bytes[0] != CEDT_TYPE_CFMWS) {
      if (To != nullptr) {
        CopyMem (To + Total, Subtable.Bytes, Subtable.Length);
      }
      Total += Subtable.Length;
    }
  }
  return Total;
}

/// Writes one CFMWS at To: its subtable header, then the record's fields at
/// their offsets with the reserved bytes zero.
VOID
WriteCfmws (
  OUT UINT8                  *To,
  IN CONST CEDT_CFMWS_RECORD *Record
)
{
  CONST UINT8 *From   = (CONST UINT8 *)Record->Data;
  UINTN        Length = CEDT_CFMWS_SIZE (Record->TargetCount);
  UINT8       *Fields = To + kCfmwsRecordOffset;

  ZeroMem (To, Length);
  To[0] = CEDT_TYPE_CFMWS;
  WriteUnaligned16 ((UINT16 *)(To + 2), (UINT16)Length);
  CopyMem (Fields, From, OFFSET_OF (CXL_CFMWS_DATA, Reserved));
  CopyMem (
    Fields + OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity),
    From + OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity),
    kRecordFixedBytes - OFFSET_OF (CXL_CFMWS_DATA, HostBridgeInterleaveGranularity) + 4 * Record->TargetCount
  );
}

}  // namespace

BOOLEAN
EFIAPI
CedtWaysMatchTargets (
  IN UINT8  EncodedWays,
  IN UINT32 TargetCount
)
{
  // Powers of two from 0, then the three-way multiples from 8; the rest are reserved.
  if (EncodedWays <= 4) {
    return TargetCount == (1u << EncodedWays);
  }

  if ((EncodedWays >= 8) && (EncodedWays <= 10)) {
    return TargetCount == (3u << (EncodedWays - 8));
  }

  return FALSE;
}

EFI_STATUS
EFIAPI
CedtBuild (
  IN CONST VOID              *FirmwareCedt,
  IN UINTN                    FirmwareCedtSize,
  IN CONST CEDT_CFMWS_RECORD *Records OPTIONAL,
  IN UINTN                    RecordCount,
  OUT VOID                   *Table OPTIONAL,
  IN OUT UINTN               *TableSize
)
{
  if ((TableSize == nullptr) || (FirmwareCedt == nullptr) || ((Records == nullptr) && (RecordCount > 0))) {
    return EFI_INVALID_PARAMETER;
  }
  // Every input is checked, and the length known, before the first byte is
  // written: a refusal leaves the caller's buffer as it was.
  UINTN Length = CEDT_HEADER_SIZE;
  for (UINTN Index = 0; Index < RecordCount; Index++) {
    if ((Records[Index].Data == nullptr) || (Records[Index].TargetCount > CEDT_CFMWS_MAX_TARGETS)) {
      return EFI_INVALID_PARAMETER;
    }
    // The OS takes the CFMWS length from the ways, not from the targets.
    CONST UINT8 *Fields = (CONST UINT8 *)Records[Index].Data;
    if (!CedtWaysMatchTargets (Fields[OFFSET_OF (CXL_CFMWS_DATA, EncodedInterleaveWays)], Records[Index].TargetCount)) {
      return EFI_UNSUPPORTED;
    }
    Length += CEDT_CFMWS_SIZE (Records[Index].TargetCount);
    if (Length > CEDT_MAX_TABLE_SIZE) {
      return EFI_BAD_BUFFER_SIZE;
    }
  }
  if (CedtCheck (FirmwareCedt, FirmwareCedtSize, nullptr) != EFI_SUCCESS) {
    return EFI_VOLUME_CORRUPTED;
  }
  Length += CopyAllButCfmws ((CONST UINT8 *)FirmwareCedt, nullptr);
  if (Length > CEDT_MAX_TABLE_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (*TableSize < Length) {
    *TableSize = Length;
    return EFI_BUFFER_TOO_SMALL;
  }
  *TableSize = Length;
  if (Table == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  UINT8 *Out = (UINT8 *)Table;
  // The header as the firmware wrote it, its revision included (the
  // subtables kept are of that revision), but for length and checksum.
  CopyMem (Out, FirmwareCedt, CEDT_HEADER_SIZE);
  WriteUnaligned32 ((UINT32 *)(Out + kLengthOffset), (UINT32)Length);
  Out[kChecksumOffset] = 0;
  STATIC_ASSERT (kOemFieldsOffset == kChecksumOffset + 1, "the header past the checksum is copied as it is");

  UINTN At = CEDT_HEADER_SIZE + CopyAllButCfmws ((CONST UINT8 *)FirmwareCedt, Out + CEDT_HEADER_SIZE);
  for (UINTN Index = 0; Index < RecordCount; Index++) {
    WriteCfmws (Out + At, &Records[Index]);
    At += CEDT_CFMWS_SIZE (Records[Index].TargetCount);
  }

  Out[kChecksumOffset] = CalculateCheckSum8 (Out, Length);
  return EFI_SUCCESS;
}
