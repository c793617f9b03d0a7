/** @file
  A started driver over a given CEDT payload, reached through the published
  protocol as a consumer would.
**/
#ifndef CXL_OPERATION_FIXTURE_H_
#define CXL_OPERATION_FIXTURE_H_

#include <gtest/gtest.h>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugSinkLib.h>
}

class OperationFixture : public ::testing::Test {
 protected:
  // Publishes the protocol over Payload (placed at an unaligned-sensitive
  // 8-aligned HOB like real firmware) and returns it, or nullptr when the
  // start kept no record, which the operations would read through.
  CXL_PLATFORM_PROTOCOL *Publish (const CxlTest::CedtPayload &Payload, uint32_t SinkMask = 0xFFFFFFFF)
  {
    CxlTest::BootScenario Scenario;
    Scenario.CedtPayload = Payload.Build ();
    Scenario.SinkMask    = SinkMask;
    uint8_t *HobList     = CxlTest::Prepare (Machine, Scenario);
    CxlTest::UseMachineTablesAndSink (Machine, HobList);
    EXPECT_EQ (InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);
    EXPECT_NE (mCxlCedtData, nullptr);
    if (mCxlCedtData == nullptr) {
      return nullptr;
    }

    SinkBaseline    = Machine.SinkWrites ().size ();
    VOID *Interface = nullptr;
    EXPECT_EQ (Machine.BootServices ()->LocateProtocol (&gCxlPlatformProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
    return (CXL_PLATFORM_PROTOCOL *)Interface;
  }

  // Lines the sink received since the protocol was published.
  std::vector<std::string> NewLines () const
  {
    std::vector<std::string> Lines = CxlTest::SinkLines (Machine);
    return std::vector<std::string> (Lines.begin () + (long)SinkBaseline, Lines.end ());
  }

  Emu::EmuMachine Machine;
  size_t          SinkBaseline = 0;
};

#endif  // CXL_OPERATION_FIXTURE_H_
