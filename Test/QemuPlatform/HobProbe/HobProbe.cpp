/** @file
  HobProbe: what the CXL QEMU platform's producers left for the driver,
  printed beside facts from sources those producers do not read, one line
  each on COM3, then the machine is powered off so that the boot ends:

    HobProbe: spt.acpi-pm-base 0x600
    HobProbe: acpi.fadt.pm1a-evt-blk 0x600
    HobProbe: timer.hz 2899999123
    HobProbe: tsc.hz 2900012345
    HobProbe: done

  The probe compares nothing itself: Test/QemuPlatform/HobProbeTest.py
  does, with what QEMU was told besides.
**/
extern "C" {
#include <Library/UefiRuntimeServicesTableLib.h>
}

#include "HobProbe.h"

namespace {

constexpr VOID (*mReaders[]) (VOID) = {
  ReportPlatformHobs,
  ReportProcessors,
  ReportAcpiTables,
  ReportTscRate,
};

}  // namespace

extern "C" EFI_STATUS EFIAPI
UefiMain (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  for (VOID (*Read) (VOID) : mReaders) {
    Read ();
  }

  Report ("done");
  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
