/** @file
  The module's debug library: each line offered to the debug sink under the
  sink's mask, then written to both UARTs under the print error level;
  assertion reports on the serial output only, then a breakpoint.
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugLib.h>
#include <Library/DebugSinkLib.h>
}

namespace {

class DebugLibTest : public ::testing::Test {
 protected:
  void SetUp () override
  {
    CxlTest::SetUpUartsAsFirmwareLeftThem (Machine);
  }

  // A settled print error level, and a sink with SinkMask (none when unset).
  void Configure (uint32_t PrintLevel, std::optional<uint32_t> SinkMask)
  {
    mPrintErrorLevel            = PrintLevel;
    mPrintErrorLevelSystemTable = Machine.SystemTable ();
    if (SinkMask) {
      Machine.InstallDebugSink (*SinkMask);
    }
    DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  }

  Emu::EmuMachine Machine;
};

struct RoutingCase {
  const char             *Name;
  uint32_t                PrintLevel;
  std::optional<uint32_t> SinkMask;
  UINTN                   Level;
  bool                    ToSink;
  bool                    ToSerial;
};

class RoutingTest : public DebugLibTest, public ::testing::WithParamInterface<RoutingCase> {};

// The sink's test and the serial test are independent; the sink gets the
// text and its length, the serial output the same bytes on both UARTs.
TEST_P (RoutingTest, Routed)
{
  const RoutingCase &Case = GetParam ();
  Configure (Case.PrintLevel, Case.SinkMask);
  DEBUG ((Case.Level, "line %d of %a\r\n", 7, "test"));

  const std::string                 Text = "line 7 of test\r\n";
  std::vector<Emu::DebugSinkRecord> Sink = Machine.SinkWrites ();
  if (Case.ToSink) {
    ASSERT_EQ (Sink.size (), 1u);
    EXPECT_EQ (Sink[0].Text, Text);
    EXPECT_EQ (Sink[0].Length, Text.size ());
  } else {
    EXPECT_TRUE (Sink.empty ());
  }
  EXPECT_EQ (Machine.Com1 ().Transmitted, Case.ToSerial ? Text : "");
  EXPECT_EQ (Machine.Com2 ().Transmitted, Case.ToSerial ? Text : "");
}

INSTANTIATE_TEST_SUITE_P (
  Masks,
  RoutingTest,
  ::testing::Values (
    RoutingCase{ "SinkOnly", 0x80000000, 0x40, 0x40, true, false },
    RoutingCase{ "Both", 0x40, 0x40, 0x40, true, true },
    RoutingCase{ "SerialOnly", 0x40, 0x80000000, 0x40, false, true },
    RoutingCase{ "Neither", 0x80000000, 0x80000000, 0x40, false, false },
    RoutingCase{ "NoSinkSerial", 0x40, std::nullopt, 0x40, false, true },
    RoutingCase{ "HighBitsOnly", 0xFFFFFFFF, 0xFFFFFFFF, 0x100000000ull, false, false }
  ),
  [] (const ::testing::TestParamInfo<RoutingCase> &Info) { return std::string (Info.param.Name); }
);

// A sink of the test's own whose Write notes how far the serial output had
// got when the line was offered to it.
struct SinkSnapshot {
  std::string Text;
  size_t      Com1Bytes;
  size_t      Com2Bytes;
  size_t      PortAccesses;
};

std::vector<SinkSnapshot> gSnapshots;

VOID EFIAPI
SnapshotWrite (CONST CHAR8 *Buffer, UINTN Length)
{
  Emu::EmuMachine &Machine = *Emu::EmuMachine::Current ();
  gSnapshots.push_back ({ std::string (Buffer, Length), Machine.Com1 ().Transmitted.size (),
                          Machine.Com2 ().Transmitted.size (), Machine.PortLog ().size () });
}

EFI_STATUS EFIAPI
SnapshotUnused (VOID)
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI
SnapshotReportCode (UINTN, UINT64)
{
  return EFI_SUCCESS;
}

UINTN EFIAPI
SnapshotLevelMask (UINTN)
{
  return 0x40;
}

// With both outputs taking the level, the sink is offered the line before
// either UART is touched; the serial output then carries the same bytes.
TEST_F (DebugLibTest, SinkOfferedBeforeSerial)
{
  gSnapshots.clear ();
  static Emu::DebugSinkInterface Sink = {
    SnapshotWrite, SnapshotUnused, SnapshotUnused, SnapshotUnused, SnapshotReportCode, SnapshotLevelMask
  };
  Machine.InstallProtocol (nullptr, Emu::DebugSinkGuid, &Sink);
  Configure (0x40, std::nullopt);
  Machine.ClearPortLog ();

  DEBUG ((DEBUG_INFO, "line %d of %a\r\n", 8, "test"));

  const std::string Text = "line 8 of test\r\n";
  ASSERT_EQ (gSnapshots.size (), 1u);
  EXPECT_EQ (gSnapshots[0].Text, Text);
  EXPECT_EQ (gSnapshots[0].Com1Bytes, 0u);
  EXPECT_EQ (gSnapshots[0].Com2Bytes, 0u);
  const std::vector<Emu::PortAccess> &Log = Machine.PortLog ();
  ASSERT_LE (gSnapshots[0].PortAccesses, Log.size ());
  for (size_t Index = 0; Index < gSnapshots[0].PortAccesses; Index++) {
    EXPECT_FALSE (CxlTest::IsUartPort (Log[Index].Port)) << "UART access before the sink, at " << Index;
  }
  bool UartAfter = false;
  for (size_t Index = gSnapshots[0].PortAccesses; Index < Log.size (); Index++) {
    UartAfter = UartAfter || CxlTest::IsUartPort (Log[Index].Port);
  }
  EXPECT_TRUE (UartAfter);
  EXPECT_EQ (Machine.Com1 ().Transmitted, Text);
  EXPECT_EQ (Machine.Com2 ().Transmitted, Text);
}

// The sink is asked for its mask with selector 0, once per line.
TEST_F (DebugLibTest, SinkMaskSelectorZero)
{
  Configure (0, 0xFFFFFFFF);
  DEBUG ((DEBUG_INFO, "a\r\n"));
  DEBUG ((DEBUG_ERROR, "b\r\n"));
  EXPECT_EQ (Machine.SinkMaskQueries (), (std::vector<uint64_t>{ 0, 0 }));
}

class LengthTest : public DebugLibTest, public ::testing::WithParamInterface<size_t> {};

// A line of up to 255 characters arrives whole; a longer one as its first
// 255 characters, to the sink and to the serial output alike.
TEST_P (LengthTest, CutAt255)
{
  Configure (0x40, 0x40);
  std::string Line (GetParam (), 'x');
  DEBUG ((DEBUG_INFO, "%a", Line.c_str ()));
  std::string Expected = Line.substr (0, 255);
  ASSERT_EQ (Machine.SinkWrites ().size (), 1u);
  EXPECT_EQ (Machine.SinkWrites ()[0].Text, Expected);
  EXPECT_EQ (Machine.SinkWrites ()[0].Length, Expected.size ());
  EXPECT_EQ (Machine.Com2 ().Transmitted, Expected);
}

INSTANTIATE_TEST_SUITE_P (Lengths, LengthTest, ::testing::Values (1, 254, 255, 256, 1000));

// A failed assertion writes one line to both UARTs (not to the sink, and
// whatever the levels), breaks, and returns to the caller.
TEST_F (DebugLibTest, AssertionLineAndBreakpoint)
{
  Configure (0, 0xFFFFFFFF);
  DebugAssert ("Some/File.cpp", 42, "Value != 0");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "ASSERT [CxlPlatformDevice] Some/File.cpp(42): Value != 0\r\n");
  EXPECT_EQ (Machine.Com1 ().Transmitted, Machine.Com2 ().Transmitted);
  EXPECT_TRUE (Machine.SinkWrites ().empty ());
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 1u);
}

// The ASSERT macro passes the expression text as written after expansion:
// C++'s NULL is nullptr, as in EDK II's headers.
TEST_F (DebugLibTest, AssertMacroText)
{
  Configure (0, std::nullopt);
  VOID *Pointer = nullptr;
  ASSERT (Pointer != NULL);
  const std::string &Serial = Machine.Com2 ().Transmitted;
  EXPECT_NE (Serial.find ("DebugLibTest.cpp("), std::string::npos) << Serial;
  EXPECT_NE (Serial.find ("): Pointer != nullptr\r\n"), std::string::npos) << Serial;
}

// A null format is reported as an assertion and then prints nothing at all.
TEST_F (DebugLibTest, NullFormatPrintsNothing)
{
  Configure (0xFFFFFFFF, 0xFFFFFFFF);
  DebugPrint (DEBUG_ERROR, nullptr);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 1u);
  EXPECT_TRUE (Machine.SinkWrites ().empty ());
  const std::string &Serial = Machine.Com2 ().Transmitted;
  EXPECT_NE (Serial.find ("): Format != ((void *) 0)\r\n"), std::string::npos) << Serial;
  EXPECT_EQ (Serial.find ('\n'), Serial.size () - 1);  // only the assertion line
}

}  // namespace
