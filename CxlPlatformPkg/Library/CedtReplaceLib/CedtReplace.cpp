/** @file
  The replacement of the firmware's CEDT: the protocol's windows fetched,
  the table built on the firmware's first CEDT, every firmware CEDT
  uninstalled, ours installed once, and the OS's view checked.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
}

#include <Library/CedtBuilderLib.h>
#include <Library/CedtReplaceLib.h>

namespace {

// The SDT protocol's indexes end with EFI_NOT_FOUND; this bounds a protocol
// that never says so.
constexpr UINTN kMaxSdtIndex = 4096;

/// The first CEDT the SDT protocol lists, and its key; FALSE when none.
BOOLEAN
FindFirstCedt (
  IN EFI_ACPI_SDT_PROTOCOL *Sdt,
  OUT EFI_ACPI_SDT_HEADER **Table,
  OUT UINTN                *Key
)
{
  for (UINTN Index = 0; Index < kMaxSdtIndex; Index++) {
    EFI_ACPI_TABLE_VERSION Version;
    *Table = nullptr;
    if (EFI_ERROR (Sdt->GetAcpiTable (Index, Table, &Version, Key))) {
      return FALSE;
    }

    if ((*Table != nullptr) && (ReadUnaligned32 (&(*Table)->Signature) == CEDT_SIGNATURE)) {
      return TRUE;
    }
  }

  return FALSE;
}

VOID
FreeRecords (
  IN CEDT_CFMWS_RECORD *Records,
  IN UINTN              Count
)
{
  for (UINTN Index = 0; Index < Count; Index++) {
    FreePool ((VOID *)Records[Index].Data);
  }

  FreePool (Records);
}

/// The protocol's windows, in index order, into Records (each record its
/// own pool block). FALSE with Result->Window set when one answers no
/// record of 32..CEDT_REPLACE_RECORD_CAPACITY bytes; nothing is then kept.
BOOLEAN
FetchWindows (
  IN CXL_PLATFORM_PROTOCOL   *Cxl,
  OUT CEDT_CFMWS_RECORD      *Records,
  IN OUT CEDT_REPLACE_RESULT *Result
)
{
  UINT8 Count = 0;

  Result->WindowCount = 0;
  if ((Cxl == nullptr) || EFI_ERROR (Cxl->GetCfmwsCount (Cxl, &Count))) {
    return TRUE;
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    UINT16 Size = 0;
    Cxl->GetCfmwsData (Cxl, (UINT8)Index, &Size, nullptr);
    CXL_CFMWS_DATA *Data = (CXL_CFMWS_DATA *)AllocatePool (CEDT_REPLACE_RECORD_CAPACITY);
    // The size is checked again after the fetch: the target count comes from the size it answers.
    BOOLEAN Fetched = (Data != nullptr) && (Size >= sizeof (CXL_CFMWS_DATA)) && (Size <= CEDT_REPLACE_RECORD_CAPACITY) && !EFI_ERROR (Cxl->GetCfmwsData (Cxl, (UINT8)Index, &Size, Data));
    if (!Fetched || (Size < sizeof (CXL_CFMWS_DATA)) || (Size > CEDT_REPLACE_RECORD_CAPACITY)) {
      if (Data != nullptr) {
        FreePool (Data);
      }

      for (UINTN Kept = 0; Kept < Index; Kept++) {
        FreePool ((VOID *)Records[Kept].Data);
      }

      Result->Window = Index;
      return FALSE;
    }

    Records[Index].Data        = Data;
    Records[Index].TargetCount = (UINT32)((Size - sizeof (CXL_CFMWS_DATA)) / 4);
    Result->WindowCount        = Index + 1;
  }

  return TRUE;
}

/// The first window whose encoded ways do not name its target count (the
/// OS sizes a CFMWS from the ways and would refuse it), into Result; FALSE
/// when every window is whole.
BOOLEAN
FindMisencodedWindow (
  IN CONST CEDT_CFMWS_RECORD *Records,
  IN UINTN                    Count,
  IN OUT CEDT_REPLACE_RESULT *Result
)
{
  for (UINTN Index = 0; Index < Count; Index++) {
    UINT8 Ways = ((CONST UINT8 *)Records[Index].Data)[OFFSET_OF (CXL_CFMWS_DATA, EncodedInterleaveWays)];
    if (!CedtWaysMatchTargets (Ways, Records[Index].TargetCount)) {
      Result->Window  = Index;
      Result->Ways    = Ways;
      Result->Targets = Records[Index].TargetCount;
      return TRUE;
    }
  }

  return FALSE;
}

/// Uninstalls every CEDT the SDT protocol lists. The keys are taken first,
/// as an index moves once a table before it goes; more than
/// CEDT_REPLACE_MAX_FIRMWARE_CEDTS are left alone. The first refusal's
/// status, or EFI_SUCCESS.
EFI_STATUS
UninstallFirmwareCedts (
  IN EFI_ACPI_SDT_PROTOCOL   *Sdt,
  IN EFI_ACPI_TABLE_PROTOCOL *AcpiTable,
  IN OUT CEDT_REPLACE_RESULT *Result
)
{
  UINTN Keys[CEDT_REPLACE_MAX_FIRMWARE_CEDTS];

  for (UINTN Index = 0; Index < kMaxSdtIndex; Index++) {
    EFI_ACPI_SDT_HEADER   *Table = nullptr;
    EFI_ACPI_TABLE_VERSION Version;
    UINTN                  Key;
    if (EFI_ERROR (Sdt->GetAcpiTable (Index, &Table, &Version, &Key))) {
      break;
    }

    if ((Table != nullptr) && (ReadUnaligned32 (&Table->Signature) == CEDT_SIGNATURE)) {
      if (Result->Listed == CEDT_REPLACE_MAX_FIRMWARE_CEDTS) {
        Result->Listed++;
        return EFI_OUT_OF_RESOURCES;
      }

      Keys[Result->Listed++] = Key;
    }
  }

  for (UINTN Index = 0; Index < Result->Listed; Index++) {
    EFI_STATUS Status = AcpiTable->UninstallAcpiTable (AcpiTable, Keys[Index]);
    if (EFI_ERROR (Status)) {
      return Status;
    }

    Result->Removed++;
  }

  return EFI_SUCCESS;
}

/// The CFMWS subtables of a table CedtCheck accepts, in table order, into
/// Found (Capacity of them at most); how many there are.
UINTN
ListCfmws (
  IN CONST UINT8    *Table,
  IN UINTN           Length,
  OUT CEDT_SUBTABLE *Found OPTIONAL,
  IN UINTN           Capacity
)
{
  CEDT_WALK     Walk;
  CEDT_SUBTABLE Subtable;
  UINTN         Count = 0;

  if (CedtWalkStart (Table, Length, &Walk) == EFI_SUCCESS) {
    while (CedtWalkNext (&Walk, &Subtable) == EFI_SUCCESS) {
      if (Subtable.Bytes[0] == CEDT_TYPE_CFMWS) {
        if ((Found != nullptr) && (Count < Capacity)) {
          Found[Count] = Subtable;
        }

        Count++;
      }
    }
  }

  return Count;
}

constexpr UINTN kCfmwsBase = 8;
constexpr UINTN kCfmwsSize = 16;

UINT64
CfmwsBase (
  IN CONST CEDT_SUBTABLE &Cfmws
)
{
  return ReadUnaligned64 ((CONST UINT64 *)(Cfmws.Bytes + kCfmwsBase));
}

UINT64
CfmwsSize (
  IN CONST CEDT_SUBTABLE &Cfmws
)
{
  return ReadUnaligned64 ((CONST UINT64 *)(Cfmws.Bytes + kCfmwsSize));
}

/// The first byte at which two subtables differ, their length first; MAX_UINT32 when equal.
UINT32
FirstDifference (
  IN CONST CEDT_SUBTABLE &Ours,
  IN CONST CEDT_SUBTABLE &Theirs
)
{
  if (Ours.Length != Theirs.Length) {
    return 2;
  }

  for (UINT32 Index = 0; Index < Ours.Length; Index++) {
    if (Ours.Bytes[Index] != Theirs.Bytes[Index]) {
      return Index;
    }
  }

  return MAX_UINT32;
}

constexpr UINTN kCfmwsQtgId = 34;

/// Whether two subtables of one length differ in the QTG id and nowhere else.
BOOLEAN
OnlyQtgIdDiffers (
  IN CONST CEDT_SUBTABLE &Ours,
  IN CONST CEDT_SUBTABLE &Theirs
)
{
  if ((Ours.Length != Theirs.Length) || (Ours.Length < kCfmwsQtgId + 2)) {
    return FALSE;
  }

  for (UINT32 Index = 0; Index < Ours.Length; Index++) {
    if ((Ours.Bytes[Index] != Theirs.Bytes[Index]) && (Index != kCfmwsQtgId) && (Index != kCfmwsQtgId + 1)) {
      return FALSE;
    }
  }

  return TRUE;
}

/// Step 3's comparison: each CFMWS built against the firmware's CFMWS of the
/// same base, then each firmware CFMWS no window took. Both tables passed
/// CedtCheck (the firmware's in CedtBuild, ours is the builder's).
VOID
CompareWindows (
  IN CONST UINT8             *Firmware,
  IN UINTN                    FirmwareLength,
  IN CONST UINT8             *Table,
  IN UINTN                    TableSize,
  IN OUT CEDT_REPLACE_RESULT *Result
)
{
  UINTN Theirs = ListCfmws (Firmware, FirmwareLength, nullptr, 0);
  UINTN Ours   = ListCfmws (Table, TableSize, nullptr, 0);

  if (Theirs == 0) {
    Result->Compare = (Ours == 0) ? CedtCompareSame : CedtCompareNoFirmwareCfmws;
    return;
  }

  // One block: both lists, a taken flag per firmware CFMWS, the differences (at most one each).
  UINTN          ListBytes  = (Theirs + Ours) * sizeof (CEDT_SUBTABLE);
  UINTN          TakenBytes = Theirs * sizeof (BOOLEAN);
  CEDT_SUBTABLE *Lists      = (CEDT_SUBTABLE *)AllocatePool (ListBytes + TakenBytes);
  Result->Differences       = (CEDT_WINDOW_DIFFERENCE *)AllocatePool ((Theirs + Ours) * sizeof (CEDT_WINDOW_DIFFERENCE));
  if ((Lists == nullptr) || (Result->Differences == nullptr)) {
    if (Lists != nullptr) {
      FreePool (Lists);
    }

    if (Result->Differences != nullptr) {
      FreePool (Result->Differences);
      Result->Differences = nullptr;
    }

    Result->Compare = CedtCompareNoPool;
    return;
  }

  CEDT_SUBTABLE *Fw    = Lists;
  CEDT_SUBTABLE *Built = Lists + Theirs;
  BOOLEAN       *Taken = (BOOLEAN *)(Lists + Theirs + Ours);
  ListCfmws (Firmware, FirmwareLength, Fw, Theirs);
  ListCfmws (Table, TableSize, Built, Ours);
  SetMem (Taken, TakenBytes, FALSE);

  for (UINTN Window = 0; Window < Ours; Window++) {
    CEDT_WINDOW_DIFFERENCE Difference = { (UINT32)Window, CEDT_REPLACE_NONE, CfmwsBase (Built[Window]), CfmwsSize (Built[Window]), 0, FALSE, 0, 0 };
    for (UINTN Index = 0; Index < Theirs; Index++) {
      if (!Taken[Index] && (CfmwsBase (Fw[Index]) == Difference.Base)) {
        Taken[Index]        = TRUE;
        Difference.Firmware = (UINT32)Index;
        Difference.Offset   = FirstDifference (Built[Window], Fw[Index]);
        if ((Difference.Offset != MAX_UINT32) && OnlyQtgIdDiffers (Built[Window], Fw[Index])) {
          Difference.QtgIdOnly     = TRUE;
          Difference.QtgId         = ReadUnaligned16 ((CONST UINT16 *)(Built[Window].Bytes + kCfmwsQtgId));
          Difference.FirmwareQtgId = ReadUnaligned16 ((CONST UINT16 *)(Fw[Index].Bytes + kCfmwsQtgId));
        }

        break;
      }
    }

    if ((Difference.Firmware == CEDT_REPLACE_NONE) || (Difference.Offset != MAX_UINT32)) {
      Result->Differences[Result->DifferenceCount++] = Difference;
    }
  }

  for (UINTN Index = 0; Index < Theirs; Index++) {
    if (!Taken[Index]) {
      Result->Differences[Result->DifferenceCount++] = { CEDT_REPLACE_NONE, (UINT32)Index, CfmwsBase (Fw[Index]), CfmwsSize (Fw[Index]), 0, FALSE, 0, 0 };
    }
  }

  FreePool (Lists);
  if (Result->DifferenceCount == 0) {
    FreePool (Result->Differences);
    Result->Differences = nullptr;
    Result->Compare     = CedtCompareSame;
  } else {
    Result->Compare = CedtCompareDiffer;
  }
}

EFI_STATUS
Finish (
  OUT CEDT_REPLACE_RESULT *Result,
  IN CEDT_REPLACE_OUTCOME  Outcome,
  IN EFI_STATUS            Status
)
{
  Result->Outcome = Outcome;
  Result->Status  = Status;
  return Status;
}

}  // namespace

EFI_STATUS
EFIAPI
CedtReplaceFirmwareCedt (
  IN CXL_PLATFORM_PROTOCOL   *Cxl OPTIONAL,
  IN EFI_ACPI_SDT_PROTOCOL   *Sdt OPTIONAL,
  IN EFI_ACPI_TABLE_PROTOCOL *AcpiTable OPTIONAL,
  IN CONST VOID              *Rsdp OPTIONAL,
  OUT CEDT_REPLACE_RESULT    *Result
)
{
  EFI_ACPI_SDT_HEADER *Firmware;
  UINTN                Key;
  CEDT_CFMWS_RECORD   *Records;
  EFI_STATUS           Status;

  if (Result == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  ZeroMem (Result, sizeof (*Result));
  Result->Install = EFI_NOT_STARTED;
  if ((Sdt == nullptr) || !FindFirstCedt (Sdt, &Firmware, &Key)) {
    return Finish (Result, CedtReplaceNoFirmwareCedt, EFI_SUCCESS);
  }

  if (AcpiTable == nullptr) {
    return Finish (Result, CedtReplaceNoTableProtocol, EFI_NOT_FOUND);
  }

  Records = (CEDT_CFMWS_RECORD *)AllocatePool (sizeof (CEDT_CFMWS_RECORD) * MAX_UINT8);
  if (Records == nullptr) {
    return Finish (Result, CedtReplaceNoPool, EFI_OUT_OF_RESOURCES);
  }

  if (!FetchWindows (Cxl, Records, Result)) {
    FreePool (Records);
    Result->WindowCount = 0;
    return Finish (Result, CedtReplaceBadWindow, EFI_DEVICE_ERROR);
  }

  if (FindMisencodedWindow (Records, Result->WindowCount, Result)) {
    FreeRecords (Records, Result->WindowCount);
    return Finish (Result, CedtReplaceMisencodedWindow, EFI_UNSUPPORTED);
  }

  // The firmware's table is read only as far as its own Length says.
  UINT32 FirmwareLength = ReadUnaligned32 (&Firmware->Length);
  UINTN  Size           = 0;
  UINT8 *Table          = nullptr;
  Status                = CedtBuild (Firmware, FirmwareLength, Records, Result->WindowCount, nullptr, &Size);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Table  = (UINT8 *)AllocatePool (Size);
    Status = (Table == nullptr) ? EFI_OUT_OF_RESOURCES : CedtBuild (Firmware, FirmwareLength, Records, Result->WindowCount, Table, &Size);
  } else if (!EFI_ERROR (Status)) {
    // A build that needs no bytes is no table.
    Status = EFI_OUT_OF_RESOURCES;
  }

  FreeRecords (Records, Result->WindowCount);
  if (EFI_ERROR (Status)) {
    if (Table != nullptr) {
      FreePool (Table);
    }

    return Finish (Result, CedtReplaceNotBuilt, Status);
  }

  Result->Table     = Table;
  Result->TableSize = Size;
  // Without the protocol the table has no CFMWS on purpose: nothing to compare.
  if (Cxl != nullptr) {
    CompareWindows ((CONST UINT8 *)Firmware, FirmwareLength, Table, Size, Result);
  }

  // Every firmware CEDT goes before ours comes: an operating system reads the first one it finds.
  Result->Uninstall = UninstallFirmwareCedts (Sdt, AcpiTable, Result);
  if (!EFI_ERROR (Result->Uninstall)) {
    Result->Install = AcpiTable->InstallAcpiTable (AcpiTable, Table, Size, &Key);
  }

  // The CEDT an operating system takes: the first that RSDP -> XSDT lists.
  CONST CEDT_ACPI_MEMORY Everywhere = { 1, MAX_UINTN, 1 };
  if (Rsdp == nullptr) {
    Result->Unseen = "no ACPI 2.0 root pointer in the configuration table";
  } else {
    Result->Unseen = CedtReplaceFindAcpiTable (&Everywhere, (UINT64)(UINTN)Rsdp, CEDT_SIGNATURE, &Result->Seen, &Result->SeenLength);
  }

  if (Result->Listed > CEDT_REPLACE_MAX_FIRMWARE_CEDTS) {
    return Finish (Result, CedtReplaceTooManyCedts, Result->Uninstall);
  }

  if (EFI_ERROR (Result->Uninstall)) {
    return Finish (Result, CedtReplaceUninstallRefused, Result->Uninstall);
  }

  if (EFI_ERROR (Result->Install)) {
    return Finish (Result, CedtReplaceInstallRefused, Result->Install);
  }

  if (Result->Unseen != nullptr) {
    return Finish (Result, CedtReplaceOsFindsNone, EFI_NOT_FOUND);
  }

  if ((Result->SeenLength != Size) || (CompareMem (Result->Seen, Table, Size) != 0)) {
    return Finish (Result, CedtReplaceOsFindsAnother, EFI_ABORTED);
  }

  return Finish (Result, CedtReplaceDone, EFI_SUCCESS);
}

VOID EFIAPI
CedtReplaceFreeResult (
  IN OUT CEDT_REPLACE_RESULT *Result
)
{
  if (Result == nullptr) {
    return;
  }

  if (Result->Table != nullptr) {
    FreePool (Result->Table);
  }

  if (Result->Differences != nullptr) {
    FreePool (Result->Differences);
  }

  Result->Table           = nullptr;
  Result->TableSize       = 0;
  Result->Differences     = nullptr;
  Result->DifferenceCount = 0;
}
