// Host tests for the serial output with hardware flow control and no cable
// detection (settings in TestPcdFlowControl.cpp): which modem status values
// hold a byte back, the flush's waits, the 4-byte burst of the 64-byte FIFO
// mode and the line control taken from bits 0-5 of its setting (0xDB).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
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
using SerialTest::Out;
using SerialTest::Ports;

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;

class SerialPortFlowControlTest : public ::testing::Test {
 protected:
  SerialPortFlowControlTest ()
      : Com1 (Machine.Com1 ()), Com2 (Machine.Com2 ())
  {
    for (Emu::Uart16550 *Uart : { &Machine.Com1 (), &Machine.Com2 () }) {
      Uart->Lcr     = 0x1B;
      Uart->Divisor = 1;
      Uart->Fcr     = 0x21;
    }

    Machine.AttachPortDevice (kCom1, kCom1 + 7, &Com1);
    Machine.AttachPortDevice (kCom2, kCom2 + 7, &Com2);
  }

  Emu::EmuMachine          Machine;
  SerialTest::ScriptedUart Com1;
  SerialTest::ScriptedUart Com2;
};

struct ModemCase {
  const char         *Name;
  uint8_t             Msr1;
  uint8_t             Msr2;
  std::deque<uint8_t> Script1;  // 0x3F8 modem status reads before Msr1
  Lines               Reads;    // modem status reads before the byte
};

void
PrintTo (const ModemCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class SerialPortModemTest : public SerialPortFlowControlTest, public ::testing::WithParamInterface<ModemCase> {};

// Before each byte the modem status of 0x3F8, and of 0x2F8 only when 0x3F8
// holds back, is read; only DSR set with CTS clear (bits 4-5 = 0x20) holds
// a UART back, and one free UART lets the byte go to both.
TEST_P (SerialPortModemTest, ModemStatusDecidesWhenAByteGoes)
{
  const ModemCase &Case = GetParam ();

  Machine.Com1 ().Msr = Case.Msr1;
  Machine.Com2 ().Msr = Case.Msr2;
  Com1.Msr            = Case.Script1;

  EXPECT_EQ (SerialTest::Send ("m"), 1u);

  EXPECT_EQ (
    SerialTest::UartPorts (Machine),
    Join ({ { "in 3FA=C1", "in 3FD=60", "in 2FD=60" }, Case.Reads, { "out 3F8=6D", "out 2F8=6D" } })
  );
  EXPECT_EQ (Machine.Com1 ().Transmitted, "m");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "m");
}

INSTANTIATE_TEST_SUITE_P (
  ModemStatus,
  SerialPortModemTest,
  ::testing::Values (
    ModemCase{ "CtsAndDsr", 0x30, 0x20, {}, { "in 3FE=30" } },
    ModemCase{ "NoCable", 0x00, 0x20, {}, { "in 3FE=00" } },
    ModemCase{ "CtsOnly", 0x10, 0x20, {}, { "in 3FE=10" } },
    ModemCase{ "OtherBitsIgnored", 0xCF, 0x20, {}, { "in 3FE=CF" } },
    ModemCase{ "FirstHeldSecondFree", 0x20, 0x30, {}, { "in 3FE=20", "in 2FE=30" } },
    ModemCase{ "FirstHeldSecondNoCable", 0xE0, 0x00, {}, { "in 3FE=E0", "in 2FE=00" } },
    ModemCase{ "BothHeldUntilFirstFrees", 0x30, 0x20, { 0x20, 0x20, 0xA0 }, { "in 3FE=20", "in 2FE=20", "in 3FE=20", "in 2FE=20", "in 3FE=A0", "in 2FE=20", "in 3FE=30" } }
  )
);

// With both UARTs held back the byte waits until the second one frees, and
// nothing is transmitted meanwhile.
TEST_F (SerialPortFlowControlTest, BothHeldUntilSecondFrees)
{
  Machine.Com1 ().Msr = 0x20;
  Com2.Msr            = { 0x20, 0x20 };
  Machine.Com2 ().Msr = 0x10;

  EXPECT_EQ (SerialTest::Send ("w"), 1u);

  EXPECT_EQ (
    SerialTest::UartPorts (Machine),
    (Lines{
      "in 3FA=C1",
      "in 3FD=60",
      "in 2FD=60",
      "in 3FE=20",
      "in 2FE=20",
      "in 3FE=20",
      "in 2FE=20",
      "in 3FE=20",
      "in 2FE=10",
      "out 3F8=77",
      "out 2F8=77",
    })
  );
}

