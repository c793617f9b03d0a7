/** @file
  The emulated machine's CPU model, which the host instance of
  CpuIoAccessLib drives (interrupt flag, pause, breakpoint, time-stamp
  counter).
**/
#ifndef EMU_CPU_H_
#define EMU_CPU_H_

#include <cstdint>
#include <functional>

namespace Emu {

/// The CPU model: interrupt flag, pause and breakpoint counts, a time-stamp
/// counter that advances by TscPerPause on each pause and TscPerAccess on
/// each port access or TSC read.
struct Cpu {
  bool     InterruptsEnabled = true;
  uint64_t PauseCount        = 0;
  uint64_t BreakpointCount   = 0;
  uint64_t Tsc               = 1000000;
  uint64_t TscHz             = 2000000000;  // the model's clock, for the PM timer
  uint64_t TscPerPause       = 100;
  uint64_t TscPerAccess      = 50;
  uint64_t InterruptToggles  = 0;  // every change of the interrupt flag
  /// Called on each breakpoint / pause after counting (may end a test).
  std::function<void ()> OnBreakpoint;
  std::function<void ()> OnPause;
};

}  // namespace Emu

#endif  // EMU_CPU_H_
