/** @file
  Publication of CxlPlatformProtocol from the CEDT HOB: statuses, lines and
  their levels, what is installed on which handle, and what stays allocated.
**/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "FaultGuard.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugSinkLib.h>
#include <Protocol/DevicePath.h>
}

namespace {

using CxlTest::BootScenario;
using CxlTest::CedtPayload;

const std::string kInstallSuccess = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n";

class InitializeTest : public ::testing::Test {
 protected:
  // Runs the driver's initialization on a machine prepared as Scenario says,
  // with the table libraries and the sink lookup done as start-up does.
  EFI_STATUS Start (const BootScenario &Scenario)
  {
    HobList = CxlTest::Prepare (Machine, Scenario);
    CxlTest::UseMachineTablesAndSink (Machine, HobList);
    AllocationsBefore = Machine.Outstanding ().size ();
    return StartDriver ();
  }

  // The driver's start on the machine as it is. A check that lets a broken
  // HOB through makes the start read past it: a fault there fails this test
  // alone (EFI_ABORTED).
  EFI_STATUS StartDriver ()
  {
    EFI_STATUS Status = EFI_ABORTED;
    CxlTest::RunCatchingFaults ("the driver's start", [&] { Status = InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ()); });
    return Status;
  }

  static BootScenario WithPayload (const std::vector<uint8_t> &Payload, uint32_t SinkMask = 0xFFFFFFFF)
  {
    BootScenario Scenario;
    Scenario.CedtPayload = Payload;
    Scenario.SinkMask    = SinkMask;
    return Scenario;
  }

  // Nothing of the driver is on any handle and nothing stayed allocated.
  void ExpectNothingPublished ()
  {
    EXPECT_TRUE (Machine.HandlesWith (gCxlPlatformProtocolGuid).empty ());
    EXPECT_TRUE (Machine.HandlesWith (gEfiDevicePathProtocolGuid).empty ());
    EXPECT_EQ (Machine.Outstanding ().size (), AllocationsBefore);
  }

  Emu::EmuMachine Machine;
  uint8_t        *HobList           = nullptr;
  size_t          AllocationsBefore = 0;
};

// A successful start installs the record and the device path together on one
// new handle (not the image handle) and keeps the payload pointer.
TEST_F (InitializeTest, PublishesProtocolAndDevicePathOnNewHandle)
{
  ASSERT_EQ (Start (WithPayload (CxlTest::DefaultPayload ().Build ())), EFI_SUCCESS);

  std::vector<EFI_HANDLE> Handles = Machine.HandlesWith (gCxlPlatformProtocolGuid);
  ASSERT_EQ (Handles.size (), 1u);
  EXPECT_NE (Handles[0], Machine.ImageHandle ());
  EXPECT_EQ (Machine.ProtocolCount (Handles[0]), 2u);
  EXPECT_EQ (Machine.InterfaceOn (Handles[0], gCxlPlatformProtocolGuid), &mCxlPlatformProtocol);
  EXPECT_EQ (Machine.InterfaceOn (Handles[0], gEfiDevicePathProtocolGuid), mCxlPlatformDevicePath);

  EXPECT_EQ (mCxlPlatformProtocol.Revision, 0x10000u);
  EXPECT_EQ (mCxlPlatformProtocol.GetQtqId, &CxlPlatformGetQtqId);
  EXPECT_EQ (mCxlPlatformProtocol.GetCfmwsCount, &CxlPlatformGetCfmwsCount);
  EXPECT_EQ (mCxlPlatformProtocol.GetCfmwsData, &CxlPlatformGetCfmwsData);
}