// Bursts are 4 bytes in this configuration (FIFO control bits 0 and 5
// set), with one modem status read before each byte.
TEST_F (SerialPortFlowControlTest, BurstIsTheExtendedFifoSize)
{
  const std::string Text = SerialTest::Pattern (10);
  Lines             Expected;
  size_t            Next = 0;

  EXPECT_EQ (SerialTest::Send (Text), 10u);

  for (size_t Burst : { 4, 4, 2 }) {
    Expected = Join ({ Expected, { "in 3FA=C1", "in 3FD=60", "in 2FD=60" } });
    for (size_t Index = 0; Index < Burst; Index++, Next++) {
      Expected = Join ({ Expected, { "in 3FE=30", Out (kCom1, Text[Next]), Out (kCom2, Text[Next]) } });
    }
  }

  EXPECT_EQ (SerialTest::UartPorts (Machine), Expected);
  EXPECT_EQ (Machine.Com2 ().Transmitted, Text);
}

// A flush waits for both transmitters to empty, then for 0x3F8 to be free
// and then for 0x2F8 to be free, each on its own.
TEST_F (SerialPortFlowControlTest, FlushWaitsForEachUartToBeFree)
{
  Com1.Msr = { 0x20 };
  Com2.Msr = { 0x20, 0x20 };

  EXPECT_EQ (SerialTest::Send (""), 0u);

  EXPECT_EQ (
    SerialTest::UartPorts (Machine),
    (Lines{ "in 3FD=60", "in 2FD=60", "in 3FE=20", "in 3FE=30", "in 2FE=20", "in 2FE=20", "in 2FE=30" })
  );
  EXPECT_EQ (Machine.Com1 ().Transmitted, "");
}

// A peer that never gets ready does not hold the boot: after one wait
// budget (2^29 ticks, here some 256 polls) a write held on both UARTs gives
// up with 0 and sends nothing, and a flush held on 0x2F8 returns.
TEST_F (SerialPortFlowControlTest, PeerThatNeverGetsReadyEndsTheWait)
{
  Machine.Com1 ().Msr               = 0x20;
  Machine.Com2 ().Msr               = 0x20;
  Machine.Processor ().TscPerAccess = 1ull << 20;

  EXPECT_EQ (SerialTest::Send ("w"), 0u);
  EXPECT_EQ (Machine.Com1 ().Transmitted, "");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "");

  Machine.Com1 ().Msr = 0x30;
  Machine.ClearPortLog ();
  const uint64_t Start = Machine.Processor ().Tsc;
  EXPECT_EQ (SerialTest::Send (""), 0u);
  EXPECT_GE (Machine.Processor ().Tsc - Start, 1ull << 29);
  const Lines Uart = SerialTest::UartPorts (Machine);
  ASSERT_FALSE (Uart.empty ());
  EXPECT_EQ (Uart.back (), "in 2FE=20");
}

// Set-up programs line control bits 0-5 of the setting (0x1B) and FIFO
// control bits 0 and 5 (0x21), and counts a UART with those line control
// bits and the divisor as set up.
TEST_F (SerialPortFlowControlTest, LineAndFifoControlUseTheirMaskedBits)
{
  struct {
    uint8_t Lcr;
    bool    Program;
  } const Cases[] = { { 0x1B, false }, { 0x5B, false }, { 0x03, true }, { 0x3B, true } };

  for (const auto &Case : Cases) {
    SCOPED_TRACE (unsigned (Case.Lcr));
    Machine.ClearPortLog ();
    Machine.Com1 ().Lcr = Case.Lcr;

    EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

    Lines Writes;
    for (const auto &Access : Machine.PortLog ()) {
      if (Access.Write && (Access.Port >= kCom1) && (Access.Port <= kCom1 + 7)) {
        Writes.push_back (SerialTest::Describe (Access));
      }
    }

    Lines Expected = { Out (kCom1 + 3, Case.Lcr | 0x80), Out (kCom1 + 3, Case.Lcr) };
    if (Case.Program) {
      Expected = Join ({ Expected, { "out 3FB=80", "out 3F9=00", "out 3F8=01", "out 3FB=1B", "out 3FA=00", "out 3FA=21", "out 3F9=00", "out 3FC=00" } });
    }

    EXPECT_EQ (Writes, Expected);
    EXPECT_EQ (Machine.Com1 ().Lcr, Case.Program ? 0x1B : Case.Lcr);
  }
}

}  // namespace
