/** @file
  CxlCedtTable: replaces the firmware's CEDT with the one the platform's
  CXL driver vouches for.

  The trigger is the ready-to-boot event group: by then the firmware's ACPI
  tables are installed and every DXE driver, CxlPlatformDevice among them,
  has been dispatched; the boot manager signals it before each boot option,
  and OVMF also before it starts a kernel given on QEMU's command line. It
  may be signalled again for a later option: the replacement runs once.
**/
#include "CxlCedtTable.h"

extern "C" {
#include <Guid/Acpi.h>
#include <Guid/EventGroup.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
}

#include <Library/CedtReplaceLib.h>

EFI_EVENT mCxlCedtTableEvent = nullptr;
BOOLEAN   mCxlCedtTableRan   = FALSE;

namespace {

constexpr CHAR8 kEvent[] = "CxlCedtTableReadyToBoot";

/// What the comparison with the firmware's CFMWS found: each difference at
/// DEBUG_ERROR, as an OS would map a window the firmware and the driver
/// disagree on to memory one of them does not have. A window whose QTG id
/// alone differs is said as that: a firmware that cannot carry the
/// platform's QTG ids (QEMU's) is no other machine.
VOID
LogComparison (
  IN CONST CEDT_REPLACE_RESULT &Result
)
{
  switch (Result.Compare) {
    case CedtCompareNotRun:
      break;
    case CedtCompareSame:
      DEBUG ((DEBUG_INFO, "[CXL] %a - each of the %u windows is the firmware's CFMWS at its base, byte for byte\n", kEvent, (UINT32)Result.WindowCount));
      break;
    case CedtCompareNoFirmwareCfmws:
      DEBUG ((DEBUG_INFO, "[CXL] %a - the firmware's CEDT has no CFMWS to check the %u windows against\n", kEvent, (UINT32)Result.WindowCount));
      break;
    case CedtCompareNoPool:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - no pool to check the windows against the firmware's CFMWS\n", kEvent));
      break;
    case CedtCompareDiffer:
      for (UINTN Index = 0; Index < Result.DifferenceCount; Index++) {
        CONST CEDT_WINDOW_DIFFERENCE &D   = Result.Differences[Index];
        UINT64                        End = D.Base + D.Size - 1;
        if (D.Window == CEDT_REPLACE_NONE) {
          DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - the firmware's CFMWS %u [0x%lX-0x%lX] is no window of the protocol\n", kEvent, D.Firmware, D.Base, End));
        } else if (D.Firmware == CEDT_REPLACE_NONE) {
          DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - window %u [0x%lX-0x%lX]: the firmware's CEDT has no CFMWS at its base\n", kEvent, D.Window, D.Base, End));
        } else if (D.QtgIdOnly) {
          DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - window %u [0x%lX-0x%lX]: the firmware's CFMWS %u gives QTG id %u, the protocol %u\n", kEvent, D.Window, D.Base, End, D.Firmware, (UINT32)D.FirmwareQtgId, (UINT32)D.QtgId));
        } else {
          DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - window %u [0x%lX-0x%lX] differs from the firmware's CFMWS %u from byte %u on\n", kEvent, D.Window, D.Base, End, D.Firmware, D.Offset));
        }
      }

      break;
  }
}

/// One DEBUG line per outcome: progress at DEBUG_INFO, failures at DEBUG_ERROR.
VOID
LogResult (
  IN CONST CEDT_REPLACE_RESULT &Result
)
{
  switch (Result.Outcome) {
    case CedtReplaceDone:
      DEBUG ((DEBUG_INFO, "[CXL] %a - CEDT of %u bytes with %u CFMWS installed at 0x%p in place of %u firmware CEDT\n", kEvent, (UINT32)Result.TableSize, (UINT32)Result.WindowCount, Result.Seen, (UINT32)Result.Removed));
      break;
    case CedtReplaceNoFirmwareCedt:
      DEBUG ((DEBUG_INFO, "[CXL] %a - the firmware installed no CEDT: none built\n", kEvent));
      break;
    case CedtReplaceNoTableProtocol:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - no ACPI table protocol: the firmware's CEDT stays\n", kEvent));
      break;
    case CedtReplaceNoPool:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - no pool for the window records: the firmware's CEDT stays\n", kEvent));
      break;
    case CedtReplaceBadWindow:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - window %u: no record of 32..%u bytes from GetCfmwsData: the firmware's CEDT stays\n", kEvent, (UINT32)Result.Window, (UINT32)CEDT_REPLACE_RECORD_CAPACITY));
      break;
    case CedtReplaceMisencodedWindow:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - window %u: encoded interleave ways %u do not name its %u targets: the firmware's CEDT stays\n", kEvent, (UINT32)Result.Window, (UINT32)Result.Ways, Result.Targets));
      break;
    case CedtReplaceNotBuilt:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - CedtBuild made no table: %r: the firmware's CEDT stays\n", kEvent, Result.Status));
      break;
    case CedtReplaceTooManyCedts:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - the firmware lists more than %u CEDTs; none was replaced\n", kEvent, (UINT32)CEDT_REPLACE_MAX_FIRMWARE_CEDTS));
      break;
    case CedtReplaceUninstallRefused:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - UninstallAcpiTable refused the firmware's CEDT %u of %u: %r; ours was not installed\n", kEvent, (UINT32)(Result.Removed + 1), (UINT32)Result.Listed, Result.Uninstall));
      break;
    case CedtReplaceInstallRefused:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - InstallAcpiTable refused the CEDT built: %r\n", kEvent, Result.Install));
      break;
    case CedtReplaceOsFindsNone:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - an operating system finds no CEDT: %a\n", kEvent, Result.Unseen));
      break;
    case CedtReplaceOsFindsAnother:
      DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - the first CEDT an operating system finds is not the one installed\n", kEvent));
      break;
  }
}

}  // namespace

