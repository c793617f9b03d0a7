// Host tests for the serial output with an I/O-space PCI UART behind two
// bridges (settings in TestPcdPciIo.cpp): the configuration accesses of the
// path check, every way the path or the UART can be unusable, the BAR
// programming, waking functions to D0, and the FIFO check at the UART's own
// register base while bytes still go to 0x3F8 and 0x2F8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <EmuDevices.h>
#include <EmuMachine.h>
extern "C" {
#include <Library/SerialPortLib.h>
}

#include "SerialTestSupport.h"

namespace {

using SerialTest::Join;
using SerialTest::Lines;
using SerialTest::Ports;
using SerialTest::UartPorts;

// Configuration space of the three functions on the path.
constexpr uint64_t kBridgeA     = 0x80000000 + 0x0E4000;  // bus 0, device 0x1C, function 4
constexpr uint64_t kBridgeB     = 0x80000000 + 0x200000;  // bus 2, device 0, function 0
constexpr uint64_t kUart        = 0x80000000 + 0x301000;  // bus 3, device 0, function 1
constexpr uint64_t kWindowFirst = 0x80000000;
constexpr uint64_t kWindowLast  = 0x9FFFFFFF;

std::vector<uint8_t>
Word (uint16_t Value)
{
  return { static_cast<uint8_t> (Value), static_cast<uint8_t> (Value >> 8) };
}

std::vector<uint8_t>
Dword (uint32_t Value)
{
  return { static_cast<uint8_t> (Value), static_cast<uint8_t> (Value >> 8),
           static_cast<uint8_t> (Value >> 16), static_cast<uint8_t> (Value >> 24) };
}

// A working path: bridge A forwards buses 2-3 and I/O 0x0000-0x1FFF (with
// 32-bit I/O registers), bridge B forwards bus 3 and I/O 0x0000-0x0FFF, and
// the UART's second BAR decodes I/O at 0x3E8, where a 16550 answers.
class SerialPortPciIoTest : public ::testing::Test {
 protected:
  SerialPortPciIoTest ()
  {
    Machine.MmioPoke (kBridgeA + 0x19, { 0x02, 0x03 });
    Machine.MmioPoke (kBridgeA + 0x1C, { 0x01, 0x11 });
    Machine.MmioPoke (kBridgeA + 0x30, { 0x00, 0x00, 0x00, 0x00 });
    Machine.MmioPoke (kBridgeA + 0x40, Word (0x0003));
    Machine.MmioPoke (kBridgeB + 0x19, { 0x03, 0x03 });
    Machine.MmioPoke (kBridgeB + 0x1C, { 0x00, 0x00 });
    Machine.MmioPoke (kUart + 0x10, Dword (0x00000000));
    Machine.MmioPoke (kUart + 0x14, Dword (0x000003E9));

    PciUart.Fcr = 0x01;
    Machine.AttachPortDevice (0x3E8, 0x3EF, &PciUart);
  }

