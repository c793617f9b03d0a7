/** @file
  The driver image off the boot volume, loaded and started (and once more at
  the end when the plan asks), and the start-up timing against the two
  yardstick images when the plan asks for it.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

struct IMAGE_FILE {
  CONST char16_t *Name;  ///< a UCS-2 literal; CHAR16 * once cast
  BOOT_FILE CONSUMER_RUN::*Slot;
  BOOLEAN                  ForTiming;  ///< read only for a plan that times the start
};

constexpr IMAGE_FILE IMAGE_FILES[] = {
  { u"\\CxlPlatformDevice.efi", &CONSUMER_RUN::Driver, FALSE },
  { u"\\NoOpDriver.efi", &CONSUMER_RUN::NoOp, TRUE },
  { u"\\FirmwareWorkDriver.efi", &CONSUMER_RUN::Work, TRUE },
};

/// Time-stamp counter ticks of one timed start.
struct START_TICKS {
  UINT64 Whole;  ///< LoadImage to the return of StartImage
  UINT64 Load;   ///< LoadImage alone
};

EFI_HANDLE
LoadAndStartDriver (
  IN CONST BOOT_FILE &Image,
  IN UINT64           Pass,
  OUT START_TICKS    *Ticks = nullptr
)
{
  EFI_HANDLE Handle;
  EFI_STATUS Status;
  UINTN      ExitDataSize;
  CHAR16    *ExitData;
  UINT64     Start;
  UINT64     Loaded;

  Handle = nullptr;
  Start  = AsmReadTsc ();
  Status = gBS->LoadImage (FALSE, gImageHandle, nullptr, Image.Data, Image.Size, &Handle);
  Loaded = AsmReadTsc ();

  ReportBegin ("load");
  ReportHex64 ("status", Status);
  ReportNumber ("pass", Pass);
  ReportEnd ();
  if (EFI_ERROR (Status)) {
    return nullptr;
  }

  ExitDataSize = 0;
  ExitData     = nullptr;
  // The load report above is written between the two calls: time only the
  // firmware's work, so restart the clock around StartImage and add LoadImage's.
  UINT64 Begin = AsmReadTsc ();
  Status       = gBS->StartImage (Handle, &ExitDataSize, &ExitData);
  if (Ticks != nullptr) {
    Ticks->Whole = (AsmReadTsc () - Begin) + (Loaded - Start);
    Ticks->Load  = Loaded - Start;
  }

  ReportBegin ("start");
  ReportHex64 ("status", Status);
  ReportNumber ("pass", Pass);
  ReportEnd ();
  ConsumerFreePool (ExitData);
  return Handle;
}

/// Loads and starts a yardstick image, unloading it again when asked.
VOID
TimeYardstick (
  IN CONST BOOT_FILE &Image,
  IN BOOLEAN          Unload,
  OUT START_TICKS    *Ticks
)
{
  EFI_HANDLE Handle = nullptr;
  UINT64     Start  = AsmReadTsc ();

  if (!EFI_ERROR (gBS->LoadImage (FALSE, gImageHandle, nullptr, Image.Data, Image.Size, &Handle))) {
    Ticks->Load = AsmReadTsc () - Start;
    gBS->StartImage (Handle, nullptr, nullptr);
    Ticks->Whole = AsmReadTsc () - Start;
    if (Unload) {
      gBS->UnloadImage (Handle);
    }
  }
}

}  // namespace

EFI_STATUS
ReadImages (
  IN OUT CONSUMER_RUN &Run
)
{
  BOOLEAN Timing = PlanHas (Run.Plan, CXL_RUN_PLAN_TIME_AGAINST_NOOP);

  for (CONST IMAGE_FILE &Image : IMAGE_FILES) {
    if (Image.ForTiming && !Timing) {
      continue;
    }

    EFI_STATUS Status = ReadBootFile (Run, (CONST CHAR16 *)Image.Name, &(Run.*Image.Slot));
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }

  return EFI_SUCCESS;
}

/// A load or start that fails is reported and the run goes on: the report shows what follows.
EFI_STATUS
StartDriver (
  IN OUT CONSUMER_RUN &Run
)
{
  if (!PlanHas (Run.Plan, CXL_RUN_PLAN_TIME_AGAINST_NOOP) || (Run.NoOp.Data == nullptr) || (Run.Work.Data == nullptr)) {
    Run.DriverHandle = LoadAndStartDriver (Run.Driver, 1);
    return EFI_SUCCESS;
  }

  START_TICKS NoOpBefore = {};
  START_TICKS Driver     = {};
  START_TICKS Work       = {};
  START_TICKS NoOpAfter  = {};

  // The firmware-work image goes after the driver, so the driver starts in
  // the same firmware state as without the timing; it stays resident.
  TimeYardstick (Run.NoOp, TRUE, &NoOpBefore);
  Run.DriverHandle = LoadAndStartDriver (Run.Driver, 1, &Driver);
  TimeYardstick (Run.Work, FALSE, &Work);
  TimeYardstick (Run.NoOp, TRUE, &NoOpAfter);

  ReportBegin ("timing");
  ReportNumber ("noop_before", NoOpBefore.Whole);
  ReportNumber ("driver", Driver.Whole);
  ReportNumber ("noop_after", NoOpAfter.Whole);
  ReportNumber ("firmware_work", Work.Whole);
  ReportNumber ("noop_before_load", NoOpBefore.Load);
  ReportNumber ("driver_load", Driver.Load);
  ReportNumber ("noop_after_load", NoOpAfter.Load);
  ReportNumber ("firmware_work_load", Work.Load);
  ReportEnd ();
  return EFI_SUCCESS;
}

EFI_STATUS
StartDriverAgain (
  IN OUT CONSUMER_RUN &Run
)
{
  if (PlanHas (Run.Plan, CXL_RUN_PLAN_LOAD_TWICE)) {
    LoadAndStartDriver (Run.Driver, 2);
  }

  return EFI_SUCCESS;
}
