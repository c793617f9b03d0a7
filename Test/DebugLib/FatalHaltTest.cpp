/** @file
  The platform's fatal stop: the port sequence, the code report to the sink,
  and the pause loop that never ends (observed by ending the process from
  the CPU model's pause hook, in a death-test child).
**/
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugSinkLib.h>
#include <Library/PlatformFatalHaltLib.h>
}

namespace {

// Whether the port log is exactly the fatal stop's sequence.
bool
PortSequenceSeen (const Emu::EmuMachine &Machine)
{
  return CxlTest::FatalHaltSequenceStart (Machine.PortLog ()) == std::optional<size_t> (0);
}

// Exits the child with 0 when the machine saw exactly the fatal stop's
// sequence; 1 otherwise, printing what differed.
[[noreturn]] void
CheckAndExit (Emu::EmuMachine &Machine, bool WithSink)
{
  const std::vector<Emu::PortAccess> &Log = Machine.PortLog ();
  bool                                Ok  = PortSequenceSeen (Machine);
  if (WithSink) {
    Ok = Ok && (Machine.SinkReports ().size () == 1) && (Machine.SinkReports ()[0].Code == 0xD4) &&
         (Machine.SinkReports ()[0].Datum != 0);
  }
  if (!Ok) {
    std::fprintf (stderr, "unexpected fatal stop: %zu port accesses, %zu reports\n", Log.size (), Machine.SinkReports ().size ());
  }
  _exit (Ok ? 0 : 1);
}

void
HaltOn (bool WithSink)
{
  Emu::EmuMachine Machine;
  if (WithSink) {
    Machine.InstallDebugSink (0);
  }
  DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  Machine.ClearPortLog ();
  // The loop must keep pausing: end the child only after many passes.
  Machine.Processor ().OnPause = [&Machine, WithSink] {
    if (Machine.Processor ().PauseCount == 1000) {
      CheckAndExit (Machine, WithSink);
    }
  };
  PlatformFatalHalt ();
  std::fprintf (stderr, "PlatformFatalHalt returned\n");
  _exit (2);
}

// Without a sink: 200000 reads of port 0x84, 0xD2 to 0xCB0, 0x4C6F6F70 to
// 0xE8 in one 32-bit write, then pauses without end.
TEST (FatalHaltDeathTest, PortSequenceWithoutSink)
{
  EXPECT_EXIT (HaltOn (false), ::testing::ExitedWithCode (0), "");
}

// With a sink, the code 0xD4 and the caller's return address are reported once.
TEST (FatalHaltDeathTest, ReportsToSink)
{
  EXPECT_EXIT (HaltOn (true), ::testing::ExitedWithCode (0), "");
}

#if defined(__x86_64__)

// A sink of the test's own: ReportCode notes its code and datum and how many
// port accesses the machine had seen when the report came.
struct HaltReport {
  uint64_t Code;
  uint64_t Datum;
  size_t   PortAccesses;
};

std::vector<HaltReport> gHaltReports;
uintptr_t               gExpectedReturn = 0;

VOID EFIAPI
IgnoredWrite (CONST CHAR8 *, UINTN)
{}

EFI_STATUS EFIAPI
UnusedMember (VOID)
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI
NotingReportCode (UINTN Code, UINT64 Datum)
{
  gHaltReports.push_back ({ Code, Datum, Emu::EmuMachine::Current ()->PortLog ().size () });
  return EFI_SUCCESS;
}

UINTN EFIAPI
NoLevels (UINTN)
{
  return 0;
}

// Calls the fatal stop from a call site whose return address is known: the
// address of label 1, just after the call, is kept in gExpectedReturn. The
// stack is aligned and the callee's home space reserved as the UEFI calling
// convention wants; the call never comes back.
[[noreturn]] __attribute__ ((noinline)) void
HaltFromKnownCallSite ()
{
  __asm__ volatile(
    "leaq 1f(%%rip), %%rax\n\t"
    "movq %%rax, %0\n\t"
    "andq $-16, %%rsp\n\t"
    "subq $256, %%rsp\n\t"
    "callq *%1\n"
    "1:\n\t"
    "ud2\n\t"
    : "=m"(gExpectedReturn)
    : "r"(&PlatformFatalHalt)
    : "rax", "memory"
  );
  __builtin_unreachable ();
}

void
HaltWithNotingSink ()
{
  gHaltReports.clear ();
  Emu::EmuMachine                Machine;
  static Emu::DebugSinkInterface Sink = { IgnoredWrite, UnusedMember, UnusedMember, UnusedMember, NotingReportCode, NoLevels };
  Machine.InstallProtocol (nullptr, Emu::DebugSinkGuid, &Sink);
  DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  Machine.ClearPortLog ();
  Machine.Processor ().OnPause = [&Machine] {
    if (Machine.Processor ().PauseCount != 1000) {
      return;
    }
    bool Ok = PortSequenceSeen (Machine) && (gHaltReports.size () == 1) && (gHaltReports[0].Code == 0xD4) &&
              (gHaltReports[0].Datum == gExpectedReturn) && (gHaltReports[0].PortAccesses == 200000);
    if (!Ok) {
      std::fprintf (stderr, "unexpected report: %zu reports, datum %#llx (expected %#llx), after %zu port accesses\n", gHaltReports.size (), gHaltReports.empty () ? 0ull : (unsigned long long)gHaltReports[0].Datum, (unsigned long long)gExpectedReturn, gHaltReports.empty () ? (size_t)0 : gHaltReports[0].PortAccesses);
    }
    _exit (Ok ? 0 : 1);
  };
  HaltFromKnownCallSite ();
}

// The report carries the return address in the caller, exactly, and comes
// after the 200000 reads of port 0x84 and before the write to port 0xCB0.
TEST (FatalHaltDeathTest, ReportsCallersReturnAddressBetweenDelayAndPortWrites)
{
  EXPECT_EXIT (HaltWithNotingSink (), ::testing::ExitedWithCode (0), "");
}

#endif

}  // namespace