  Emu::EmuMachine Machine;
  Emu::Uart16550  PciUart{ 0x3E8 };
};

// Set-up checks the bus numbers and I/O windows of both bridges, finds the
// UART's first I/O BAR, enables I/O decoding on the UART and then on each
// bridge from bus 0 down, wakes bridge A from D3, and programs both legacy
// UARTs.
TEST_F (SerialPortPciIoTest, InitializeChecksAndOpensThePath)
{
  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  const Lines Expected = {
    // Bridge A: buses, I/O limit and base with their upper halves.
    "rd1 800E4019=02",
    "rd1 800E401A=03",
    "rd1 800E401D=11",
    "rd2 800E4032=0000",
    "rd1 800E401C=01",
    "rd2 800E4030=0000",
    // Bridge B on bus 2: 16-bit I/O window.
    "rd1 80200019=03",
    "rd1 8020001A=03",
    "rd1 8020001D=00",
    "rd1 8020001C=00",
    // UART on bus 3: BAR0 is a memory BAR, BAR1 is already programmed.
    "rd4 80301010=00000000",
    "rd4 80301014=000003E9",
    "rd4 80301014=000003E9",
    "rd2 80301004=0000",
    "wr2 80301004=0001",
    "rd2 80301044=0000",
    // The path from bus 0: I/O decoding, D0, secondary bus.
    "rd2 800E4004=0000",
    "wr2 800E4004=0001",
    "rd2 800E4040=0003",
    "rd2 800E4040=0003",
    "wr2 800E4040=0000",
    "rd1 800E4019=02",
    "rd2 80200004=0000",
    "wr2 80200004=0001",
    "rd1 80200019=03",
  };

  EXPECT_EQ (Emu::DescribeMmioLog (Machine), Expected);
  EXPECT_EQ (Ports (Machine, 0x3E8, 0x3EF), Lines{});
  EXPECT_EQ (Machine.Com1 ().Lcr, 0x03);
  EXPECT_EQ (Machine.Com2 ().Lcr, 0x03);
  EXPECT_EQ (Machine.Com2 ().Divisor, 1);
}

struct BrokenPathCase {
  const char          *Name;
  uint64_t             Address;
  std::vector<uint8_t> Bytes;
};

void
PrintTo (const BrokenPathCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class SerialPortBrokenPathTest : public SerialPortPciIoTest, public ::testing::WithParamInterface<BrokenPathCase> {};

// An unusable path or UART leaves no register base: set-up runs the Super
// I/O check and table, then returns RETURN_DEVICE_ERROR without reading
// CMOS or touching either UART, and writes and flushes return 0 without
// reading the marker byte or touching a UART.
TEST_P (SerialPortBrokenPathTest, NoRegisterBaseMeansDeviceErrorAndNoOutput)
{
  Machine.MmioPoke (GetParam ().Address, GetParam ().Bytes);

  EXPECT_EQ (SerialPortInitialize (), RETURN_DEVICE_ERROR);
  EXPECT_EQ (Ports (Machine, 0x4E, 0x4F).size (), 28u);
  EXPECT_EQ (Ports (Machine, 0x70, 0x71), Lines{});

  EXPECT_EQ (SerialTest::Send ("lost"), 0u);
  EXPECT_EQ (SerialTest::Send (""), 0u);

  EXPECT_EQ (UartPorts (Machine), Lines{});
  EXPECT_EQ (Ports (Machine, 0x3E8, 0x3EF), Lines{});
  EXPECT_EQ (Emu::DescribeMmioLog (Machine, 0x800000FC, 0x800000FC), Lines{});
  EXPECT_EQ (Machine.Com1 ().Transmitted, "");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "");
  for (const auto &Access : Machine.MmioLog ()) {
    EXPECT_FALSE (Access.Write && (Access.Address == kUart + 0x04)) << "UART decoding enabled";
  }
}

INSTANTIATE_TEST_SUITE_P (
  Path,
  SerialPortBrokenPathTest,
  ::testing::Values (
    BrokenPathCase{ "FirstSecondaryBusZero", kBridgeA + 0x19, { 0x00 } },
    BrokenPathCase{ "FirstSecondaryAboveSubordinate", kBridgeA + 0x19, { 0x04 } },
    BrokenPathCase{ "SecondSecondaryAboveSubordinate", kBridgeB + 0x1A, { 0x02 } },
    BrokenPathCase{ "FirstLimitBelowBase", kBridgeA + 0x1C, { 0x21 } },
    BrokenPathCase{ "FirstWindowAboveSixtyFourK", kBridgeA + 0x32, { 0x01, 0x00 } },
    BrokenPathCase{ "SecondBaseBelowParentBase", kBridgeA + 0x1C, { 0x11 } },
    BrokenPathCase{ "SecondLimitAboveParentLimit", kBridgeB + 0x1D, { 0x20 } },
    BrokenPathCase{ "SecondBaseAboveParentLimit", kBridgeB + 0x1C, { 0x20, 0x20 } },
    BrokenPathCase{ "NoIoBar", kUart + 0x14, { 0xE8, 0x03, 0x00, 0x00 } },
    BrokenPathCase{ "BaseOutsideLastWindow", kUart + 0x14, { 0x01, 0x10, 0x00, 0x00 } }
  )
);

// The first I/O BAR counts even in the last slot, after five memory BARs.
TEST_F (SerialPortPciIoTest, IoBarInTheLastSlotIsFound)
{
  Machine.MmioPoke (kUart + 0x14, Dword (0x00000000));
  Machine.MmioPoke (kUart + 0x24, Dword (0x000003E9));

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  const Lines Bars = Emu::DescribeMmioLog (Machine, kUart + 0x10, kUart + 0x27);
  EXPECT_EQ (
    Bars,
    (Lines{ "rd4 80301010=00000000", "rd4 80301014=00000000", "rd4 80301018=00000000", "rd4 8030101C=00000000",
            "rd4 80301020=00000000", "rd4 80301024=000003E9", "rd4 80301024=000003E9" })
  );
}

// An I/O BAR that holds no base yet gets the register base setting (masked
// to the BAR's address bits), and that is the base used.
TEST_F (SerialPortPciIoTest, UnprogrammedBarGetsTheRegisterBaseSetting)
{
  Machine.MmioPoke (kUart + 0x14, Dword (0x00000005));

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  EXPECT_EQ (
    Emu::DescribeMmioLog (Machine, kUart + 0x14, kUart + 0x14),
    (Lines{ "rd4 80301014=00000005", "rd4 80301014=00000005", "wr4 80301014=000003E8" })
  );
}

// A UART in a low-power state is brought to D0 (other bits kept) and its
// FIFOs are re-enabled at its own register base with FIFO control bits 0
// and 5 of the setting.
TEST_F (SerialPortPciIoTest, UartWokenToD0GetsItsFifosBack)
{
  Machine.MmioPoke (kUart + 0x44, Word (0x0103));
  PciUart.Fcr = 0x00;

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  EXPECT_EQ (
    Emu::DescribeMmioLog (Machine, kUart + 0x44, kUart + 0x44),
    (Lines{ "rd2 80301044=0103", "rd2 80301044=0103", "wr2 80301044=0100" })
  );
  EXPECT_EQ (Ports (Machine, 0x3E8, 0x3EF), (Lines{ "out 3EA=01" }));
  EXPECT_EQ (PciUart.Fcr, 0x01);
}

// A write checks the FIFOs at the PCI UART's register base (0x3E8) while
// the waits and the bytes stay on 0x3F8 and 0x2F8; the path is checked at
// the start and again before each pass.
TEST_F (SerialPortPciIoTest, WriteChecksFifosAtTheRegisterBase)
{
  Machine.Com1 ().Fcr = 0x00;  // its own FIFO state does not matter

  EXPECT_EQ (SerialTest::Send ("pci"), 3u);

  EXPECT_EQ (
    Join ({ Ports (Machine, 0x3E8, 0x3EF), UartPorts (Machine) }),
    (Lines{ "in 3EA=C1", "in 3FD=60", "in 2FD=60",
            "out 3F8=70", "out 2F8=70", "out 3F8=63", "out 2F8=63", "out 3F8=69", "out 2F8=69" })
  );
  EXPECT_EQ (Machine.Com1 ().Transmitted, "pci");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "pci");
  EXPECT_EQ (PciUart.Transmitted, "");

