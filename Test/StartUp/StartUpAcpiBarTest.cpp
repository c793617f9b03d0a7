/** @file
  Start-up of an image built with a non-zero ACPI I/O BAR register offset:
  the timer constructor makes the ACPI I/O window decode through PCI
  configuration space before it uses the timer, and leaves a window that
  already decodes alone.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"

#include <Library/UefiDriverEntryPoint.h>

namespace {

// 0:1F.2 in the 512 MiB PCI Express window at 0x80000000.
constexpr uint64_t kFunction = 0x80000000 + (0x1F << 15) + (2 << 12);
constexpr uint64_t kBar      = kFunction + 0x40;
constexpr uint64_t kEnable   = kFunction + 0x44;

struct Access {
  bool     Write;
  uint64_t Address;
  uint8_t  Width;
  uint64_t Value;
  bool     operator== (const Access &) const = default;
};

void
PrintTo (const Access &A, std::ostream *Out)
{
  *Out << (A.Write ? "wr" : "rd") << unsigned (A.Width) << " 0x" << std::hex << A.Address << "=0x" << A.Value;
}

struct BarCase {
  const char         *Name;
  uint8_t             EnableBefore;  // what the enable register reads at start-up
  std::vector<Access> Expected;      // the function's configuration accesses, in order
  uint8_t             EnableAfter;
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

  std::vector<Access> Seen;
  for (const Emu::EmuMachine::MmioAccess &A : Machine.MmioLog ()) {
    if ((A.Address >= kFunction) && (A.Address < kFunction + 0x1000)) {
      Seen.push_back ({ A.Write, A.Address, A.Width, A.Value });
    }
  }

  EXPECT_EQ (Seen, Case.Expected);
  EXPECT_EQ (Machine.MmioRead (kEnable, 1), Case.EnableAfter);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

INSTANTIATE_TEST_SUITE_P (
  EnableBit,
  AcpiBarTest,
  ::testing::Values (
    BarCase{ "Clear", 0x00, { { false, kEnable, 1, 0x00 }, { true, kBar, 2, 0x0500 }, { false, kEnable, 1, 0x00 }, { true, kEnable, 1, 0x80 } }, 0x80 },
    BarCase{ "OthersSet", 0x7F, { { false, kEnable, 1, 0x7F }, { true, kBar, 2, 0x0500 }, { false, kEnable, 1, 0x7F }, { true, kEnable, 1, 0xFF } }, 0xFF },
    BarCase{ "AlreadySet", 0x80, { { false, kEnable, 1, 0x80 } }, 0x80 },
    BarCase{ "AllSet", 0xFF, { { false, kEnable, 1, 0xFF } }, 0xFF }
  ),
  [] (const ::testing::TestParamInfo<BarCase> &Info) { return Info.param.Name; }
);

}  // namespace
