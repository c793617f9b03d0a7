/** @file
  A breakpoint handler for the driver's run: an assertion that ends in int3
  would stop the firmware in its exception handler; this one counts it and
  returns (int3 is a trap, so the driver resumes after it).
**/
extern "C" {
#include <Library/UefiBootServicesTableLib.h>
}

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

volatile UINTN mBreakpointCount = 0;

VOID EFIAPI
BreakpointHandler (
  IN INTN  ExceptionType,
  IN VOID *SystemContext
)
{
  mBreakpointCount = mBreakpointCount + 1;
}

}  // namespace

/// Without the CPU protocol the run goes on: an assertion then stops it.
EFI_STATUS
CatchBreakpoints (
  IN OUT CONSUMER_RUN &Run
)
{
  CONSUMER_CPU_ARCH_PROTOCOL *Cpu;
  EFI_STATUS                  Status;

  Cpu    = nullptr;
  Status = gBS->LocateProtocol (&gConsumerCpuArchProtocolGuid, nullptr, (VOID **)&Cpu);
  if (EFI_ERROR (Status) || (Cpu == nullptr)) {
    ReportError ("breakpoint", EFI_ERROR (Status) ? Status : EFI_NOT_FOUND, "no CPU architectural protocol");
    return EFI_SUCCESS;
  }

  Status = Cpu->RegisterInterruptHandler (Cpu, CONSUMER_EXCEPT_BREAKPOINT, BreakpointHandler);
  if (EFI_ERROR (Status)) {
    ReportError ("breakpoint", Status, "cannot register the breakpoint handler");
    return EFI_SUCCESS;
  }

  Run.Cpu = Cpu;
  return EFI_SUCCESS;
}

/// The count, then the firmware's own handling back.
EFI_STATUS
ReportBreakpoints (
  IN OUT CONSUMER_RUN &Run
)
{
  ReportBegin ("breakpoints");
  ReportNumber ("count", mBreakpointCount);
  ReportEnd ();

  if (Run.Cpu != nullptr) {
    Run.Cpu->RegisterInterruptHandler (Run.Cpu, CONSUMER_EXCEPT_BREAKPOINT, nullptr);
    Run.Cpu = nullptr;
  }

  return EFI_SUCCESS;
}
