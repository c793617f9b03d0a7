/** @file
  The TSC's rate timed against the HPET at 0xFED00000, a clock the
  platform's PEIM does not use for it (it times the TSC against the ACPI PM
  timer). OVMF leaves the HPET's counter off: it is started here if need be
  and put back as it was. The median of a few windows is the rate, so one
  window stretched by the host does not move it.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
}

#include "HobProbe.h"

namespace {

constexpr UINTN  HPET_BASE         = 0xFED00000;
constexpr UINTN  HPET_CAPABILITIES = HPET_BASE + 0x000;
constexpr UINTN  HPET_PERIOD       = HPET_BASE + 0x004;  // femtoseconds a tick
constexpr UINTN  HPET_CONFIG       = HPET_BASE + 0x010;
constexpr UINTN  HPET_COUNTER      = HPET_BASE + 0x0F0;
constexpr UINT32 HPET_ENABLE       = BIT0;
constexpr UINT32 HPET_COUNTER_64   = BIT13;
// The HPET's own bound on its period: 100 ns.
constexpr UINT32 HPET_MAX_PERIOD_FS = 100000000;

constexpr UINT64 WINDOW_NS = 20000000;  // 20 ms
constexpr UINT32 WINDOWS   = 5;
// A counter that does not move for this many reads is stopped.
constexpr UINT32 MAX_UNCHANGED_READS = 1000000;
// Past this the product below would overflow: 18 GHz over 20 ms.
constexpr UINT64 MAX_TSC_TICKS = 18000000000ULL / (1000000000ULL / WINDOW_NS);

struct HPET {
  UINT32 PeriodFs;
  UINT64 Mask;
};

UINT64
ReadCounter (
  IN CONST HPET &Hpet
)
{
  return ((Hpet.Mask == MAX_UINT64) ? MmioRead64 (HPET_COUNTER) : MmioRead32 (HPET_COUNTER)) & Hpet.Mask;
}

/// The TSC's rate in Hz over one window, or 0 when the counter stops.
UINT64
TimeWindow (
  IN CONST HPET &Hpet
)
{
  UINT64 Ticks     = DivU64x32 (MultU64x32 (WINDOW_NS, 1000000), Hpet.PeriodFs);
  UINT64 Start     = ReadCounter (Hpet);
  UINT64 StartTsc  = AsmReadTsc ();
  UINT64 Last      = Start;
  UINT64 Elapsed   = 0;
  UINT32 Unchanged = 0;

  while (Elapsed < Ticks) {
    UINT64 Now = ReadCounter (Hpet);
    if (Now == Last) {
      if (++Unchanged == MAX_UNCHANGED_READS) {
        return 0;
      }

      continue;
    }

    Unchanged = 0;
    Last      = Now;
    Elapsed   = (Now - Start) & Hpet.Mask;
  }

  UINT64 Tsc = AsmReadTsc () - StartTsc;
  UINT64 Ns  = DivU64x32 (MultU64x32 (Elapsed, Hpet.PeriodFs), 1000000);
  if ((Ns == 0) || (Tsc > MAX_TSC_TICKS)) {
    return 0;
  }

  return DivU64x64Remainder (MultU64x32 (Tsc, 1000000000), Ns, nullptr);
}

}  // namespace

VOID
ReportTscRate (
  VOID
)
{
  UINT32 Capabilities = MmioRead32 (HPET_CAPABILITIES);
  UINT32 Period       = MmioRead32 (HPET_PERIOD);
  if ((Capabilities == MAX_UINT32) || (Period == 0) || (Period > HPET_MAX_PERIOD_FS)) {
    Report ("hpet none: capabilities 0x%08x, period %u fs", Capabilities, Period);
    return;
  }

  HPET Hpet = { Period, ((Capabilities & HPET_COUNTER_64) != 0) ? MAX_UINT64 : MAX_UINT32 };
  Report ("hpet.vendor 0x%04x period-fs %u counter-bits %u", Capabilities >> 16, Period, (Hpet.Mask == MAX_UINT64) ? 64 : 32);

  UINT32 Config = MmioRead32 (HPET_CONFIG);
  Report ("hpet.counter-was %a", ((Config & HPET_ENABLE) != 0) ? "on" : "off");
  if ((Config & HPET_ENABLE) == 0) {
    MmioWrite32 (HPET_CONFIG, Config | HPET_ENABLE);
  }

  // The first window runs the loop once cold; it is not counted.
  UINT64  Rates[WINDOWS];
  BOOLEAN Stopped = (TimeWindow (Hpet) == 0);
  for (UINT32 Index = 0; (Index < WINDOWS) && !Stopped; Index++) {
    Rates[Index] = TimeWindow (Hpet);
    Stopped      = (Rates[Index] == 0);
  }

  MmioWrite32 (HPET_CONFIG, Config);
  if (Stopped) {
    Report ("tsc none: the HPET's counter does not advance");
    return;
  }

  for (UINT32 Index = 1; Index < WINDOWS; Index++) {
    for (UINT32 At = Index; (At > 0) && (Rates[At - 1] > Rates[At]); At--) {
      UINT64 Swap   = Rates[At];
      Rates[At]     = Rates[At - 1];
      Rates[At - 1] = Swap;
    }
  }

  Report ("tsc.hz %lu", Rates[WINDOWS / 2]);
  Report ("tsc.windows %u of %lu ns: %lu to %lu Hz", WINDOWS, WINDOW_NS, Rates[0], Rates[WINDOWS - 1]);
}
