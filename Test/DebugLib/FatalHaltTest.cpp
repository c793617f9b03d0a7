/** @file
  The platform's fatal stop: the port sequence, the code report to the sink,
  and the pause loop that never ends (observed by ending the process from
  the CPU model's pause hook, in a death-test child).
**/
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "CxlTestSupport.h"

#include <Library/DebugSinkLib.h>
#include <Library/PlatformFatalHaltLib.h>

namespace {

// Exits the child with 0 when the machine saw exactly the fatal stop's
// sequence; 1 otherwise, printing what differed.
[[noreturn]] void CheckAndExit (Emu::EmuMachine &Machine, bool WithSink)
{
  const std::vector<Emu::PortAccess> &Log = Machine.PortLog ();
  bool Ok = (Log.size () == 200000 + 2);
  for (size_t Index = 0; Ok && (Index < 200000); Index++) {
    Ok = (Log[Index] == Emu::PortAccess { false, 0x84, 1, 0xFF });
  }
  Ok = Ok && (Log[200000] == Emu::PortAccess { true, 0xCB0, 1, 0xD2 });
  Ok = Ok && (Log[200001] == Emu::PortAccess { true, 0xE8, 4, 0x4C6F6F70 });
  if (WithSink) {
    Ok = Ok && (Machine.SinkReports ().size () == 1) && (Machine.SinkReports ()[0].Code == 0xD4) &&
         (Machine.SinkReports ()[0].Datum != 0);
  }
  if (!Ok) {
    std::fprintf (stderr, "unexpected fatal stop: %zu port accesses, %zu reports\n", Log.size (), Machine.SinkReports ().size ());
  }
  _exit (Ok ? 0 : 1);
}

void HaltOn (bool WithSink)
{
  CxlTest::ResetModuleGlobals ();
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

}  // namespace
