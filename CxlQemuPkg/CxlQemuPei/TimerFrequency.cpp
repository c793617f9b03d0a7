/** @file
  The timer-frequency HOB: the time-stamp counter's rate, timed against
  q35's ACPI PM timer where the LPC bridge decodes it (OVMF puts the block
  at 0x600, not where the driver's build looks). The driver then reads no
  timer port at all.
**/
extern "C" {
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/IoLib.h>
}

#include "CxlQemuPei.h"

namespace {

constexpr UINT32 PM_TIMER_OFFSET = 0x08;
constexpr UINT32 PM_TIMER_HZ     = 3579545;
constexpr UINT32 PM_TIMER_MASK   = 0xFFFFFF;  // 24 bits on q35
constexpr UINT32 TIMED_TICKS     = 35795;     // 10 ms
// A timer that does not move for this many reads is not there.
constexpr UINT32 MAX_UNCHANGED_READS = 65536;

}  // namespace

EFI_STATUS
ProduceTimerFrequencyHob (
  IN CONST CXL_QEMU_MACHINE &Machine
)
{
  if (Machine.AcpiPmBase == 0) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: no ACPI PM timer is decoded (not a q35 LPC bridge, or ACPI I/O off)\n"));
    return EFI_NOT_FOUND;
  }

  UINTN  Port      = (UINTN)Machine.AcpiPmBase + PM_TIMER_OFFSET;
  UINT32 Start     = IoRead32 (Port) & PM_TIMER_MASK;
  UINT32 Last      = Start;
  UINT32 Unchanged = 0;
  UINT32 Elapsed   = 0;
  UINT64 Tsc       = AsmReadTsc ();

  while (Elapsed < TIMED_TICKS) {
    UINT32 Now = IoRead32 (Port) & PM_TIMER_MASK;
    if (Now == Last) {
      if (++Unchanged == MAX_UNCHANGED_READS) {
        DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: the ACPI PM timer at 0x%x does not advance\n", (UINT32)Port));
        return EFI_DEVICE_ERROR;
      }

      continue;
    }

    Unchanged = 0;
    Last      = Now;
    Elapsed   = (Now - Start) & PM_TIMER_MASK;
  }

  UINT64 Hz = DivU64x32 (MultU64x32 (AsmReadTsc () - Tsc, PM_TIMER_HZ), Elapsed);
  if (BuildGuidDataHob (&gPerformanceCounterFrequencyHobGuid, &Hz, sizeof (Hz)) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  DEBUG ((DEBUG_INFO, "CxlQemuPei: timer-frequency HOB: %Lu Hz (PM timer at 0x%x)\n", Hz, (UINT32)Port));
  return EFI_SUCCESS;
}
