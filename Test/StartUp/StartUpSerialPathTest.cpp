/** @file
  Start-up of an image whose UART sits behind a PCI path that leads nowhere:
  the serial constructor, a base-form one, fails and is reported with the
  base-form text; start-up goes on.
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"

extern "C" {
#include <Library/UefiDriverEntryPoint.h>
}

namespace {

// The bridge reads secondary bus 0, so there is no UART base: the base-form
// report reaches the sink (the serial output has nowhere to go), then the
// assertion breaks, and the driver still starts.
TEST (StartUpSerialPathTest, BaseFormErrorReported)
{
  Emu::EmuMachine       Machine;
  CxlTest::BootScenario Scenario;
  Scenario.CedtPayload = CxlTest::DefaultPayload ().Build ();
  Scenario.SinkMask    = 0x80000000;
  CxlTest::Prepare (Machine, Scenario);

  EXPECT_EQ (_ModuleEntryPoint (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);
  EXPECT_EQ (CxlTest::SinkLines (Machine), (std::vector<std::string>{ "\r\nASSERT_RETURN_ERROR (Status = Device Error)\r\n", "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n" }));
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 1u);
  EXPECT_TRUE (Machine.Com2 ().Transmitted.empty ());
}

}  // namespace
