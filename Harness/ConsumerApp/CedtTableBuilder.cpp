/** @file
  The consumer as the platform's CEDT table builder: once the driver has
  started, a CEDT is built from the protocol's answers (one CFMWS per
  GetCfmwsData record; the firmware's header and every subtable but its
  CFMWS kept, in order) and replaces every CEDT the firmware has (the SDT
  protocol gives their keys; the table protocol uninstalls them all, then
  installs ours once), so the operating system reads what the driver
  publishes: the first CEDT its walk (RSDP -> XSDT) finds must be ours, byte
  for byte, or the stage fails. A boot whose firmware has no CEDT builds
  none. Without the protocol the table keeps no CFMWS. A window whose
  encoded ways do not name its target count is named in an error line and
  nothing is replaced: the OS would refuse that CFMWS.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include <Library/CedtBuilderLib.h>

#include "ConsumerAcpi.h"
#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr CHAR8 STAGE[]       = "cedt-table";
constexpr UINTN MAX_SDT_INDEX = 4096;
// A firmware has one CEDT, two by mistake; more is no table set to repair.
constexpr UINTN MAX_FIRMWARE_CEDTS = 16;
constexpr UINTN RECORD_CAPACITY    = sizeof (CXL_CFMWS_DATA) + 4 * CEDT_CFMWS_MAX_TARGETS;

EFI_GUID mAcpi20TableGuid       = CONSUMER_ACPI_20_TABLE_GUID;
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
    // The size is checked again after the fetch: the target count comes from the size it answers.
    BOOLEAN Fetched = (Data != nullptr) && (Size >= sizeof (CXL_CFMWS_DATA)) && (Size <= RECORD_CAPACITY) && !EFI_ERROR (Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, Data));
    if (!Fetched || (Size < sizeof (CXL_CFMWS_DATA)) || (Size > RECORD_CAPACITY)) {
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

/// Uninstalls every CEDT the SDT protocol lists: *Listed of them, *Removed
/// gone. The keys are taken first, as an index moves once a table before it
/// goes; more than MAX_FIRMWARE_CEDTS are left alone. The first refusal's
/// status, or EFI_SUCCESS.
EFI_STATUS
UninstallFirmwareCedts (
  IN CONSUMER_ACPI_SDT_PROTOCOL   *Sdt,
  IN CONSUMER_ACPI_TABLE_PROTOCOL *Tables,
  OUT UINTN                       *Listed,
  OUT UINTN                       *Removed
)
{
  UINTN Keys[MAX_FIRMWARE_CEDTS];

  *Listed  = 0;
  *Removed = 0;
  for (UINTN Index = 0; Index < MAX_SDT_INDEX; Index++) {
    CONSUMER_ACPI_HEADER *Table = nullptr;
    UINT32                Version;
    UINTN                 Key;
    if (EFI_ERROR (Sdt->GetAcpiTable (Index, &Table, &Version, &Key))) {
      break;
    }

    if ((Table != nullptr) && (ReadUnaligned32 (&Table->Signature) == CEDT_SIGNATURE)) {
      if (*Listed == MAX_FIRMWARE_CEDTS) {
        (*Listed)++;
        return EFI_OUT_OF_RESOURCES;
      }

      Keys[(*Listed)++] = Key;
    }
  }

  for (UINTN Index = 0; Index < *Listed; Index++) {
    EFI_STATUS Status = Tables->UninstallAcpiTable (Tables, Keys[Index]);
    if (EFI_ERROR (Status)) {
      return Status;
    }

    (*Removed)++;
  }

  return EFI_SUCCESS;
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

  // Every firmware CEDT goes before ours comes: an operating system reads the first one it finds.
  UINTN      Listed;
  UINTN      Removed;
  EFI_STATUS Uninstalled = UninstallFirmwareCedts (Sdt, Tables, &Listed, &Removed);
  EFI_STATUS Installed   = EFI_ERROR (Uninstalled) ? EFI_NOT_STARTED : Tables->InstallAcpiTable (Tables, Table, Size, &Key);

  // The CEDT an operating system takes: the first that RSDP -> XSDT lists.
  CONST UINT8 *Seen       = nullptr;
  UINT32       SeenLength = 0;
  CONST CHAR8 *Unseen     = FindAcpiTable (FindConfigurationTable (&mAcpi20TableGuid), CEDT_SIGNATURE, &Seen, &SeenLength);
  BOOLEAN      Ours       = (Unseen == nullptr) && (SeenLength == Size) && (CompareMem (Seen, Table, Size) == 0);
  ReportBegin ("cedt-table");
  ReportNumber ("cfmws", Count);
  ReportNumber ("replaced", Removed);
  ReportHex64 ("uninstall", Uninstalled);
  ReportHex64 ("install", Installed);
  ReportNumber ("length", Size);
  ReportBytes ("bytes", Table, Size);
  ReportBytes ("installed", (Seen != nullptr) ? (CONST VOID *)Seen : (CONST VOID *)"", (SeenLength <= CEDT_MAX_TABLE_SIZE) ? SeenLength : 0);
  // Its "ACPI: CEDT" line must name this address.
  ReportHex64 ("address", (UINT64)(UINTN)Seen);
  ReportEnd ();
  ConsumerFreePool (Table);

  CHAR8 Message[160];
  if (Listed > MAX_FIRMWARE_CEDTS) {
    AsciiSPrint (Message, sizeof (Message), "the firmware lists more than %u CEDTs; none was replaced", (UINT32)MAX_FIRMWARE_CEDTS);
    ReportError (STAGE, Uninstalled, Message);
    return Uninstalled;
  }

  if (EFI_ERROR (Uninstalled)) {
    AsciiSPrint (Message, sizeof (Message), "UninstallAcpiTable refused the firmware's CEDT %u of %u; ours was not installed", (UINT32)(Removed + 1), (UINT32)Listed);
    ReportError (STAGE, Uninstalled, Message);
    return Uninstalled;
  }

  if (EFI_ERROR (Installed)) {
    ReportError (STAGE, Installed, "InstallAcpiTable refused the CEDT built");
    return Installed;
  }

  if (Unseen != nullptr) {
    AsciiSPrint (Message, sizeof (Message), "an operating system finds no CEDT: %a", Unseen);
    ReportError (STAGE, EFI_NOT_FOUND, Message);
    return EFI_NOT_FOUND;
  }

  if (!Ours) {
    ReportError (STAGE, EFI_ABORTED, "the first CEDT an operating system finds is not the one installed");
    return EFI_ABORTED;
  }

  return EFI_SUCCESS;
}
