/** @file
  The consumer as the platform's CEDT table builder: once the driver has
  started, a CEDT is built from the protocol's answers (one CFMWS per
  GetCfmwsData record; the firmware's header and every subtable but its
  CFMWS kept, in order) and replaces the firmware's (the SDT protocol gives
  its key; the table protocol uninstalls it and installs ours), so the
  operating system reads what the driver publishes. A boot whose firmware
  has no CEDT builds none. Without the protocol the table keeps no CFMWS. A
  window whose encoded ways do not name its target count is named in an
  error line and nothing is replaced: the OS would refuse that CFMWS.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include <CedtBuilder.h>

#include "ConsumerAcpi.h"
#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr CHAR8 STAGE[]         = "cedt-table";
constexpr UINTN MAX_SDT_INDEX   = 4096;
constexpr UINTN RECORD_CAPACITY = sizeof (CXL_CFMWS_DATA) + 4 * CEDT_CFMWS_MAX_TARGETS;

EFI_GUID mAcpiSdtProtocolGuid   = CONSUMER_ACPI_SDT_PROTOCOL_GUID;
EFI_GUID mAcpiTableProtocolGuid = CONSUMER_ACPI_TABLE_PROTOCOL_GUID;

/// The installed CEDT and its key; FALSE when the firmware has none.
BOOLEAN
FindInstalledCedt (
  IN CONSUMER_ACPI_SDT_PROTOCOL *Sdt,
  OUT CONSUMER_ACPI_HEADER     **Table,
  OUT UINTN                     *Key
)
{
  for (UINTN Index = 0; Index < MAX_SDT_INDEX; Index++) {
    UINT32 Version;
    if (EFI_ERROR (Sdt->GetAcpiTable (Index, Table, &Version, Key))) {
      return FALSE;
    }

    if ((*Table != nullptr) && (ReadUnaligned32 (&(*Table)->Signature) == CEDT_SIGNATURE)) {
      return TRUE;
    }
  }

  return FALSE;
}

/// The protocol's windows, in index order, into Records (each with its pool
/// buffer); their count, or MAX_UINTN with an error line reported.
UINTN
FetchWindows (
  IN CXL_PLATFORM_PROTOCOL *Protocol,
  OUT CEDT_CFMWS_RECORD    *Records
)
{
  UINT8 Count = 0;

  if ((Protocol == nullptr) || EFI_ERROR (Protocol->GetCfmwsCount (Protocol, &Count))) {
    return 0;
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    UINT16 Size = 0;
    Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, nullptr);
    CXL_CFMWS_DATA *Data = (CXL_CFMWS_DATA *)ConsumerAllocatePool (RECORD_CAPACITY);
    if ((Data == nullptr) || (Size < sizeof (CXL_CFMWS_DATA)) || (Size > RECORD_CAPACITY) || EFI_ERROR (Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, Data)))
    {
      CHAR8 Message[96];
      AsciiSPrint (Message, sizeof (Message), "window %u: no record of 32..%u bytes from GetCfmwsData", (UINT32)Index, (UINT32)RECORD_CAPACITY);
      ReportError (STAGE, EFI_DEVICE_ERROR, Message);
      ConsumerFreePool (Data);
      while (Index > 0) {
        Index--;
        ConsumerFreePool ((VOID *)Records[Index].Data);
      }

      return MAX_UINTN;
    }

    Records[Index].Data        = Data;
    Records[Index].TargetCount = (UINT32)((Size - sizeof (CXL_CFMWS_DATA)) / 4);
  }

  return Count;
}

/// Names in an error line the first window whose encoded ways do not name
/// its target count (the OS would size its CFMWS from the ways and refuse
/// it); FALSE when every window is whole.
BOOLEAN
NameMisencodedWindow (
  IN CONST CEDT_CFMWS_RECORD *Records,
  IN UINTN                    Count
)
{
  for (UINTN Index = 0; Index < Count; Index++) {
    UINT8 Ways = ((CONST UINT8 *)Records[Index].Data)[OFFSET_OF (CXL_CFMWS_DATA, EncodedInterleaveWays)];
    if (!CedtWaysMatchTargets (Ways, Records[Index].TargetCount)) {
      CHAR8 Message[128];
      AsciiSPrint (Message, sizeof (Message), "window %u: encoded interleave ways %u do not name its %u targets", (UINT32)Index, (UINT32)Ways, Records[Index].TargetCount);
      ReportError (STAGE, EFI_UNSUPPORTED, Message);
      return TRUE;
    }
  }

  return FALSE;
}

}  // namespace

EFI_STATUS
BuildPlatformCedt (
  IN OUT CONSUMER_RUN &Run
)
{
  CONSUMER_ACPI_SDT_PROTOCOL   *Sdt;
  CONSUMER_ACPI_TABLE_PROTOCOL *Tables;
  CONSUMER_ACPI_HEADER         *Firmware;
  UINTN                         Key;
  CEDT_CFMWS_RECORD            *Records;
  UINT8                        *Table;
  UINTN                         Size;
  EFI_STATUS                    Status;

  if (EFI_ERROR (gBS->LocateProtocol (&mAcpiSdtProtocolGuid, nullptr, (VOID **)&Sdt)) || !FindInstalledCedt (Sdt, &Firmware, &Key)) {
    return EFI_SUCCESS;
  }

  if (EFI_ERROR (gBS->LocateProtocol (&mAcpiTableProtocolGuid, nullptr, (VOID **)&Tables))) {
    ReportError (STAGE, EFI_NOT_FOUND, "the firmware has a CEDT but no ACPI table protocol to replace it with");
    return EFI_NOT_FOUND;
  }

  Records = (CEDT_CFMWS_RECORD *)ConsumerAllocatePool (sizeof (CEDT_CFMWS_RECORD) * MAX_UINT8);
  if (Records == nullptr) {
    ReportError (STAGE, EFI_OUT_OF_RESOURCES, "no pool for the window records");
    return EFI_OUT_OF_RESOURCES;
  }

  UINTN Count = FetchWindows (Run.Protocol, Records);
  if (Count == MAX_UINTN) {
    ConsumerFreePool (Records);
    return EFI_DEVICE_ERROR;
  }

  // The firmware's table is read only as far as its own Length says.
  UINT32  FirmwareLength = ReadUnaligned32 (&Firmware->Length);
  BOOLEAN Misencoded     = NameMisencodedWindow (Records, Count);
  Size                   = 0;
  Status                 = Misencoded ? EFI_UNSUPPORTED : CedtBuild (Firmware, FirmwareLength, Records, Count, nullptr, &Size);
  Table                  = (Status == EFI_BUFFER_TOO_SMALL) ? (UINT8 *)ConsumerAllocatePool (Size) : nullptr;
  if (Table != nullptr) {
    Status = CedtBuild (Firmware, FirmwareLength, Records, Count, Table, &Size);
  }

  for (UINTN Index = 0; Index < Count; Index++) {
    ConsumerFreePool ((VOID *)Records[Index].Data);
  }

  ConsumerFreePool (Records);
  // The window was named; the firmware's table stays.
  if (Misencoded) {
    return EFI_UNSUPPORTED;
  }

  if ((Table == nullptr) || EFI_ERROR (Status)) {
    ReportError (STAGE, EFI_ERROR (Status) ? Status : EFI_OUT_OF_RESOURCES, "CedtBuild made no table from the firmware's CEDT and the protocol's windows");
    ConsumerFreePool (Table);
    return EFI_ERROR (Status) ? Status : EFI_OUT_OF_RESOURCES;
  }

  // Uninstall first: with two CEDTs an operating system reads the first, the firmware's.
  EFI_STATUS Uninstalled = Tables->UninstallAcpiTable (Tables, Key);
  EFI_STATUS Installed   = EFI_ERROR (Uninstalled) ? EFI_NOT_STARTED : Tables->InstallAcpiTable (Tables, Table, Size, &Key);

  // What is installed now, as the SDT protocol hands it out.
  CONSUMER_ACPI_HEADER *Now       = nullptr;
  UINTN                 NowKey    = 0;
  BOOLEAN               Found     = FindInstalledCedt (Sdt, &Now, &NowKey);
  UINT32                NowLength = Found ? ReadUnaligned32 (&Now->Length) : 0;
  ReportBegin ("cedt-table");
  ReportNumber ("cfmws", Count);
  ReportHex64 ("uninstall", Uninstalled);
  ReportHex64 ("install", Installed);
  ReportNumber ("length", Size);
  ReportBytes ("bytes", Table, Size);
  ReportBytes ("installed", Found ? (CONST VOID *)Now : (CONST VOID *)"", (Found && (NowLength <= CEDT_MAX_TABLE_SIZE)) ? NowLength : 0);
  // Where the operating system will find it: its "ACPI: CEDT" line must name this address.
  ReportHex64 ("address", Found ? (UINT64)(UINTN)Now : 0);
  ReportEnd ();
  ConsumerFreePool (Table);
  return (EFI_ERROR (Uninstalled) || EFI_ERROR (Installed)) ? EFI_ERROR (Uninstalled) ? Uninstalled : Installed : EFI_SUCCESS;
}
