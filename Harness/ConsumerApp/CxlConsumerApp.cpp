/** @file
  The consumer application of the real-firmware harness. Booted by the
  firmware from the ESP, it reads the run plan and the driver image from its
  own volume, prepares the platform as the plan says, loads and starts the
  driver, uses CxlPlatformProtocol as a consumer would, reports every step
  as a JSON line (see REPORT.md), then shuts down, or, when the plan asks,
  hands the machine over to Linux.

  The run is the phase table below, in order; the first phase that fails
  ends it. A new step is a new file holding its phase function, declared in
  ConsumerApp.h, and a new row.
**/
extern "C" {
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
}

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr UINT32 REPORT_VERSION = 1;

constinit CONST CONSUMER_PHASE mPhases[] = {
  // What the boot volume holds.
  { "volume", FindBootVolume, nullptr },
  { "plan", ReadPlan, nullptr },
  { "images", ReadImages, nullptr },
  // The platform the plan describes, before the driver looks at it.
  { "cmos", WriteCmosBytes, nullptr },
  { "sink", InstallRecordingSink, WithdrawRecordingSink },
  { "host-data", InstallHostData, WithdrawHostData },
  { "system-info", InstallSystemInfo, WithdrawSystemInfo },
  { "hob-list", InstallPlanHobList, nullptr },
  { "cedt-from-firmware", FillCedtHobFromFirmware, nullptr },
  { "breakpoints", CatchBreakpoints, nullptr },
  // The driver, and the consumer's view of it.
  { "driver", StartDriver, nullptr },
  { "exchange", ExchangeWithProtocol, nullptr },
  { "cedt-table", BuildPlatformCedt, nullptr },
  { "host-data-seen", ReportHostData, nullptr },
  { "debug-mask", ExchangeDebugMask, nullptr },
  { "second-load", StartDriverAgain, nullptr },
  // What was recorded, then the firmware as it was.
  { "sink-texts", ReportRecordedSink, nullptr },
  { "breakpoint-count", ReportBreakpoints, nullptr },
  { "restore", RestoreHobList, nullptr },
  // Linux last, with the firmware's HOB list back: started once the report ends.
  { "linux", LoadLinux, nullptr },
};

}  // namespace

extern "C" EFI_STATUS EFIAPI CxlConsumerAppEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The application's own constructor list: the two table libraries it links
// (what a build's AutoGen.h declares for the module).
extern "C" EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
extern "C" EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

EFI_STATUS
EFIAPI
CxlConsumerAppEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  CONSUMER_RUN Run = {};
  EFI_STATUS   Status;
  UINTN        Ran;

  UefiBootServicesTableLibConstructor (ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor (ImageHandle, SystemTable);

  ReportInit ();
  ReportBegin ("app");
  ReportNumber ("version", REPORT_VERSION);
  ReportEnd ();

  Status = EFI_SUCCESS;
  for (Ran = 0; (Ran < ARRAY_SIZE (mPhases)) && !EFI_ERROR (Status); Ran++) {
    Status = mPhases[Ran].Run (Run);
  }

  ReportBegin ("done");
  ReportEnd ();
  if (Run.Kernel != nullptr) {
    StartLinux (Run);
  }

  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, nullptr);

  // Reached only if the reset returned: withdraw what points into this
  // image before the firmware unloads it.
  while (Ran > 0) {
    Ran--;
    if (mPhases[Ran].Withdraw != nullptr) {
      mPhases[Ran].Withdraw (Run);
    }
  }

  return Status;
}
