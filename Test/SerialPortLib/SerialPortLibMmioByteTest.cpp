// Host tests for the serial output with memory-mapped UART registers read
// and written a byte at a time, 8 bytes apart, and a PCI UART on bus 0 with
// no bridge (settings in TestPcdMmioByte.cpp): the register layout, the
// BAR handling without a bridge window, and the 3-byte burst of the 64-byte
// FIFO mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <EmuMachine.h>
extern "C" {
#include <Library/SerialPortLib.h>
}

#include "SerialTestSupport.h"

namespace {

using SerialTest::Join;
using SerialTest::Lines;

constexpr uint64_t kUart = 0x80000000 + 0x0D2000;  // bus 0, device 0x1A, function 2
using SerialTest::Dword;
using SerialTest::kWindowFirst;
using SerialTest::kWindowLast;
using SerialTest::UartMmio;

// The UART's BAR0 decodes memory at 0xFED00000, where its FIFOs report
// enabled; both legacy register blocks report idle transmitters.
class SerialPortMmioByteTest : public ::testing::Test {
 protected:
  SerialPortMmioByteTest ()
  {
    Machine.MmioPoke (kUart + 0x10, Dword (0xFED00000));
    Machine.MmioPoke (0x3F8 + 5 * 8, { 0x60 });
    Machine.MmioPoke (0x2F8 + 5 * 8, { 0x60 });
    Machine.MmioPoke (0xFED00000 + 2 * 8, { 0xC1 });
  }

  Emu::EmuMachine Machine;
};

// With no bridge the UART is looked up on bus 0 and only its own memory
// decoding is enabled; both register blocks are programmed with byte
// accesses at base + 8 x offset.
TEST_F (SerialPortMmioByteTest, InitializeUsesByteAccessesEightBytesApart)
{
  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  EXPECT_EQ (
    Emu::DescribeMmioLog (Machine, kWindowFirst, kWindowLast),
    (Lines{ "rd4 800D2010=FED00000", "rd4 800D2010=FED00000", "rd2 800D2004=0000", "wr2 800D2004=0002" })
  );
  EXPECT_EQ (
    UartMmio (Machine),
    (Lines{
      "rd1 410=00",
      "rd1 410=00",
      "wr1 410=80",
      "rd1 400=00",
      "rd1 3F8=00",
      "rd1 410=80",
      "wr1 410=00",
      "rd1 420=60",
      "wr1 410=80",
      "wr1 400=00",
      "wr1 3F8=01",
      "wr1 410=03",
      "wr1 408=00",
      "wr1 408=21",
      "wr1 400=00",
      "wr1 418=00",
      "rd1 310=00",
      "rd1 310=00",
      "wr1 310=80",
      "rd1 300=00",
      "rd1 2F8=00",
      "rd1 310=80",
      "wr1 310=00",
      "rd1 320=60",
      "wr1 310=80",
      "wr1 300=00",
      "wr1 2F8=01",
      "wr1 310=03",
      "wr1 308=00",
      "wr1 308=21",
      "wr1 300=00",
      "wr1 318=00",
    })
  );
}

// Bytes go out in bursts of the extended FIFO size (3 here), each pass
// preceded by the FIFO check at the PCI UART and the two waits.
TEST_F (SerialPortMmioByteTest, BurstIsTheExtendedFifoSize)
{
  const std::string Text = "1234567";
  Lines             Expected;
  size_t            Next = 0;

  EXPECT_EQ (SerialTest::Send (Text), 7u);

  for (size_t Burst : { 3, 3, 1 }) {
    Expected = Join ({ Expected, { "rd1 FED00010=C1", "rd1 420=60", "rd1 320=60" } });
    for (size_t Index = 0; Index < Burst; Index++, Next++) {
      char Byte[4];
      std::snprintf (Byte, sizeof (Byte), "%02X", static_cast<unsigned> (Text[Next]));
      Expected.push_back (std::string ("wr1 3F8=") + Byte);
      Expected.push_back (std::string ("wr1 2F8=") + Byte);
    }
  }

  EXPECT_EQ (UartMmio (Machine), Expected);
}

struct BarCase {
  uint32_t Bar;
  uint64_t Iir;  // where the FIFO check must read
};

void
PrintTo (const BarCase &Case, std::ostream *Out)
{
  *Out << "BAR 0x" << std::hex << Case.Bar;
}

class SerialPortMmioBarTest : public SerialPortMmioByteTest, public ::testing::WithParamInterface<BarCase> {};

// The BAR's low four attribute bits are not part of the base, and with no
// bridge any memory base is accepted.
TEST_P (SerialPortMmioBarTest, BaseIsTheBarWithoutAttributeBits)
{
  Machine.MmioPoke (kUart + 0x10, Dword (GetParam ().Bar));
  Machine.MmioPoke (GetParam ().Iir, { 0xC1 });

  EXPECT_EQ (SerialTest::Send ("q"), 1u);

  char First[40];
  std::snprintf (First, sizeof (First), "rd1 %llX=C1", static_cast<unsigned long long> (GetParam ().Iir));
  const Lines Uart = UartMmio (Machine);
  ASSERT_FALSE (Uart.empty ());
  EXPECT_EQ (Uart.front (), First);
  for (const auto &Access : Machine.MmioLog ()) {
    EXPECT_FALSE (Access.Write && (Access.Address == kUart + 0x10)) << "BAR rewritten";
  }
}

INSTANTIATE_TEST_SUITE_P (
  Bars,
  SerialPortMmioBarTest,
  ::testing::Values (
    BarCase{ 0xFED0000C, 0xFED00010 }, BarCase{ 0x00100000, 0x00100010 }, BarCase{ 0xFFFF0000, 0xFFFF0010 }, BarCase{ 0x00000010, 0x00000020 }
  )
);

// A memory BAR that holds no base gets the register base setting.
TEST_F (SerialPortMmioByteTest, UnprogrammedBarGetsTheRegisterBaseSetting)
{
  Machine.MmioPoke (kUart + 0x10, Dword (0x00000008));

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  EXPECT_EQ (
    Emu::DescribeMmioLog (Machine, kUart + 0x10, kUart + 0x10),
    (Lines{ "rd4 800D2010=00000008", "rd4 800D2010=00000008", "wr4 800D2010=FED00000" })
  );
}

}  // namespace
