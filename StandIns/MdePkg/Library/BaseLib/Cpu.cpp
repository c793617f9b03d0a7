/** @file
  BaseLib: CPU control, through the hardware seam.
**/
extern "C" {
#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/CpuIoAccessLib.h>
}

VOID EFIAPI
CpuBreakpoint (
  VOID
)
{
  CpuIoBreakpoint ();
}

VOID EFIAPI
CpuPause (
  VOID
)
{
  CpuIoPause ();
}

VOID EFIAPI
EnableInterrupts (
  VOID
)
{
  CpuIoEnableInterrupts ();
}

VOID EFIAPI
DisableInterrupts (
  VOID
)
{
  CpuIoDisableInterrupts ();
}

BOOLEAN
EFIAPI
GetInterruptState (
  VOID
)
{
  return CpuIoGetInterruptFlag ();
}

// Pass the result to SetInterruptState to end the section; nested sections then keep interrupts
// off until the outermost one restores them.
BOOLEAN
EFIAPI
SaveAndDisableInterrupts (
  VOID
)
{
  BOOLEAN InterruptState;

  // Read the state before disabling; afterwards it would read as FALSE and the caller could not
  // restore enabled interrupts.
  InterruptState = GetInterruptState ();
  DisableInterrupts ();
  return InterruptState;
}

BOOLEAN
EFIAPI
SetInterruptState (
  IN BOOLEAN InterruptState
)
{
  if (InterruptState) {
    EnableInterrupts ();
  } else {
    DisableInterrupts ();
  }

  return InterruptState;
}

UINT64
EFIAPI
AsmReadTsc (
  VOID
)
{
  return CpuIoReadTsc ();
}
