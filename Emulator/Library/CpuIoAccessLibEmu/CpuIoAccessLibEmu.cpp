/** @file
  Host instance of CpuIoAccessLib: every port, MMIO and CPU access goes to
  the current emulated machine. With no machine alive it aborts, naming the
  function, so a test that forgot its machine fails loudly.
**/
#include <cstdio>
#include <cstdlib>

#include <EmuCpu.h>
#include <EmuMachine.h>
extern "C" {
#include <Library/CpuIoAccessLib.h>
}

namespace {

// Looks the machine up afresh on each call, so accesses follow a test that destroys one machine
// and builds another. Callers pass their own __func__, since one evaluated in here would name this
// helper in the abort message.
Emu::EmuMachine &
Machine (const char *Function)
{
  Emu::EmuMachine *Current = Emu::EmuMachine::Current ();
  if (Current == nullptr) {
    std::fprintf (stderr, "%s: no current EmuMachine (construct one before touching hardware)\n", Function);
    std::abort ();
  }

  return *Current;
}

}  // namespace

extern "C" {

UINT8 EFIAPI
CpuIoPortRead8 (IN UINT16 Port)
{
  // The second argument is the width in bytes, not bits; the cast narrows PortRead's 32-bit result
  // to that width.
  return static_cast<UINT8> (Machine (__func__).PortRead (Port, 1));
}

UINT16 EFIAPI
CpuIoPortRead16 (IN UINT16 Port)
{
  return static_cast<UINT16> (Machine (__func__).PortRead (Port, 2));
}

UINT32 EFIAPI
CpuIoPortRead32 (IN UINT16 Port)
{
  return Machine (__func__).PortRead (Port, 4);
}

VOID EFIAPI
CpuIoPortWrite8 (IN UINT16 Port, IN UINT8 Value)
{
  Machine (__func__).PortWrite (Port, 1, Value);
}

VOID EFIAPI
CpuIoPortWrite16 (IN UINT16 Port, IN UINT16 Value)
{
  Machine (__func__).PortWrite (Port, 2, Value);
}

VOID EFIAPI
CpuIoPortWrite32 (IN UINT16 Port, IN UINT32 Value)
{
  Machine (__func__).PortWrite (Port, 4, Value);
}

UINT8 EFIAPI
CpuIoMmioRead8 (IN UINTN Address)
{
  // MmioRead returns 64 bits whatever the width, so the narrower reads cast down.
  return static_cast<UINT8> (Machine (__func__).MmioRead (Address, 1));
}

UINT16 EFIAPI
CpuIoMmioRead16 (IN UINTN Address)
{
  return static_cast<UINT16> (Machine (__func__).MmioRead (Address, 2));
}

UINT32 EFIAPI
CpuIoMmioRead32 (IN UINTN Address)
{
  return static_cast<UINT32> (Machine (__func__).MmioRead (Address, 4));
}

UINT64 EFIAPI
CpuIoMmioRead64 (IN UINTN Address)
{
  return Machine (__func__).MmioRead (Address, 8);
}

VOID EFIAPI
CpuIoMmioWrite8 (IN UINTN Address, IN UINT8 Value)
{
  Machine (__func__).MmioWrite (Address, 1, Value);
}

VOID EFIAPI
CpuIoMmioWrite16 (IN UINTN Address, IN UINT16 Value)
{
  Machine (__func__).MmioWrite (Address, 2, Value);
}

VOID EFIAPI
CpuIoMmioWrite32 (IN UINTN Address, IN UINT32 Value)
{
  Machine (__func__).MmioWrite (Address, 4, Value);
}

VOID EFIAPI
CpuIoMmioWrite64 (IN UINTN Address, IN UINT64 Value)
{
  Machine (__func__).MmioWrite (Address, 8, Value);
}

BOOLEAN EFIAPI
CpuIoGetInterruptFlag (VOID)
{
  return Machine (__func__).Processor ().InterruptsEnabled ? TRUE : FALSE;
}

VOID EFIAPI
CpuIoEnableInterrupts (VOID)
{
  Emu::Cpu &Cpu = Machine (__func__).Processor ();
  // Only a real change counts as a toggle: from the default enabled state, disable, disable,
  // enable gives 2, not 3.
  if (!Cpu.InterruptsEnabled) {
    Cpu.InterruptsEnabled = true;
    Cpu.InterruptToggles++;
  }
}

VOID EFIAPI
CpuIoDisableInterrupts (VOID)
{
  Emu::Cpu &Cpu = Machine (__func__).Processor ();
  if (Cpu.InterruptsEnabled) {
    Cpu.InterruptsEnabled = false;
    Cpu.InterruptToggles++;
  }
}

VOID EFIAPI
CpuIoPause (VOID)
{
  Emu::Cpu &Cpu = Machine (__func__).Processor ();
  Cpu.PauseCount++;
  // Pausing moves the clock that the PM timer model derives its count from, so a loop that polls
  // the timer and pauses sees time pass. Count and clock are updated before the callback, which
  // may not return here.
  Cpu.Tsc += Cpu.TscPerPause;
  // Calling an empty std::function would throw, so an unset callback is skipped.
  if (Cpu.OnPause) {
    Cpu.OnPause ();
  }
}

VOID EFIAPI
CpuIoBreakpoint (VOID)
{
  Emu::Cpu &Cpu = Machine (__func__).Processor ();
  // Unlike a pause, a breakpoint leaves the time-stamp counter alone.
  Cpu.BreakpointCount++;
  if (Cpu.OnBreakpoint) {
    Cpu.OnBreakpoint ();
  }
}

UINT64 EFIAPI
CpuIoReadTsc (VOID)
{
  Emu::Cpu &Cpu = Machine (__func__).Processor ();
  // Advancing before returning makes back-to-back reads differ: with the defaults a new machine
  // gives 1000050, then 1000100. With TscPerAccess at 0, a loop that only reads the counter would
  // never see it move.
  Cpu.Tsc += Cpu.TscPerAccess;
  return Cpu.Tsc;
}

}  // extern "C"