// The payload pointer is the first CEDT HOB plus its 24-byte header, even
// when a second HOB of the same name follows.
TEST_F (InitializeTest, UsesFirstOfTwoCedtHobs)
{
  CedtPayload First = CxlTest::DefaultPayload ();
  CedtPayload Second;
  Second.Records[3] = { { 0x1, 0x1, 0, 0, 0, 0, {}, 0 } };

  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ();
  Hobs.AddGuidHob (gCxlCedtHobGuid, First.Build ());
  Hobs.AddGuidHob (gCxlCedtHobGuid, Second.Build ());
  HobList = Machine.InstallHobList (Hobs.Build ());
  CxlTest::UseMachineTables (Machine, HobList);

  ASSERT_EQ (StartDriver (), EFI_SUCCESS);
  // PHIT HOB (56 bytes), then the first CEDT HOB.
  ASSERT_EQ ((const uint8_t *)mCxlCedtData, HobList + 56 + 24);
  EXPECT_EQ (mCxlCedtData->Record[0].CfmwsCount, 2);
  EXPECT_EQ (mCxlCedtData->Record[3].CfmwsCount, 0);
}

class OddCedtHobTest : public InitializeTest, public ::testing::WithParamInterface<bool> {};

// A CEDT HOB at an odd address, after a 25-byte HOB, has its header read
// byte-safely: it is checked and published as at an aligned address, and a
// short one there is refused with its sizes in the error line.
TEST_P (OddCedtHobTest, HeaderReadAtOddAddress)
{
  const bool                 Short   = GetParam ();
  const EFI_GUID             Other   = Emu::MakeGuid (0x99999999, 0x2222, 0x3333, { 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55 });
  const std::vector<uint8_t> Payload = Short ? std::vector<uint8_t> (3, 0) : CxlTest::DefaultPayload ().Build ();
  Emu::HobListBuilder        Hobs;
  Hobs.AddHandoff ().AddRaw (Emu::ExactGuidHob (Other, { 0x5A })).AddRaw (Emu::ExactGuidHob (gCxlCedtHobGuid, Payload));
  HobList = Machine.InstallHobList (Hobs.Build ());
  CxlTest::UseMachineTables (Machine, HobList);
  Machine.InstallDebugSink (0x80000000);
  DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());

  const EFI_STATUS Status = StartDriver ();
  if (Short) {
    EXPECT_EQ (Status, EFI_VOLUME_CORRUPTED);
    EXPECT_EQ (mCxlCedtData, nullptr);
    EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT HOB payload is 3 bytes, shorter than its fixed part of " + std::to_string (sizeof (CXL_CEDT_HOB_DATA)) + " bytes\r\n" });
  } else {
    EXPECT_EQ (Status, EFI_SUCCESS);
    ASSERT_EQ ((const uint8_t *)mCxlCedtData, HobList + 56 + 25 + 24);
    EXPECT_EQ (mCxlCedtData->Record[0].CfmwsCount, CxlTest::DefaultPayload ().Records[0].size ());
  }
}

INSTANTIATE_TEST_SUITE_P (Payloads, OddCedtHobTest, ::testing::Bool ());

// The installed device path is one ACPI node for ACPI0017 with UID "CEDT",
// then the end node, in a 16-byte boot-services-data pool buffer.
TEST_F (InitializeTest, DevicePathBytes)
{
  ASSERT_EQ (Start (WithPayload (CxlTest::DefaultPayload ().Build ())), EFI_SUCCESS);

  const std::vector<uint8_t> Expected = {
    0x02, 0x01, 0x0C, 0x00, 0x09, 0x8E, 0x17, 0x00, 0x54, 0x44, 0x45, 0x43,
    0x7F, 0xFF, 0x04, 0x00
  };
  ASSERT_NE (mCxlPlatformDevicePath, nullptr);
  EXPECT_EQ (CxlTest::DevicePathBytes (mCxlPlatformDevicePath), Expected);

  std::vector<Emu::Allocation> Live = Machine.Outstanding ();
  ASSERT_EQ (Live.size (), AllocationsBefore + 1);
  EXPECT_EQ (Live.back ().Address, mCxlPlatformDevicePath);
  EXPECT_EQ (Live.back ().Size, 16u);
  EXPECT_EQ (Live.back ().Type, (EFI_MEMORY_TYPE)EfiBootServicesData);
  EXPECT_FALSE (Live.back ().IsPages);
}

