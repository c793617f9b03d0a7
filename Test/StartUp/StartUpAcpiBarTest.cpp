/** @file
  Start-up of an image built with a non-zero ACPI I/O BAR register offset:
  the timer constructor makes the ACPI I/O window decode through PCI
  configuration space before it uses the timer, and leaves a window that
  already decodes alone.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"

extern "C" {
#include <Library/UefiDriverEntryPoint.h>
}

namespace {

// 0:1F.2 in the 512 MiB PCI Express window at 0x80000000.
constexpr uint64_t kFunction = 0x80000000 + (0x1F << 15) + (2 << 12);
constexpr uint64_t kEnable   = kFunction + 0x44;

struct BarCase {
  const char              *Name;
  uint8_t                  EnableBefore;  // what the enable register reads at start-up
  std::vector<std::string> Expected;      // the function's configuration accesses, in order
  uint8_t                  EnableAfter;
};

void
PrintTo (const BarCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class AcpiBarTest : public ::testing::TestWithParam<BarCase> {};

// The enable register is read once; when its enable bit is clear the base
// (0x0500, masked to its I/O alignment) goes into the BAR, 16 bits wide, and
// the bit is set with a read-modify-write of that one byte. Nothing else in
// the function's configuration space is touched, and the driver starts.
TEST_P (AcpiBarTest, WindowDecodesBeforeTheTimerIsUsed)
{
  const BarCase        &Case = GetParam ();
  Emu::EmuMachine       Machine;
  CxlTest::BootScenario Scenario;
  Scenario.CedtPayload = CxlTest::DefaultPayload ().Build ();
  CxlTest::Prepare (Machine, Scenario);
  Machine.MmioPoke (kEnable, { Case.EnableBefore });

  EXPECT_EQ (_ModuleEntryPoint (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);

  EXPECT_EQ (Emu::DescribeMmioLog (Machine, kFunction, kFunction + 0xFFF), Case.Expected);
  EXPECT_EQ (Machine.MmioRead (kEnable, 1), Case.EnableAfter);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

INSTANTIATE_TEST_SUITE_P (
  EnableBit,
  AcpiBarTest,
  ::testing::Values (
    BarCase{ "Clear", 0x00, { "rd1 800FA044=00", "wr2 800FA040=0500", "rd1 800FA044=00", "wr1 800FA044=80" }, 0x80 },
    BarCase{ "OthersSet", 0x7F, { "rd1 800FA044=7F", "wr2 800FA040=0500", "rd1 800FA044=7F", "wr1 800FA044=FF" }, 0xFF },
    BarCase{ "AlreadySet", 0x80, { "rd1 800FA044=80" }, 0x80 },
    BarCase{ "AllSet", 0xFF, { "rd1 800FA044=FF" }, 0xFF }
  ),
  [] (const ::testing::TestParamInfo<BarCase> &Info) { return Info.param.Name; }
);

}  // namespace
