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
  nothing is replaced: the OS would refuse that CFMWS. The replacement is
  CedtReplaceLib's, as the platform's CxlCedtTable driver does it; this
  stage reports its result on the report channel.
**/
extern "C" {
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include <Library/CedtReplaceLib.h>

#include "ConsumerAcpi.h"
#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr CHAR8 STAGE[] = "cedt-table";

EFI_GUID mAcpi20TableGuid       = CONSUMER_ACPI_20_TABLE_GUID;
EFI_GUID mAcpiSdtProtocolGuid   = EFI_ACPI_SDT_PROTOCOL_GUID;
EFI_GUID mAcpiTableProtocolGuid = EFI_ACPI_TABLE_PROTOCOL_GUID;

/// The cedt-table line: the statuses, the table built, the one the walk finds.
VOID
ReportTable (
  IN CONST CEDT_REPLACE_RESULT &Result
)
{
  ReportBegin ("cedt-table");
  ReportNumber ("cfmws", Result.WindowCount);
  ReportNumber ("replaced", Result.Removed);
  ReportHex64 ("uninstall", Result.Uninstall);
  ReportHex64 ("install", Result.Install);
  ReportNumber ("length", Result.TableSize);
  ReportBytes ("bytes", Result.Table, Result.TableSize);
  ReportBytes ("installed", (Result.Seen != nullptr) ? (CONST VOID *)Result.Seen : (CONST VOID *)"", (Result.SeenLength <= CEDT_MAX_TABLE_SIZE) ? Result.SeenLength : 0);
  // Its "ACPI: CEDT" line must name this address.
  ReportHex64 ("address", (UINT64)(UINTN)Result.Seen);
  ReportEnd ();
}

/// The error line of a replacement that did not end as it should.
VOID
ReportFailure (
  IN CONST CEDT_REPLACE_RESULT &Result
)
{
  CHAR8 Message[160];

  switch (Result.Outcome) {
    case CedtReplaceDone:
    case CedtReplaceNoFirmwareCedt:
      return;
    case CedtReplaceNoTableProtocol:
      AsciiSPrint (Message, sizeof (Message), "the firmware has a CEDT but no ACPI table protocol to replace it with");
      break;
    case CedtReplaceNoPool:
      AsciiSPrint (Message, sizeof (Message), "no pool for the window records");
      break;
    case CedtReplaceBadWindow:
      AsciiSPrint (Message, sizeof (Message), "window %u: no record of 32..%u bytes from GetCfmwsData", (UINT32)Result.Window, (UINT32)CEDT_REPLACE_RECORD_CAPACITY);
      break;
    case CedtReplaceMisencodedWindow:
      AsciiSPrint (Message, sizeof (Message), "window %u: encoded interleave ways %u do not name its %u targets", (UINT32)Result.Window, (UINT32)Result.Ways, Result.Targets);
      break;
    case CedtReplaceNotBuilt:
      AsciiSPrint (Message, sizeof (Message), "CedtBuild made no table from the firmware's CEDT and the protocol's windows");
      break;
    case CedtReplaceTooManyCedts:
      AsciiSPrint (Message, sizeof (Message), "the firmware lists more than %u CEDTs; none was replaced", (UINT32)CEDT_REPLACE_MAX_FIRMWARE_CEDTS);
      break;
    case CedtReplaceUninstallRefused:
      AsciiSPrint (Message, sizeof (Message), "UninstallAcpiTable refused the firmware's CEDT %u of %u; ours was not installed", (UINT32)(Result.Removed + 1), (UINT32)Result.Listed);
      break;
    case CedtReplaceInstallRefused:
      AsciiSPrint (Message, sizeof (Message), "InstallAcpiTable refused the CEDT built");
      break;
    case CedtReplaceOsFindsNone:
      AsciiSPrint (Message, sizeof (Message), "an operating system finds no CEDT: %a", Result.Unseen);
      break;
    case CedtReplaceOsFindsAnother:
      AsciiSPrint (Message, sizeof (Message), "the first CEDT an operating system finds is not the one installed");
      break;
    default:
      AsciiSPrint (Message, sizeof (Message), "CedtReplaceFirmwareCedt ended in outcome %u", (UINT32)Result.Outcome);
      break;
  }

  ReportError (STAGE, Result.Status, Message);
}

}  // namespace

EFI_STATUS
BuildPlatformCedt (
  IN OUT CONSUMER_RUN &Run
)
{
  EFI_ACPI_SDT_PROTOCOL   *Sdt;
  EFI_ACPI_TABLE_PROTOCOL *Tables;
  CEDT_REPLACE_RESULT      Result;

  if (EFI_ERROR (gBS->LocateProtocol (&mAcpiSdtProtocolGuid, nullptr, (VOID **)&Sdt))) {
    Sdt = nullptr;
  }

  if (EFI_ERROR (gBS->LocateProtocol (&mAcpiTableProtocolGuid, nullptr, (VOID **)&Tables))) {
    Tables = nullptr;
  }

  EFI_STATUS Status = CedtReplaceFirmwareCedt (Run.Protocol, Sdt, Tables, FindConfigurationTable (&mAcpi20TableGuid), &Result);
  // A table was built: the line tells what became of it, an error line follows when that failed.
  if (Result.Table != nullptr) {
    ReportTable (Result);
  }

  ReportFailure (Result);
  CedtReplaceFreeResult (&Result);
  return Status;
}