struct LineCase {
  const char              *Name;
  uint32_t                 SinkMask;
  bool                     WithHob;
  std::vector<std::string> Lines;
};

class InitializeLineTest : public InitializeTest, public ::testing::WithParamInterface<LineCase> {};

// The driver's lines, each at its level: the install line is an error-level
// line even on success, and the missing-HOB line is the only other one.
TEST_P (InitializeLineTest, LinesAtTheirLevels)
{
  const LineCase &Case = GetParam ();
  BootScenario    Scenario;
  Scenario.SinkMask = Case.SinkMask;
  if (Case.WithHob) {
    Scenario.CedtPayload = CxlTest::DefaultPayload ().Build ();
  }

  EXPECT_EQ (Start (Scenario), EFI_SUCCESS);
  EXPECT_EQ (CxlTest::SinkLines (Machine), Case.Lines);
}

INSTANTIATE_TEST_SUITE_P (
  Levels,
  InitializeLineTest,
  ::testing::Values (
    LineCase{ "SuccessAtErrorLevel", 0x80000000, true, { kInstallSuccess } },
    LineCase{ "SuccessNothingElse", 0x7FFFFFFF, true, {} },
    LineCase{ "MissingHobAtErrorLevel", 0x80000000, false, { "[CXL] ERROR: InitializeCxlPlatformDevice - CXL CEDT HOB is not ready\r\n" } },
    LineCase{ "MissingHobNothingElse", 0x7FFFFFFF, false, {} }
  ),
  [] (const ::testing::TestParamInfo<LineCase> &Info) { return std::string (Info.param.Name); }
);

// Without a CEDT HOB the image stays loaded (success) but nothing is
// published and the payload pointer stays null.
TEST_F (InitializeTest, MissingHobPublishesNothing)
{
  BootScenario Scenario;
  Scenario.CedtPayload.reset ();
  EXPECT_EQ (Start (Scenario), EFI_SUCCESS);
  ExpectNothingPublished ();
  EXPECT_EQ (mCxlCedtData, nullptr);
}

