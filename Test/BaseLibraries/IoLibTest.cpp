/** @file
  IoLib over the hardware seam: one access of the stated width per routine,
  two for the read-modify-write forms, and the alignment assertions.
**/
#include <gtest/gtest.h>

#include <vector>

#include "CxlTestSupport.h"

extern "C" {
#include <Library/IoLib.h>
}

namespace {

class IoLibTest : public ::testing::Test {
 protected:
  Emu::EmuMachine Machine;
};

// Port routines produce exactly the accesses their names say, in order.
TEST_F (IoLibTest, PortAccessSequence)
{
  Machine.ClearPortLog ();
  IoWrite8 (0x80, 0x12);
  IoWrite16 (0x84, 0x3456);
  IoWrite32 (0xE8, 0x789ABCDE);
  EXPECT_EQ (IoRead8 (0xCB0), 0xFF);            // no device: all-ones
  EXPECT_EQ (IoOr8 (0x70, 0x80), 0x80 | 0xFF);  // reads the index port, then writes

  std::vector<Emu::PortAccess> Expected = {
    { true, 0x80, 1, 0x12 },
    { true, 0x84, 2, 0x3456 },
    { true, 0xE8, 4, 0x789ABCDE },
    { false, 0xCB0, 1, 0xFF },
    { false, 0x70, 1, 0xFF },
    { true, 0x70, 1, 0xFF },
  };
  EXPECT_EQ (Machine.PortLog (), Expected);
}

// MMIO read-modify-write forms read once, write once and return what they wrote.
TEST_F (IoLibTest, MmioReadModifyWrite)
{
  Machine.MmioPoke (0x80001000, { 0x05, 0x00, 0x03, 0x00 });
  EXPECT_EQ (MmioOr16 (0x80001000, 0x0002), 0x0007);
  EXPECT_EQ (MmioAnd16 (0x80001002, 0xFFFC), 0x0000);
  EXPECT_EQ (MmioRead16 (0x80001000), 0x0007);
  ASSERT_EQ (Machine.MmioLog ().size (), 5u);
  EXPECT_FALSE (Machine.MmioLog ()[0].Write);
  EXPECT_TRUE (Machine.MmioLog ()[1].Write);
  EXPECT_EQ (Machine.MmioLog ()[1].Width, 2);
  EXPECT_EQ (Machine.MmioLog ()[1].Value, 0x0007u);
}

struct AlignmentCase {
  const char *Name;
  void (*Access) ();
  uint64_t Breakpoints;
};

class IoAlignmentTest : public IoLibTest, public ::testing::WithParamInterface<AlignmentCase> {};

// A 16- or 32-bit access at an address not aligned to its width raises the
// library's assertion; aligned ones do not.
TEST_P (IoAlignmentTest, Asserted)
{
  GetParam ().Access ();
  EXPECT_EQ (Machine.Processor ().BreakpointCount, GetParam ().Breakpoints);
}

INSTANTIATE_TEST_SUITE_P (
  Widths,
  IoAlignmentTest,
  ::testing::Values (
    AlignmentCase{ "Port16Odd", [] { IoRead16 (0x81); }, 1 },
    AlignmentCase{ "Port32Half", [] { IoWrite32 (0xEA, 0); }, 1 },
    AlignmentCase{ "Mmio16Odd", [] { MmioRead16 (0x80000001); }, 1 },
    AlignmentCase{ "Mmio32Half", [] { MmioWrite32 (0x80000002, 0); }, 1 },
    AlignmentCase{ "Mmio64Word", [] { MmioRead64 (0x80000004); }, 1 },
    AlignmentCase{ "AlignedOk", [] { IoRead16 (0x80); MmioRead32 (0x80000004); MmioRead64 (0x80000008); }, 0 }
  ),
  [] (const ::testing::TestParamInfo<AlignmentCase> &Info) { return std::string (Info.param.Name); }
);

}  // namespace
