/** @file
  The debug library in a build whose property mask has both the breakpoint
  (0x10) and the dead-loop (0x20) bit set: the breakpoint wins, so a failed
  assertion prints its line, breaks once and returns, without the fatal stop.
**/
#include <gtest/gtest.h>

#include <string>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugLib.h>
#include <Library/DebugSinkLib.h>
#include <Library/PrintErrorLevelLib.h>
}

namespace {

// The line goes to both UARTs, one breakpoint follows, and the routine
// returns: no pause loop, no fatal-error port write, no code report.
TEST (BothStopsBuildTest, BreakpointWinsOverDeadLoop)
{
  Emu::EmuMachine Machine;
  CxlTest::SetUpUartsAsFirmwareLeftThem (Machine);
  mPrintErrorLevelSystemTable = Machine.SystemTable ();
  Machine.InstallDebugSink (0xFFFFFFFF);
  DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  Machine.ClearPortLog ();

  DebugAssert ("Some/File.cpp", 42, "Value != 0");

  const std::string Line = "ASSERT [CxlPlatformDevice] Some/File.cpp(42): Value != 0\r\n";
  EXPECT_EQ (Machine.Com1 ().Transmitted, Line);
  EXPECT_EQ (Machine.Com2 ().Transmitted, Line);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 1u);
  EXPECT_EQ (Machine.Processor ().PauseCount, 0u);
  EXPECT_TRUE (Machine.SinkReports ().empty ());
  for (const Emu::PortAccess &Access : Machine.PortLog ()) {
    EXPECT_TRUE (CxlTest::IsUartPort (Access.Port)) << std::hex << Access.Port;
  }
}

}  // namespace
