/** @file
  ACPI timer library, DXE flavour: settles the performance-counter
  frequency once at start-up, from the pre-DXE phase's HOB when there is one,
  otherwise by timing 363 ticks of the 3.579545 MHz ACPI PM timer against the
  time-stamp counter.

  The measurement is bounded: a timer that stops advancing (an absent timer
  reads all-ones), or one that keeps changing without ever getting 363 ticks
  ahead, ends it with a frequency of 0 and an error line, instead of hanging
  the boot with interrupts off.
**/
extern "C" {
#include <PiDxe.h>
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/TimerLib.h>

EFI_STATUS EFIAPI AcpiTimerLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

// 363 ticks of the ACPI timer last about 101.4 us; 363 * 9861 = 3,579,543.
#define ACPI_TIMER_CALIBRATION_TICKS 363
#define ACPI_TIMER_TICKS_TO_HZ       9861
#define ACPI_TIMER_COUNTER_MASK      0x00FFFFFF

// A running timer advances several ticks per port read; this many reads in
// a row without a change mean it is not running.
#define ACPI_TIMER_STUCK_READS 0x10000

// The whole measurement, in time-stamp-counter ticks: 363 timer ticks take
// half a million even at 5 GHz; 2^26 are 13 to 67 ms at 5 to 1 GHz.
#define ACPI_TIMER_CALIBRATION_TSC_LIMIT 0x4000000ULL

extern "C" {
UINT64 mPerformanceCounterFrequency = 0;
}

namespace {

UINTN
AcpiTimerPort (
  VOID
)
{
  return (UINTN)(PcdGet16 (PcdAcpiIoPortBaseAddress) & PcdGet16 (PcdAcpiIoPortBaseAddressMask)) + PcdGet16 (PcdAcpiPm1TmrOffset);
}

//
// Makes the ACPI I/O window decode when the build names the PCI device that
// owns it. With a BAR register offset of 0 the window is taken as decoded.
//
VOID
EnableAcpiIoSpace (
  VOID
)
{
  ASSERT (PcdGet16 (PcdAcpiIoPciBarRegisterOffset) != 0xFFFF);
  ASSERT (PcdGet16 (PcdAcpiIoPortBaseAddress) != 0xFFFF);
  if (PcdGet16 (PcdAcpiIoPciBarRegisterOffset) == 0) {
    return;
  }

  UINTN Device = PCI_LIB_ADDRESS (PcdGet8 (PcdAcpiIoPciBusNumber), PcdGet8 (PcdAcpiIoPciDeviceNumber), PcdGet8 (PcdAcpiIoPciFunctionNumber), 0);
  UINTN Enable = Device + PcdGet16 (PcdAcpiIoPciEnableRegisterOffset);
  if ((PciRead8 (Enable) & PcdGet8 (PcdAcpiIoBarEnableMask)) != PcdGet8 (PcdAcpiIoBarEnableMask)) {
    PciWrite16 (Device + PcdGet16 (PcdAcpiIoPciBarRegisterOffset), PcdGet16 (PcdAcpiIoPortBaseAddress) & PcdGet16 (PcdAcpiIoPortBaseAddressMask));
    PciOr8 (Enable, PcdGet8 (PcdAcpiIoBarEnableMask));
  }
}

//
// Times ACPI_TIMER_CALIBRATION_TICKS timer ticks with the time-stamp counter.
// Returns 0 when the timer does not advance.
//
UINT64
MeasureTscFrequency (
  VOID
)
{
  UINTN   TimerPort;
  UINT32  Target;
  UINT32  Current;
  UINT32  Previous;
  UINT32  StuckReads;
  UINT64  StartTsc;
  UINT64  EndTsc;
  BOOLEAN InterruptState;
  BOOLEAN Stuck;
  BOOLEAN Late;

  InterruptState = SaveAndDisableInterrupts ();

  TimerPort  = AcpiTimerPort ();
  Previous   = IoRead32 (TimerPort) & ACPI_TIMER_COUNTER_MASK;
  Target     = Previous + ACPI_TIMER_CALIBRATION_TICKS;
  StartTsc   = AsmReadTsc ();
  StuckReads = 0;
  Stuck      = FALSE;
  Late       = FALSE;
  for (;;) {
    Current = IoRead32 (TimerPort) & ACPI_TIMER_COUNTER_MASK;
    // The target is reached when the 24-bit distance to it turns negative.
    if (((Target - Current) & BIT23) != 0) {
      break;
    }

    if (Current == Previous) {
      if (++StuckReads >= ACPI_TIMER_STUCK_READS) {
        Stuck = TRUE;
        break;
      }
    } else {
      StuckReads = 0;
      Previous   = Current;
    }

    // A timer that changes but never gets far enough ahead is not stuck.
    if (AsmReadTsc () - StartTsc >= ACPI_TIMER_CALIBRATION_TSC_LIMIT) {
      Late = TRUE;
      break;
    }

    CpuPause ();
  }

  EndTsc = AsmReadTsc ();
  SetInterruptState (InterruptState);

  if (Stuck) {
    DEBUG ((DEBUG_ERROR, "[AcpiTimerLib] ERROR: PM timer at I/O port 0x%x does not advance; performance counter frequency is 0\n", (UINT32)TimerPort));
    return 0;
  }

  if (Late) {
    DEBUG ((DEBUG_ERROR, "[AcpiTimerLib] ERROR: PM timer at I/O port 0x%x does not count %u ticks in time; performance counter frequency is 0\n", (UINT32)TimerPort, ACPI_TIMER_CALIBRATION_TICKS));
    return 0;
  }

  return (EndTsc - StartTsc) * ACPI_TIMER_TICKS_TO_HZ;
}

}  // namespace

EFI_STATUS
EFIAPI
AcpiTimerLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EnableAcpiIoSpace ();

  CONST UINT8 *GuidHob = (CONST UINT8 *)GetFirstGuidHob (&gPerformanceCounterFrequencyHobGuid);
  if ((GuidHob != nullptr) && (GET_HOB_LENGTH (GuidHob) >= sizeof (EFI_HOB_GUID_TYPE) + sizeof (UINT64))) {
    mPerformanceCounterFrequency = ReadUnaligned64 ((CONST UINT64 *)GET_GUID_HOB_DATA (GuidHob));
    return EFI_SUCCESS;
  }

  // A HOB too short for its frequency is not read past its end; a GUID HOB
  // found always holds at least its header.
  if (GuidHob != nullptr) {
    DEBUG ((
      DEBUG_ERROR,
      "[AcpiTimerLib] ERROR: performance counter frequency HOB holds %d bytes, fewer than %d; measuring the timer\n",
      (UINT32)(GET_HOB_LENGTH (GuidHob) - sizeof (EFI_HOB_GUID_TYPE)),
      (UINT32)sizeof (UINT64)
    ));
  }

  mPerformanceCounterFrequency = MeasureTscFrequency ();

  return EFI_SUCCESS;
}

UINT64
EFIAPI
GetPerformanceCounter (
  VOID
)
{
  return AsmReadTsc ();
}

UINT64
EFIAPI
GetPerformanceCounterProperties (
  OUT UINT64 *StartValue OPTIONAL,
  OUT UINT64 *EndValue OPTIONAL
)
{
  // The time-stamp counter counts up through the whole 64-bit range.
  if (StartValue != nullptr) {
    *StartValue = 0;
  }

  if (EndValue != nullptr) {
    *EndValue = MAX_UINT64;
  }

  return mPerformanceCounterFrequency;
}

UINT64
EFIAPI
GetTimeInNanoSecond (
  IN UINT64 Ticks
)
{
  UINT64 Frequency = mPerformanceCounterFrequency;

  if (Frequency == 0) {
    return 0;
  }

  // Whole seconds and the remainder apart: the whole part overflows only
  // when the result does, and the remainder's product stays below 2^64 for
  // any frequency under 18 GHz.
  return (Ticks / Frequency) * 1000000000ULL + ((Ticks % Frequency) * 1000000000ULL) / Frequency;
}