  // Two path checks, each reading the UART's BAR twice.
  EXPECT_EQ (Emu::DescribeMmioLog (Machine, kUart + 0x14, kUart + 0x14).size (), 4u);
}

// The path is checked again before every pass: 40 bytes in three passes
// make four checks, and the marker byte is still read once.
TEST_F (SerialPortPciIoTest, PathIsCheckedBeforeEveryPass)
{
  const std::string Text = SerialTest::Pattern (40);

  EXPECT_EQ (SerialTest::Send (Text), 40u);

  EXPECT_EQ (Emu::DescribeMmioLog (Machine, kBridgeA + 0x1A, kBridgeA + 0x1A).size (), 4u);
  EXPECT_EQ (Emu::DescribeMmioLog (Machine, 0x800000FC, 0x800000FC), (Lines{ "rd1 800000FC=00" }));
  EXPECT_EQ (Ports (Machine, 0x3EA, 0x3EA), (Lines{ "in 3EA=C1", "in 3EA=C1", "in 3EA=C1" }));
  EXPECT_EQ (Machine.Com2 ().Transmitted, Text);
}

// With the marker byte 4 the FIFO reset goes to the register base only,
// not to either legacy UART.
TEST_F (SerialPortPciIoTest, StrictFifoResetGoesToTheRegisterBase)
{
  Machine.MmioPoke (0x800000FC, { 0x04 });

  EXPECT_EQ (SerialTest::Send ("s"), 1u);

  EXPECT_EQ (Ports (Machine, 0x3E8, 0x3EF), (Lines{ "out 3EA=07", "in 3EA=C1" }));
  EXPECT_EQ (Ports (Machine, 0x3FA, 0x3FA), Lines{});
  EXPECT_EQ (Ports (Machine, 0x2FA, 0x2FA), Lines{});
}

// When the path breaks between passes (here bridge A loses its secondary
// bus once the first burst is out), the write stops and returns 0; the
// first 16 bytes stay sent.
TEST_F (SerialPortPciIoTest, PathLostInALaterPassReturnsZero)
{
  SerialTest::ScriptedUart Com2 (Machine.Com2 ());
  const std::string        Text = SerialTest::Pattern (20);
  unsigned                 Sent = 0;

  Com2.OnTransmit = [&] (uint8_t) {
    if (++Sent == 16) {
      Machine.MmioPoke (kBridgeA + 0x19, { 0x00 });
    }
  };
  Machine.AttachPortDevice (0x2F8, 0x2FF, &Com2);

  EXPECT_EQ (SerialTest::Send (Text), 0u);

  EXPECT_EQ (Machine.Com1 ().Transmitted, Text.substr (0, 16));
  EXPECT_EQ (Machine.Com2 ().Transmitted, Text.substr (0, 16));
  EXPECT_EQ (Ports (Machine, 0x3EA, 0x3EA), (Lines{ "in 3EA=C1" }));
  const Lines Window = Emu::DescribeMmioLog (Machine, kWindowFirst, kWindowLast);
  ASSERT_FALSE (Window.empty ());
  EXPECT_EQ (Window.back (), "rd1 800E401A=03");
}

}  // namespace
