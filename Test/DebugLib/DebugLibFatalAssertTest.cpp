/** @file
  The debug library in a build whose property mask has bit 0x10 clear and
  bit 0x20 set: a failed assertion prints its line and then enters the
  platform's fatal stop (observed from the CPU model's pause hook, in a
  death-test child).
**/
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugLib.h>
#include <Library/DebugSinkLib.h>
}

namespace {

// Exits the child with 0 when the assertion line went to both UARTs (and not
// to the sink) with no breakpoint, and the UART traffic was followed by
// exactly the fatal stop's port sequence and its code report.
[[noreturn]] void
CheckAndExit (Emu::EmuMachine &Machine)
{
  const std::string                   Line = "ASSERT [CxlPlatformDevice] Some/File.cpp(42): Value != 0\r\n";
  const std::vector<Emu::PortAccess> &Log  = Machine.PortLog ();
  const std::optional<size_t>         Halt = CxlTest::FatalHaltSequenceStart (Log);
  bool                                Ok   = (Machine.Com1 ().Transmitted == Line) && (Machine.Com2 ().Transmitted == Line) &&
            Machine.SinkWrites ().empty () && (Machine.Processor ().BreakpointCount == 0) &&
            Halt.has_value () && (*Halt > 0);
  for (size_t Index = 0; Ok && (Index < *Halt); Index++) {
    Ok = CxlTest::IsUartPort (Log[Index].Port);
  }
  Ok = Ok && (Machine.SinkReports ().size () == 1) && (Machine.SinkReports ()[0].Code == 0xD4);
  if (!Ok) {
    std::fprintf (stderr, "unexpected assertion stop: %zu port accesses, %llu breakpoints, serial \"%s\"\n", Log.size (), (unsigned long long)Machine.Processor ().BreakpointCount, Machine.Com2 ().Transmitted.c_str ());
  }
  _exit (Ok ? 0 : 1);
}

void
FailAssertion ()
{
  Emu::EmuMachine Machine;
  CxlTest::SetUpUartsAsFirmwareLeftThem (Machine);
  // The assertion line does not depend on the levels: let none through.
  mPrintErrorLevel            = 0;
  mPrintErrorLevelSystemTable = Machine.SystemTable ();
  Machine.InstallDebugSink (0xFFFFFFFF);
  DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  Machine.ClearPortLog ();
  Machine.Processor ().OnPause = [&Machine] {
    if (Machine.Processor ().PauseCount == 1000) {
      CheckAndExit (Machine);
    }
  };
  DebugAssert ("Some/File.cpp", 42, "Value != 0");
  std::fprintf (stderr, "DebugAssert returned\n");
  _exit (2);
}

// The property bits of this build: assertions and prints still enabled.
TEST (FatalAssertBuildTest, AssertAndPrintEnabled)
{
  EXPECT_TRUE (DebugAssertEnabled ());
  EXPECT_TRUE (DebugPrintEnabled ());
}

// The failed assertion's line, then the fatal stop: no breakpoint, no return.
TEST (FatalAssertDeathTest, LineThenFatalHalt)
{
  EXPECT_EXIT (FailAssertion (), ::testing::ExitedWithCode (0), "");
}

}  // namespace
