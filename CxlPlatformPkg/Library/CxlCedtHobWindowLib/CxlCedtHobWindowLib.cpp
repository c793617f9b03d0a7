/** @file
  CxlCedtHobWindowLib: a CFMWS subtable made the next window of a CEDT HOB
  record. Every check comes before the first write, so a refused window
  leaves the HOB as it was.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/CxlCedtHobWindowLib.h>
}

namespace {

// Where the CFMWS fields sit in the subtable, as the CEDT lays them out.
constexpr UINTN  CFMWS_LENGTH       = 2;
constexpr UINTN  CFMWS_BASE_HPA     = 8;
constexpr UINTN  CFMWS_WINDOW_SIZE  = 16;
constexpr UINTN  CFMWS_WAYS         = 24;
constexpr UINTN  CFMWS_ARITHMETIC   = 25;
constexpr UINTN  CFMWS_GRANULARITY  = 28;
constexpr UINTN  CFMWS_RESTRICTIONS = 32;
constexpr UINTN  CFMWS_QTG_ID       = 34;
constexpr UINTN  HOB_UNIT_SHIFT     = 28;  // the HOB's 256 MiB units
constexpr UINT64 HOB_UNIT_MASK      = (1ull << HOB_UNIT_SHIFT) - 1;

STATIC_ASSERT (CXL_CEDT_CFMWS_FIXED_SIZE == CFMWS_QTG_ID + 2, "the target list follows the QTG id");

/// The window's value in 256 MiB units, when it is a whole number of them that fits 32 bits.
BOOLEAN
InHobUnits (
  IN UINT64   Bytes,
  OUT UINT32 *Units
)
{
  if (((Bytes & HOB_UNIT_MASK) != 0) || (RShiftU64 (Bytes, HOB_UNIT_SHIFT) > MAX_UINT32)) {
    return FALSE;
  }

  *Units = (UINT32)RShiftU64 (Bytes, HOB_UNIT_SHIFT);
  return TRUE;
}

}  // namespace

RETURN_STATUS
EFIAPI
CxlCedtHobAddCfmws (
  IN CONST VOID            *Subtable,
  IN UINTN                  SubtableLength,
  IN UINTN                  Record,
  IN OUT CXL_CEDT_HOB_DATA *Hob,
  OUT CONST CHAR8         **Refusal
)
{
  CONST UINT8 *Bytes = (CONST UINT8 *)Subtable;
  UINT32       Base;
  UINT32       Size;
  UINTN        Windows;

  if ((Subtable == nullptr) || (Hob == nullptr) || (Refusal == nullptr)) {
    return RETURN_INVALID_PARAMETER;
  }

  *Refusal = nullptr;
  if ((SubtableLength < CXL_CEDT_CFMWS_FIXED_SIZE) || (Bytes[0] != CXL_CEDT_SUBTABLE_TYPE_CFMWS) || (ReadUnaligned16 ((CONST UINT16 *)(Bytes + CFMWS_LENGTH)) != SubtableLength) || ((SubtableLength - CXL_CEDT_CFMWS_FIXED_SIZE) % sizeof (UINT32) != 0))
  {
    return RETURN_VOLUME_CORRUPTED;
  }

  UINTN  Targets     = (SubtableLength - CXL_CEDT_CFMWS_FIXED_SIZE) / sizeof (UINT32);
  UINT32 Granularity = ReadUnaligned32 ((CONST UINT32 *)(Bytes + CFMWS_GRANULARITY));
  UINT16 QtgId       = ReadUnaligned16 ((CONST UINT16 *)(Bytes + CFMWS_QTG_ID));

  Windows = 0;
  for (UINTN Index = 0; Index < CXL_CEDT_RECORD_COUNT; Index++) {
    Windows += Hob->Record[Index].CfmwsCount;
  }

  if (!InHobUnits (ReadUnaligned64 ((CONST UINT64 *)(Bytes + CFMWS_BASE_HPA)), &Base) || !InHobUnits (ReadUnaligned64 ((CONST UINT64 *)(Bytes + CFMWS_WINDOW_SIZE)), &Size))
  {
    *Refusal = "its base or size is not a whole number of the HOB's 256 MiB units";
  } else if (Targets > CXL_CEDT_MAX_TARGETS) {
    *Refusal = "it has more targets than the HOB's 14";
  } else if (QtgId > MAX_UINT8) {
    *Refusal = "its QTG id does not fit the HOB's byte";
  } else if (Granularity > MAX_UINT8) {
    // Cut to a byte, 0x105 would become 5: another granularity than the table's.
    *Refusal = "its encoded granularity does not fit the HOB's byte";
  } else if (Record >= CXL_CEDT_RECORD_COUNT) {
    *Refusal = "its record is past the HOB's 4";
  } else if (Hob->Record[Record].CfmwsCount >= CXL_CEDT_MAX_CFMWS_SLOTS) {
    *Refusal = "its record's 96 slots are full";
  } else if (Windows >= CXL_CEDT_MAX_CFMWS_TOTAL) {
    // The driver numbers the windows with 8 bits.
    *Refusal = "the HOB holds 255 windows at most";
  }

  if (*Refusal != nullptr) {
    return RETURN_UNSUPPORTED;
  }

  CXL_CEDT_RECORD      *Target = &Hob->Record[Record];
  CXL_CEDT_CFMWS_ENTRY *Entry  = &Target->Cfmws[Target->CfmwsCount];
  WriteUnaligned32 (&Entry->BaseHpa, Base);
  WriteUnaligned32 (&Entry->WindowSize, Size);
  Entry->HostBridgeInterleaveGranularity = (UINT8)Granularity;
  Entry->EncodedInterleaveWays           = Bytes[CFMWS_WAYS];
  Entry->InterleaveArithmetic            = Bytes[CFMWS_ARITHMETIC];
  Entry->QtgId                           = (UINT8)QtgId;
  Entry->TargetCount                     = (UINT8)Targets;
  CopyMem (Entry->InterleaveTargetList, Bytes + CXL_CEDT_CFMWS_FIXED_SIZE, sizeof (UINT32) * Targets);
  WriteUnaligned16 (&Entry->WindowRestrictions, ReadUnaligned16 ((CONST UINT16 *)(Bytes + CFMWS_RESTRICTIONS)));
  Target->CfmwsCount++;
  return RETURN_SUCCESS;
}
