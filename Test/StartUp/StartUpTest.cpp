/** @file
  The image's start-up as the DXE dispatcher runs it: the constructor chain
  in its order, how a failing constructor is reported, the entry routine,
  and the destructor after a failed initialization. The ACPI timer's own
  tests are Test/BoundedAcpiTimerLib's.
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "StartUpFixture.h"

extern "C" {
#include <Guid/DebugMask.h>
#include <Library/LnkHostDataLib.h>
}

namespace {

using CxlTest::BootScenario;
using CxlTest::kInstallSuccess;
using CxlTest::StartUpTest;

const std::string kChainAssert = "!(((INTN)(RETURN_STATUS)(Status)) < 0)\r\n";

// A healthy boot: success, the protocol published, the Debug Mask protocol
// on the image handle, one line, no assertion and no unmodelled service used.
TEST_F (StartUpTest, HealthyBoot)
{
  EXPECT_EQ (Boot (Healthy ()), EFI_SUCCESS);
  EXPECT_EQ (Machine.HandlesWith (gCxlPlatformProtocolGuid).size (), 1u);
  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), &mDebugMaskInterface);
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ kInstallSuccess });
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
  EXPECT_TRUE (Machine.UnsupportedCalls ().empty ());
}

// The constructors run in their fixed order, seen in what each one touches:
// the print level reads CMOS, then the sink is looked up, then the serial
// set-up programs the Super I/O, then the ACPI timer is read; the driver's
// install comes last.
TEST_F (StartUpTest, ConstructorOrder)
{
  BootScenario Scenario = Healthy ();
  Scenario.TimerFrequency.reset ();
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);

  size_t Cmos    = FirstAccess (0x70);
  size_t SuperIo = FirstAccess (0x4E);
  size_t Timer   = FirstAccess (0x508);
  ASSERT_NE (Timer, SIZE_MAX);
  EXPECT_LT (Cmos, SuperIo);
  EXPECT_LT (SuperIo, Timer);
  // The print level's CMOS reads all come before the serial set-up's.
  EXPECT_EQ (Machine.PortLog ()[Cmos].Value, 0x7Au);

  std::vector<std::string> Calls = ModeledCalls ();
  ASSERT_GE (Calls.size (), 3u);
  EXPECT_EQ (Calls.front (), "InstallMultipleProtocolInterfaces");  // Debug Mask, the first constructor
  EXPECT_EQ (Calls[1], "LocateProtocol");                           // debug sink, the second
  EXPECT_EQ (Calls.back (), "InstallMultipleProtocolInterfaces");   // the driver
}

// With the print level's CMOS bytes selecting errors, the install line goes
// to both UARTs, and the sink gets it first under its own mask.
TEST_F (StartUpTest, LinesReachBothUarts)
{
  BootScenario Scenario   = Healthy ();
  Scenario.CmosPrintLevel = 0x80000000;
  Scenario.SinkMask       = 0x40;
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);
  EXPECT_EQ (Machine.Com1 ().Transmitted, kInstallSuccess);
  EXPECT_EQ (Machine.Com2 ().Transmitted, kInstallSuccess);
  EXPECT_TRUE (CxlTest::SinkLines (Machine).empty ());
}

struct ReportCase {
  const char *Name;
  EFI_STATUS  InstallStatus;  // status of the first install: the Debug Mask protocol
  std::string Serial;         // what COM2 carries
  uint64_t    Breakpoints;
};

class ConstructorReportTest : public StartUpTest, public ::testing::WithParamInterface<ReportCase> {};

// An image-form constructor's error is printed with the image-form text and
// asserted, a warning passes silently; either way the chain goes on and the
// driver is still published.
TEST_P (ConstructorReportTest, Reported)
{
  const ReportCase &Case     = GetParam ();
  BootScenario      Scenario = Healthy ();
  Scenario.CmosPrintLevel    = 0x80000000;
  Machine.FailInstall (1, Case.InstallStatus);

  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);
  EXPECT_EQ (Machine.Com2 ().Transmitted.substr (0, Case.Serial.size ()), Case.Serial);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, Case.Breakpoints);
  EXPECT_EQ (Machine.HandlesWith (gCxlPlatformProtocolGuid).size (), 1u);
  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), nullptr);
}

INSTANTIATE_TEST_SUITE_P (
  Forms,
  ConstructorReportTest,
  ::testing::Values (
    ReportCase{ "WarningSilent", EFI_WARN_STALE_DATA, kInstallSuccess, 0 },
    ReportCase{ "ImageFormError", EFI_OUT_OF_RESOURCES,
                "\r\nASSERT_EFI_ERROR (Status = Out of Resources)\r\nASSERT [CxlPlatformDevice] ", 1 }
  ),
  [] (const ::testing::TestParamInfo<ReportCase> &Info) { return std::string (Info.param.Name); }
);

// The assertion line names the module, the chain's source and the
// expression of the status check.
TEST_F (StartUpTest, ChainAssertionLine)
{
  BootScenario Scenario   = Healthy ();
  Scenario.CmosPrintLevel = 0x80000000;
  Machine.FailInstall (1, EFI_OUT_OF_RESOURCES);
  Boot (Scenario);

  const std::string &Serial = Machine.Com2 ().Transmitted;
  size_t             Line   = Serial.find ("ASSERT [CxlPlatformDevice] ");
  ASSERT_NE (Line, std::string::npos);
  std::string Assert = Serial.substr (Line, Serial.find ('\n', Line) + 1 - Line);
  EXPECT_NE (Assert.find ("AutoGen.cpp("), std::string::npos) << Assert;
  EXPECT_EQ (Assert.substr (Assert.size () - kChainAssert.size ()), kChainAssert);
}

// Without the DXE services table the last constructor fails with
// EFI_NOT_FOUND; it is reported and the driver still starts.
TEST_F (StartUpTest, DxeServicesTableAbsent)
{
  BootScenario Scenario = Healthy ();
  Scenario.DxeServices  = false;
  Scenario.SinkMask     = 0x80000000;
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);

  std::vector<std::string> Lines = CxlTest::SinkLines (Machine);
  ASSERT_EQ (Lines.size (), 3u);
  // The library's own check, then the chain's, then the driver.
  EXPECT_EQ (Lines[0], "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n");
  EXPECT_EQ (Lines[1], "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n");
  EXPECT_EQ (Lines[2], kInstallSuccess);
  EXPECT_GE (Machine.Processor ().BreakpointCount, 2u);
  EXPECT_EQ (Machine.HandlesWith (gCxlPlatformProtocolGuid).size (), 1u);
}

struct SiliconCase {
  const char *Name;
  void (*Change) (BootScenario &Scenario);
  std::vector<std::string> Lines;  // at error level, before the install line
};

class SiliconStartUpTest : public StartUpTest, public ::testing::WithParamInterface<SiliconCase> {};

// A platform input the silicon libraries demand is missing: the library's
// own report, then the chain's report in the constructor's form; the
// driver still starts.
TEST_P (SiliconStartUpTest, MissingInputReported)
{
  const SiliconCase &Case     = GetParam ();
  BootScenario       Scenario = Healthy ();
  Scenario.SinkMask           = 0x80000000;
  Case.Change (Scenario);
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);

  std::vector<std::string> Lines = Case.Lines;
  Lines.push_back (kInstallSuccess);
  EXPECT_EQ (CxlTest::SinkLines (Machine), Lines);
  EXPECT_EQ (Machine.HandlesWith (gCxlPlatformProtocolGuid).size (), 1u);
}

INSTANTIATE_TEST_SUITE_P (
  Inputs,
  SiliconStartUpTest,
  ::testing::Values (
    SiliconCase{ "SystemInfoAbsent", [] (BootScenario &S) { S.SystemInfo = false; }, { "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n", "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n" } },
    SiliconCase{ "StaticPointerTableAbsent", [] (BootScenario &S) { S.StaticPointerTable = false; }, { "\r\nASSERT_RETURN_ERROR (Status = Not Found)\r\n" } },
    SiliconCase{ "HostDataAbsent", [] (BootScenario &S) { S.HostDataHobs = false; }, { "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n" } }
  ),
  [] (const ::testing::TestParamInfo<SiliconCase> &Info) { return std::string (Info.param.Name); }
);

// With no debug sink installed, its lookup still succeeds and nothing is asserted.
TEST_F (StartUpTest, NoDebugSink)
{
  BootScenario Scenario = Healthy ();
  Scenario.SinkMask.reset ();
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

// A failed initialization runs the destructor: the Debug Mask protocol
// leaves the image handle, and the entry returns the same error. The
// host-data block published earlier in start-up stays.
TEST_F (StartUpTest, FailedInitializationRunsDestructor)
{
  Machine.FailAllocation (2);  // 1: the host-data pages, 2: the device path
  EXPECT_EQ (Boot (Healthy ()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), nullptr);
  EXPECT_TRUE (Machine.HandlesWith (gCxlPlatformProtocolGuid).empty ());
  ASSERT_EQ (Machine.Outstanding ().size (), 1u);
  EXPECT_TRUE (Machine.Outstanding ()[0].IsPages);
  EXPECT_EQ (Machine.HandlesWith (gLnkHostDataProtocolGuid).size (), 1u);
  EXPECT_EQ (Machine.Calls ().back ().Name, "UninstallMultipleProtocolInterfaces");
}

// A destructor that fails after a failed initialization (the Debug Mask
// protocol was never installed, so its uninstall is refused) is reported
// after the driver's own error line, and the entry still returns the
// initialization's status.
TEST_F (StartUpTest, FailingDestructorIsReportedAndStatusKept)
{
  BootScenario         Scenario           = Healthy ();
  std::vector<uint8_t> Payload            = *Scenario.CedtPayload;
  Payload[CxlTest::Cedt::CountOffset (1)] = 200;
  Scenario.CedtPayload                    = Payload;
  Scenario.SinkMask                       = 0x80000000;
  Machine.FailInstall (1);  // the Debug Mask protocol
  EXPECT_EQ (Boot (Scenario), EFI_VOLUME_CORRUPTED);

  EXPECT_EQ (CxlTest::SinkLines (Machine), (std::vector<std::string>{ "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT record 1 holds 200 CFMWS entries, more than 96\r\n", "\r\nASSERT_EFI_ERROR (Status = Invalid Parameter)\r\n" }));
  EXPECT_NE (Machine.Com1 ().Transmitted.rfind (kChainAssert), std::string::npos);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 2u);  // the constructor's and the destructor's
  EXPECT_EQ (Machine.Calls ().back ().Name, "UninstallMultipleProtocolInterfaces");
  EXPECT_EQ (Machine.Calls ().back ().Status, EFI_INVALID_PARAMETER);
}

// A refused CEDT HOB is a failed initialization too.
TEST_F (StartUpTest, RefusedHobRunsDestructor)
{
  BootScenario         Scenario           = Healthy ();
  std::vector<uint8_t> Payload            = *Scenario.CedtPayload;
  Payload[CxlTest::Cedt::CountOffset (1)] = 200;
  Scenario.CedtPayload                    = Payload;
  EXPECT_EQ (Boot (Scenario), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), nullptr);
}

class RevisionTest : public StartUpTest, public ::testing::WithParamInterface<uint32_t> {};

// The driver requires no UEFI revision: any system table revision starts it.
TEST_P (RevisionTest, AnyRevisionStarts)
{
  EFI_SYSTEM_TABLE *SystemTable = Machine.SystemTable ();
  SystemTable->Hdr.Revision     = GetParam ();
  EXPECT_EQ (Boot (Healthy ()), EFI_SUCCESS);
  EXPECT_EQ (Machine.HandlesWith (gCxlPlatformProtocolGuid).size (), 1u);
}

INSTANTIATE_TEST_SUITE_P (Revisions, RevisionTest, ::testing::Values (0u, 0x00010000u, (2u << 16) | 70u, 0xFFFFFFFFu));

}  // namespace
