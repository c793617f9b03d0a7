/** @file
  The platform's fatal stop: a short delay on the POST port, a code report
  to the debug sink, the two fatal-error port writes, then a pause loop.
**/
extern "C" {
#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/DebugSinkLib.h>
#include <Library/IoLib.h>
#include <Library/PlatformFatalHaltLib.h>
}

#define FATAL_HALT_DELAY_READS 200000
#define FATAL_HALT_DELAY_PORT  0x84
#define FATAL_HALT_REPORT_CODE 0xD4
#define FATAL_HALT_CODE_PORT   0xCB0
#define FATAL_HALT_CODE        0xD2
#define FATAL_HALT_LOOP_PORT   0xE8
#define FATAL_HALT_LOOP_MARKER 0x4C6F6F70  // "pooL" on ports 0xE8..0xEB

// Never inlined: the sink's datum is this routine's return address, which
// only exists while the stop is a real call.
__attribute__ ((noinline))
VOID EFIAPI
PlatformFatalHalt (
  VOID
)
{
  for (UINTN Index = 0; Index < FATAL_HALT_DELAY_READS; Index++) {
    IoRead8 (FATAL_HALT_DELAY_PORT);
  }

  // The datum tells the sink where in the caller the platform stopped.
  DebugSinkReportCode (FATAL_HALT_REPORT_CODE, (UINT64)(UINTN)RETURN_ADDRESS (0));
  IoWrite8 (FATAL_HALT_CODE_PORT, FATAL_HALT_CODE);
  IoWrite32 (FATAL_HALT_LOOP_PORT, FATAL_HALT_LOOP_MARKER);

  for (;;) {
    CpuPause ();
  }
}
