/** @file
  The debug library in a build whose property mask has both the breakpoint
  (0x10) and the dead-loop (0x20) bit set: the breakpoint wins, so a failed
  assertion prints its line, breaks once and returns, without the fatal stop.
**/
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugLib.h>
#include <Library/DebugSinkLib.h>
}

namespace {

// What a failed assertion did, checked in a child process: 0 when the line
// went to both UARTs, one breakpoint followed and the routine returned with
// nothing else on the ports and no code report; 1 when it returned
// otherwise; 3 when it reached the fatal stop's pause loop (it would never
// return), so a dead loop taken before the breakpoint fails here, not by
// the test's time limit.
void
FailAssertion ()
{
  Emu::EmuMachine Machine;
  CxlTest::SetUpUartsAsFirmwareLeftThem (Machine);
  mPrintErrorLevelSystemTable = Machine.SystemTable ();
  Machine.InstallDebugSink (0xFFFFFFFF);
  DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  Machine.ClearPortLog ();
  Machine.Processor ().OnPause = [] {
    std::fprintf (stderr, "the assertion took the fatal stop's pause loop\n");
    _exit (3);
  };

  DebugAssert ("Some/File.cpp", 42, "Value != 0");

  const std::string Line = "ASSERT [CxlPlatformDevice] Some/File.cpp(42): Value != 0\r\n";
  bool              Ok   = (Machine.Com1 ().Transmitted == Line) && (Machine.Com2 ().Transmitted == Line) && (Machine.Processor ().BreakpointCount == 1) && Machine.SinkReports ().empty ();
  for (const Emu::PortAccess &Access : Machine.PortLog ()) {
    Ok = Ok && CxlTest::IsUartPort (Access.Port);
  }
  if (!Ok) {
    std::fprintf (stderr, "unexpected assertion: %llu breakpoints, %zu sink reports, serial \"%s\"\n", (unsigned long long)Machine.Processor ().BreakpointCount, Machine.SinkReports ().size (), Machine.Com2 ().Transmitted.c_str ());
  }
  _exit (Ok ? 0 : 1);
}

// The line goes to both UARTs, one breakpoint follows, and the routine
// returns: no pause loop, no fatal-error port write, no code report.
TEST (BothStopsBuildDeathTest, BreakpointWinsOverDeadLoop)
{
  EXPECT_EXIT (FailAssertion (), ::testing::ExitedWithCode (0), "");
}

}  // namespace
