// Host tests for the serial output with memory-mapped UART registers, 32-bit
// accesses 4 bytes apart, a PCI UART behind one bridge, flow control with
// cable detection and one byte per pass (settings in TestPcdPciMmio.cpp).
// The emulated MMIO space is plain memory, so UART status registers are
// preset bytes; tests check the exact MMIO accesses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <EmuMachine.h>
extern "C" {
#include <Library/SerialPortLib.h>
}

#include "SerialTestSupport.h"

namespace {

using SerialTest::Join;
using SerialTest::Lines;
using SerialTest::Ports;

constexpr uint64_t kBridge = 0x80000000 + 0x008000;  // bus 0, device 1, function 0
constexpr uint64_t kUart   = 0x80000000 + 0x100000;  // bus 1, device 0, function 0
using SerialTest::Dword;
using SerialTest::kWindowFirst;
using SerialTest::kWindowLast;
using SerialTest::UartMmio;

std::vector<uint8_t>
Word (uint16_t Value)
{
  return { static_cast<uint8_t> (Value), static_cast<uint8_t> (Value >> 8) };
}

// A working path: the bridge forwards bus 1 and memory 0xFE000000 to
// 0xFE1FFFFF; the UART's BAR0 is an I/O BAR and BAR1 an unprogrammed memory
// BAR. Both legacy register blocks report idle transmitters, CTS and DSR,
// and the PCI UART's FIFOs are enabled.
class SerialPortPciMmioTest : public ::testing::Test {
 protected:
  SerialPortPciMmioTest ()
  {
    Machine.MmioPoke (kBridge + 0x19, { 0x01, 0x01 });
    Machine.MmioPoke (kBridge + 0x20, Word (0xFE00));
    Machine.MmioPoke (kBridge + 0x22, Word (0xFE1F));
    Machine.MmioPoke (kUart + 0x10, Dword (0x00002001));
    Machine.MmioPoke (kUart + 0x14, Dword (0x00000000));
    for (uint64_t Base : { 0x3F8, 0x2F8 }) {
      Machine.MmioPoke (Base + 5 * 4, Dword (0x60));
      Machine.MmioPoke (Base + 6 * 4, Dword (0x30));
    }

    Machine.MmioPoke (0xFE010008, Dword (0xC1));
  }

