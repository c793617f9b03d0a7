/** @file
  The system-information protocol demanded at start-up.
**/
#include "SiliconFixture.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/SystemInfoLib.h>
}

namespace {

class SystemInfoTest : public SiliconFixture {};

// With the protocol installed the constructor keeps its interface, returns
// success and prints nothing.
TEST_F (SystemInfoTest, Found)
{
  static uint32_t Interface = 0x1234;
  Machine.InstallProtocol (nullptr, gSystemInfoProtocolGuid, &Interface);
  Start (Emu::HobListBuilder ());
  EXPECT_EQ (SystemInfoLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);
  EXPECT_EQ (mSystemInfoProtocol, &Interface);
  EXPECT_TRUE (Machine.SinkWrites ().empty ());
  EXPECT_EQ (Machine.Com1 ().Transmitted, "");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "");
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

// Without it the lookup's status is reported through the assertion path and
// returned; the pointer stays null.
TEST_F (SystemInfoTest, Absent)
{
  Start (Emu::HobListBuilder ());
  EXPECT_EQ (SystemInfoLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()), EFI_NOT_FOUND);
  EXPECT_EQ (mSystemInfoProtocol, nullptr);
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n" });
  EXPECT_EQ (Assertions (), std::vector<std::string>{ "!(((INTN)(RETURN_STATUS)(Status)) < 0)" });
}

}  // namespace