VOID EFIAPI
CxlCedtTableReadyToBoot (
  IN EFI_EVENT Event,
  IN VOID     *Context
)
{
  CXL_PLATFORM_PROTOCOL   *Cxl;
  EFI_ACPI_SDT_PROTOCOL   *Sdt;
  EFI_ACPI_TABLE_PROTOCOL *AcpiTable;
  VOID                    *Rsdp;
  CEDT_REPLACE_RESULT      Result;

  if (mCxlCedtTableRan) {
    return;
  }

  mCxlCedtTableRan = TRUE;
  if (mCxlCedtTableEvent != nullptr) {
    gBS->CloseEvent (mCxlCedtTableEvent);
    mCxlCedtTableEvent = nullptr;
  }

  if (EFI_ERROR (gBS->LocateProtocol (&gCxlPlatformProtocolGuid, nullptr, (VOID **)&Cxl))) {
    Cxl = nullptr;
  }

  if (EFI_ERROR (gBS->LocateProtocol (&gEfiAcpiSdtProtocolGuid, nullptr, (VOID **)&Sdt))) {
    Sdt = nullptr;
  }

  if (EFI_ERROR (gBS->LocateProtocol (&gEfiAcpiTableProtocolGuid, nullptr, (VOID **)&AcpiTable))) {
    AcpiTable = nullptr;
  }

  if (EFI_ERROR (EfiGetSystemConfigurationTable (&gEfiAcpi20TableGuid, &Rsdp))) {
    Rsdp = nullptr;
  }

  // The driver publishes nothing for a HOB it refused. The firmware's own
  // CEDT (a board's or an emulator's) may then name windows nobody vouched
  // for, and an OS would map them: the table gets no CFMWS at all, and its
  // host bridges stay.
  if (Cxl == nullptr) {
    DEBUG ((DEBUG_INFO, "[CXL] %a - no CxlPlatformProtocol: the CEDT gets no CFMWS\n", kEvent));
  }

  if ((Sdt == nullptr) && (AcpiTable != nullptr)) {
    DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - no ACPI SDT protocol to find the firmware's CEDT with: nothing changed\n", kEvent));
    return;
  }

  if (Sdt == nullptr) {
    DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - no ACPI table protocol: the firmware's CEDT stays\n", kEvent));
    return;
  }

  CedtReplaceFirmwareCedt (Cxl, Sdt, AcpiTable, Rsdp, &Result);
  LogComparison (Result);
  LogResult (Result);
  CedtReplaceFreeResult (&Result);
}

EFI_STATUS
EFIAPI
InitializeCxlCedtTable (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS Status;

  mCxlCedtTableRan = FALSE;
  Status           = gBS->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CxlCedtTableReadyToBoot, nullptr, &gEfiEventReadyToBootGuid, &mCxlCedtTableEvent);
  if (EFI_ERROR (Status)) {
    mCxlCedtTableEvent = nullptr;
    DEBUG ((DEBUG_ERROR, "[CXL] ERROR: %a - ready-to-boot event: %r\n", "InitializeCxlCedtTable", Status));
    return Status;
  }

  DEBUG ((DEBUG_INFO, "[CXL] %a - the CEDT is replaced at ready to boot\n", "InitializeCxlCedtTable"));
  return EFI_SUCCESS;
}