  Emu::EmuMachine Machine;
};

// Set-up programs the unprogrammed memory BAR with the register base
// setting, enables memory decoding on the UART and the bridge, and
// programs both register blocks with 32-bit accesses at base + 4 x offset,
// the FIFO control value being bits 0 and 5 of the setting (0x20).
TEST_F (SerialPortPciMmioTest, InitializeProgramsTheBarAndBothRegisterBlocks)
{
  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  const Lines Path = {
    "rd1 80008019=01",
    "rd1 8000801A=01",
    "rd2 80008022=FE1F",
    "rd2 80008020=FE00",
    "rd4 80100010=00002001",
    "rd4 80100014=00000000",
    "rd4 80100014=00000000",
    "wr4 80100014=FE010000",
    "rd2 80100004=0000",
    "wr2 80100004=0002",
    "rd2 80100048=0000",
    "rd2 80008004=0000",
    "wr2 80008004=0002",
    "rd2 80008050=0000",
    "rd1 80008019=01",
  };
  const Lines Uarts = {
    "rd4 404=00000000",
    "rd4 404=00000000",
    "wr4 404=00000080",
    "rd4 3FC=00000000",
    "rd4 3F8=00000000",
    "rd4 404=00000080",
    "wr4 404=00000000",
    "rd4 40C=00000060",
    "wr4 404=00000080",
    "wr4 3FC=00000000",
    "wr4 3F8=00000001",
    "wr4 404=00000003",
    "wr4 400=00000000",
    "wr4 400=00000020",
    "wr4 3FC=00000000",
    "wr4 408=00000000",
    "rd4 304=00000000",
    "rd4 304=00000000",
    "wr4 304=00000080",
    "rd4 2FC=00000000",
    "rd4 2F8=00000000",
    "rd4 304=00000080",
    "wr4 304=00000000",
    "rd4 30C=00000060",
    "wr4 304=00000080",
    "wr4 2FC=00000000",
    "wr4 2F8=00000001",
    "wr4 304=00000003",
    "wr4 300=00000000",
    "wr4 300=00000020",
    "wr4 2FC=00000000",
    "wr4 308=00000000",
  };

  EXPECT_EQ (Emu::DescribeMmioLog (Machine), Join ({ Path, Uarts }));
  EXPECT_EQ (Ports (Machine, 0x3F8, 0x3FF), Lines{});
  EXPECT_EQ (Ports (Machine, 0x70, 0x71), (Lines{ "out 70=6F", "in 71=00" }));
}

// A 32-bit register read keeps only its low byte: a divisor latch whose
// upper bytes are set still reads as the CMOS divisor, so the block counts
// as set up.
TEST_F (SerialPortPciMmioTest, RegisterReadsKeepTheLowByte)
{
  for (uint64_t Base : { 0x3F8, 0x2F8 }) {
    Machine.MmioPoke (Base + 3 * 4, { 0x03, 0xFF, 0xFF, 0xFF });
    Machine.MmioPoke (Base + 1 * 4, { 0x00, 0xAA, 0xAA, 0xAA });
    Machine.MmioPoke (Base + 0 * 4, { 0x01, 0xBB, 0xBB, 0xBB });
  }

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  Lines Writes;
  for (const auto &Line : UartMmio (Machine)) {
    if (Line.rfind ("wr", 0) == 0) {
      Writes.push_back (Line);
    }
  }

  EXPECT_EQ (Writes, (Lines{ "wr4 404=00000083", "wr4 404=00000003", "wr4 304=00000083", "wr4 304=00000003" }));
}

// With FIFO control bit 0 clear each byte is its own pass: the FIFO check
// at the PCI UART (0xFE010008), both transmitter-empty waits, the modem
// status of the first block, then the byte zero-extended to both blocks.
TEST_F (SerialPortPciMmioTest, EachByteIsAPassOfItsOwn)
{
  Machine.MmioPoke (0xFE010008, { 0xC1, 0x00, 0x00, 0x80 });

  EXPECT_EQ (SerialTest::Send ("ab"), 2u);

  Lines Expected;
  for (const char *Byte : { "61", "62" }) {
    Expected = Join ({ Expected, { "rd4 FE010008=800000C1", "rd4 40C=00000060", "rd4 30C=00000060", "rd4 410=00000030", std::string ("wr4 3F8=000000") + Byte, std::string ("wr4 2F8=000000") + Byte } });
  }

  EXPECT_EQ (UartMmio (Machine), Expected);
  EXPECT_EQ (Emu::DescribeMmioLog (Machine, 0x800000FC, 0x800000FC), (Lines{ "rd1 800000FC=00" }));
  EXPECT_EQ (Emu::DescribeMmioLog (Machine, kUart + 0x14, kUart + 0x14).size (), 3u * 2u + 1u);
}

struct CableCase {
  const char *Name;
  uint8_t     Msr1;
  uint8_t     Msr2;
  Lines       Reads;
};

void
PrintTo (const CableCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class SerialPortCableTest : public SerialPortPciMmioTest, public ::testing::WithParamInterface<CableCase> {};

// With cable detection a block may take a byte only when CTS and DSR are
// both set; the second block is asked only when the first may not.
TEST_P (SerialPortCableTest, BothCtsAndDsrAreNeeded)
{
  Machine.MmioPoke (0x3F8 + 6 * 4, Dword (GetParam ().Msr1));
  Machine.MmioPoke (0x2F8 + 6 * 4, Dword (GetParam ().Msr2));

  EXPECT_EQ (SerialTest::Send ("c"), 1u);

  EXPECT_EQ (
    UartMmio (Machine),
    Join ({ { "rd4 FE010008=000000C1", "rd4 40C=00000060", "rd4 30C=00000060" }, GetParam ().Reads, { "wr4 3F8=00000063", "wr4 2F8=00000063" } })
  );
}

INSTANTIATE_TEST_SUITE_P (
  Modem,
  SerialPortCableTest,
  ::testing::Values (
    CableCase{ "CtsAndDsr", 0x30, 0x00, { "rd4 410=00000030" } },
    CableCase{ "OtherBitsIgnored", 0xF0, 0x00, { "rd4 410=000000F0" } },
    CableCase{ "CtsOnly", 0x10, 0x30, { "rd4 410=00000010", "rd4 310=00000030" } },
    CableCase{ "DsrOnly", 0x20, 0x30, { "rd4 410=00000020", "rd4 310=00000030" } },
    CableCase{ "NoCable", 0x00, 0xBF, { "rd4 410=00000000", "rd4 310=000000BF" } },
    CableCase{ "LowBitsDoNotCount", 0x0F, 0x30, { "rd4 410=0000000F", "rd4 310=00000030" } }
  )
);

// A flush waits on line status and then on the modem status of each block
// in turn, and writes nothing.
TEST_F (SerialPortPciMmioTest, FlushWaitsOnLineAndModemStatus)
{
  EXPECT_EQ (SerialTest::Send (""), 0u);

  EXPECT_EQ (
    UartMmio (Machine),
    (Lines{ "rd4 40C=00000060", "rd4 30C=00000060", "rd4 410=00000030", "rd4 310=00000030" })
  );
}

// Waking the UART and the bridge from low-power states: each gets D0 with
// its other bits kept, and only the UART's FIFO control is rewritten, at
// its own register base.
TEST_F (SerialPortPciMmioTest, UartAndBridgeAreWokenToD0)
{
  Machine.MmioPoke (kUart + 0x48, Word (0x8003));
  Machine.MmioPoke (kBridge + 0x50, Word (0x0002));

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  const Lines Log  = Emu::DescribeMmioLog (Machine);
  const Lines Path = {
    "rd1 80008019=01",
    "rd1 8000801A=01",
    "rd2 80008022=FE1F",
    "rd2 80008020=FE00",
    "rd4 80100010=00002001",
    "rd4 80100014=00000000",
    "rd4 80100014=00000000",
    "wr4 80100014=FE010000",
    "rd2 80100004=0000",
    "wr2 80100004=0002",
    "rd2 80100048=8003",
    "rd2 80100048=8003",
    "wr2 80100048=8000",
    "wr4 FE010008=00000020",
    "rd2 80008004=0000",
    "wr2 80008004=0002",
    "rd2 80008050=0002",
    "rd2 80008050=0002",
    "wr2 80008050=0000",
    "rd1 80008019=01",
  };

  ASSERT_GE (Log.size (), Path.size ());
  EXPECT_EQ (Lines (Log.begin (), Log.begin () + Path.size ()), Path);
}

// The base may lie anywhere in the bridge's window, its top 64 KiB
// included; the FIFO check then reads at that base.
TEST_F (SerialPortPciMmioTest, BaseAtTheTopOfTheWindowIsAccepted)
{
  Machine.MmioPoke (kUart + 0x14, Dword (0xFE1FFFF0));
  Machine.MmioPoke (0xFE1FFFF8, Dword (0xC1));

  EXPECT_EQ (SerialTest::Send ("t"), 1u);

  const Lines Uart = UartMmio (Machine);
  const Lines Bar  = Emu::DescribeMmioLog (Machine, kUart + 0x14, kUart + 0x14);
  ASSERT_FALSE (Uart.empty ());
  ASSERT_FALSE (Bar.empty ());
  EXPECT_EQ (Uart.front (), "rd4 FE1FFFF8=000000C1");
  EXPECT_EQ (Bar.back (), "rd4 80100014=FE1FFFF0");
}

struct BrokenCase {
  const char                                            *Name;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> Pokes;
};

void
PrintTo (const BrokenCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class SerialPortBrokenMmioPathTest : public SerialPortPciMmioTest, public ::testing::WithParamInterface<BrokenCase> {};

// Without a usable memory path set-up returns RETURN_DEVICE_ERROR, output
// returns 0, and neither register block nor the BAR is written.
TEST_P (SerialPortBrokenMmioPathTest, NoRegisterBase)
{
  for (const auto &Poke : GetParam ().Pokes) {
    Machine.MmioPoke (Poke.first, Poke.second);
  }

  EXPECT_EQ (SerialPortInitialize (), RETURN_DEVICE_ERROR);
  EXPECT_EQ (SerialTest::Send ("x"), 0u);

  EXPECT_EQ (UartMmio (Machine), Lines{});
  for (const auto &Access : Machine.MmioLog ()) {
    EXPECT_FALSE (Access.Write) << SerialTest::Describe (Access);
  }
}

INSTANTIATE_TEST_SUITE_P (
  Path,
  SerialPortBrokenMmioPathTest,
  ::testing::Values (
    BrokenCase{ "SecondaryBusZero", { { kBridge + 0x19, { 0x00 } } } },
    BrokenCase{ "WindowLimitBelowBase", { { kBridge + 0x22, Word (0xFD0F) } } },
    BrokenCase{ "NoMemoryBar", { { kUart + 0x14, Dword (1) }, { kUart + 0x18, Dword (1) }, { kUart + 0x1C, Dword (1) }, { kUart + 0x20, Dword (1) }, { kUart + 0x24, Dword (0x3F9) } } },
    BrokenCase{ "BarBelowWindow", { { kUart + 0x14, Dword (0xFDFF0000) } } },
    BrokenCase{ "BarAboveWindow", { { kUart + 0x14, Dword (0xFE200000) } } }
  )
);

}  // namespace