// When the pool refuses the device path, the status is out of resources,
// no line is printed and nothing is installed.
TEST_F (InitializeTest, PoolExhaustedForDevicePath)
{
  Machine.FailAllocation (1);
  EXPECT_EQ (Start (WithPayload (CxlTest::DefaultPayload ().Build ())), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE (CxlTest::SinkLines (Machine).empty ());
  ExpectNothingPublished ();
}

// A refused install is reported with its status and returned; the device
// path buffer is released, so nothing is half-installed or leaked.
TEST_F (InitializeTest, InstallRefusedIsReportedAndReleased)
{
  Machine.FailInstall (1, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Start (WithPayload (CxlTest::DefaultPayload ().Build ())), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Out of Resources\r\n" });
  ExpectNothingPublished ();
  EXPECT_EQ (mCxlPlatformDevicePath, nullptr);
}

// A second start finds the same device path on another handle: the handle
// database refuses it with EFI_ALREADY_STARTED and the first stays as it was.
TEST_F (InitializeTest, DuplicateDevicePathRefused)
{
  ASSERT_EQ (Start (WithPayload (CxlTest::DefaultPayload ().Build ())), EFI_SUCCESS);
  EFI_HANDLE First = Machine.HandlesWith (gCxlPlatformProtocolGuid).at (0);
  size_t     Live  = Machine.Outstanding ().size ();

  EXPECT_EQ (StartDriver (), EFI_ALREADY_STARTED);
  std::vector<std::string> Lines = CxlTest::SinkLines (Machine);
  ASSERT_FALSE (Lines.empty ());
  EXPECT_EQ (Lines.back (), "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Already started\r\n");
  EXPECT_EQ (Machine.HandlesWith (gCxlPlatformProtocolGuid), std::vector<EFI_HANDLE>{ First });
  EXPECT_EQ (Machine.Outstanding ().size (), Live);
}

//
// The CEDT HOB is checked once: a HOB that would lead the operations outside
// it is refused with one error line naming the broken rule. Each rule at its
// boundary is a row of Test/Reliability/RefusalTableTest; here, what only
// the first of two CEDT HOBs shows.
//
struct MalformedCase {
  const char *Name;
  void (*Mutate) (std::vector<uint8_t> &Payload);
  const char *Line;  // the refusal
};

void
SetCount (std::vector<uint8_t> &P, size_t Record, uint8_t Count)
{
  P[CxlTest::Cedt::CountOffset (Record)] = Count;
}

void
SetTargets (std::vector<uint8_t> &P, size_t Record, size_t Slot, uint8_t Count)
{
  P[CxlTest::Cedt::EntryOffset (Record, Slot) + CxlTest::Cedt::kTargetCountAt] = Count;
}

// A well-formed payload with three QTG entries and no CFMWS entries, for a
// row to break.
std::vector<uint8_t>
EmptyRecordsPayload ()
{
  CedtPayload Base;
  Base.QtgBandwidths           = { 100, 200, 300 };
  std::vector<uint8_t> Payload = Base.Build ();
  for (size_t Record = 0; Record < 4; Record++) {
    SetCount (Payload, Record, 0);
  }
  return Payload;
}

class FirstHobMalformedTest : public InitializeTest, public ::testing::WithParamInterface<MalformedCase> {};

// Only the first CEDT HOB counts: when it is broken the driver refuses to
// start and does not fall back on a well-formed HOB of the same name after it.
TEST_P (FirstHobMalformedTest, RefusedNotSkipped)
{
  const MalformedCase &Case  = GetParam ();
  std::vector<uint8_t> First = EmptyRecordsPayload ();
  Case.Mutate (First);

  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ();
  Hobs.AddGuidHob (gCxlCedtHobGuid, First);
  Hobs.AddGuidHob (gCxlCedtHobGuid, CxlTest::DefaultPayload ().Build ());
  HobList = Machine.InstallHobList (Hobs.Build ());
  CxlTest::UseMachineTablesAndSink (Machine, HobList, 0x80000000);
  AllocationsBefore = Machine.Outstanding ().size ();

  EXPECT_EQ (StartDriver (), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ Case.Line });
  EXPECT_EQ (mCxlCedtData, nullptr);
  ExpectNothingPublished ();
}

INSTANTIATE_TEST_SUITE_P (
  SecondHobValid,
  FirstHobMalformedTest,
  ::testing::Values (
    MalformedCase{ "EmptyPayload", [] (std::vector<uint8_t> &P) { P.clear (); },
                   "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT HOB payload is 0 bytes, shorter than its fixed part of 27896 bytes\r\n" },
    // The QTG table would run on into the second HOB.
    MalformedCase{ "QtgCountPastPayload", [] (std::vector<uint8_t> &P) { P[CxlTest::Cedt::kQtgCountAt] = 255; },
                   "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT HOB payload is 27920 bytes, shorter than the 29936 bytes its 255 QTG entries need\r\n" },
    MalformedCase{ "Record97Entries", [] (std::vector<uint8_t> &P) { SetCount (P, 2, 97); },
                   "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT record 2 holds 97 CFMWS entries, more than 96\r\n" },
    MalformedCase{ "Entry15Targets", [] (std::vector<uint8_t> &P) { SetCount (P, 0, 1); SetTargets (P, 0, 0, 15); },
                   "[CXL] ERROR: InitializeCxlPlatformDevice - CFMWS entry 0 of CEDT record 0 has 15 targets, more than 14\r\n" }
  ),
  [] (const ::testing::TestParamInfo<MalformedCase> &Info) { return std::string (Info.param.Name); }
);

}  // namespace
