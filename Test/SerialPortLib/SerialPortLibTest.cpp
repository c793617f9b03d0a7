// Host tests for the dual-UART serial output as the image builds it: I/O
// port UARTs at 0x3F8 and 0x2F8, no PCI device path, no flow control and a
// 16-byte transmit burst. Tests check the exact port accesses, the UART and
// Super I/O state left behind and the bytes each UART transmits.
#include <gtest/gtest.h>

#include <algorithm>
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

using SerialTest::In;
using SerialTest::Join;
using SerialTest::Lines;
using SerialTest::Out;
using SerialTest::Ports;
using SerialTest::UartPorts;

constexpr uint16_t kCom1       = 0x3F8;
constexpr uint16_t kCom2       = 0x2F8;
constexpr uint64_t kMarkerByte = 0x800000FC;

// The Super I/O set-up table as the library writes it: logical device 3,
// then 2, each with base, interrupt and activate.
const Lines kSuperIoTable = {
  "out 4E=07",
  "out 4F=03",
  "out 4E=60",
  "out 4F=03",
  "out 4E=61",
  "out 4F=F8",
  "out 4E=70",
  "out 4F=04",
  "out 4E=30",
  "out 4F=01",
  "out 4E=07",
  "out 4F=02",
  "out 4E=60",
  "out 4F=02",
  "out 4E=61",
  "out 4F=F8",
  "out 4E=70",
  "out 4F=03",
  "out 4E=30",
  "out 4F=01",
};

class SerialPortLibTest : public ::testing::Test {
 protected:
  Emu::EmuMachine Machine;

  // Both UARTs as firmware left them: line control 0x03, divisor 1, FIFOs on.
  void
  UartsReady ()
  {
    for (Emu::Uart16550 *Uart : { &Machine.Com1 (), &Machine.Com2 () }) {
      Uart->Lcr     = 0x03;
      Uart->Divisor = 1;
      Uart->Fcr     = 0x01;
    }
  }
};

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

// On a machine nothing has set up, set-up checks the Super I/O, writes its
// whole table, reads the CMOS baud byte once and programs both UARTs in
// turn, with no other port access and no PCI access.
TEST_F (SerialPortLibTest, InitializeProgramsEverythingOnAFreshMachine)
{
  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  const Lines Check = {
    // Super I/O: activate registers of logical devices 3 and 2.
    "out 4E=07",
    "out 4F=03",
    "out 4E=30",
    "in 4F=00",
    "out 4E=07",
    "out 4F=02",
    "out 4E=30",
    "in 4F=00",
  };
  const Lines Uarts = {
    // CMOS baud byte.
    "out 70=6F",
    "in 71=00",
    // 0x3F8: line control and divisor check, then programming.
    "in 3FB=00",
    "in 3FB=00",
    "out 3FB=80",
    "in 3F9=00",
    "in 3F8=00",
    "in 3FB=80",
    "out 3FB=00",
    "in 3FD=60",
    "out 3FB=80",
    "out 3F9=00",
    "out 3F8=01",
    "out 3FB=03",
    "out 3FA=00",
    "out 3FA=01",
    "out 3F9=00",
    "out 3FC=00",
    // 0x2F8 alike.
    "in 2FB=00",
    "in 2FB=00",
    "out 2FB=80",
    "in 2F9=00",
    "in 2F8=00",
    "in 2FB=80",
    "out 2FB=00",
    "in 2FD=60",
    "out 2FB=80",
    "out 2F9=00",
    "out 2F8=01",
    "out 2FB=03",
    "out 2FA=00",
    "out 2FA=01",
    "out 2F9=00",
    "out 2FC=00",
  };
  // Neither UART active: the check, the set-up table, then the CMOS baud
  // byte and both UARTs.
  const Lines Expected = Join ({ Check, kSuperIoTable, Uarts });

  EXPECT_EQ (Ports (Machine), Expected);
  EXPECT_TRUE (Machine.MmioLog ().empty ());

  for (Emu::Uart16550 *Uart : { &Machine.Com1 (), &Machine.Com2 () }) {
    EXPECT_EQ (Uart->Divisor, 1);
    EXPECT_EQ (Uart->Lcr, 0x03);
    EXPECT_EQ (Uart->Fcr, 0x01);
    EXPECT_EQ (Uart->Ier, 0x00);
    EXPECT_EQ (Uart->Mcr, 0x00);
    EXPECT_EQ (Uart->Transmitted, "");
  }

  auto &Sio = Machine.SuperIoDevice ().Device;
  EXPECT_EQ (Sio[3][0x60], 0x03);
  EXPECT_EQ (Sio[3][0x61], 0xF8);
  EXPECT_EQ (Sio[3][0x70], 0x04);
  EXPECT_EQ (Sio[3][0x30], 0x01);
  EXPECT_EQ (Sio[2][0x60], 0x02);
  EXPECT_EQ (Sio[2][0x61], 0xF8);
  EXPECT_EQ (Sio[2][0x70], 0x03);
  EXPECT_EQ (Sio[2][0x30], 0x01);
}

struct BaudCase {
  uint8_t  Cmos;
  uint16_t Divisor;
};

void
PrintTo (const BaudCase &Case, std::ostream *Out)
{
  *Out << "CMOS 0x" << std::hex << unsigned (Case.Cmos);
}

class SerialPortBaudTest : public SerialPortLibTest, public ::testing::WithParamInterface<BaudCase> {};

// Only bits 1-2 of CMOS byte 0x6F choose the baud rate, and both UARTs get
// the divisor 115200 / rate, high byte first.
TEST_P (SerialPortBaudTest, CmosBitsOneAndTwoSelectTheDivisorOfBothUarts)
{
  Machine.CmosDevice ().Bytes[0x6F] = GetParam ().Cmos;
  const uint16_t Divisor            = GetParam ().Divisor;

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  EXPECT_EQ (Machine.Com1 ().Divisor, Divisor);
  EXPECT_EQ (Machine.Com2 ().Divisor, Divisor);
  EXPECT_EQ (Ports (Machine, 0x70, 0x71), (Lines{ "out 70=6F", In (0x71, GetParam ().Cmos) }));
  for (uint16_t Base : { kCom1, kCom2 }) {
    const Lines Log     = Ports (Machine, Base, Base + 7);
    const Lines Program = {
      Out (Base + 3, 0x80), Out (Base + 1, Divisor >> 8), Out (Base, Divisor & 0xFF), Out (Base + 3, 0x03)
    };
    EXPECT_NE (std::search (Log.begin (), Log.end (), Program.begin (), Program.end ()), Log.end ()) << Base;
  }
}

INSTANTIATE_TEST_SUITE_P (
  Cmos,
  SerialPortBaudTest,
  ::testing::Values (
    BaudCase{ 0x00, 1 }, BaudCase{ 0x02, 2 }, BaudCase{ 0x04, 6 }, BaudCase{ 0x06, 12 }, BaudCase{ 0xF9, 1 }, BaudCase{ 0x07, 12 }, BaudCase{ 0xFB, 2 }, BaudCase{ 0x85, 6 }
  )
);

struct ReadyCase {
  const char *Name;
  uint8_t     Lcr1;
  uint16_t    Divisor1;
  uint8_t     Lcr2;
  uint16_t    Divisor2;
  bool        Program1;
  bool        Program2;
};

void
PrintTo (const ReadyCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class SerialPortReadyTest : public SerialPortLibTest, public ::testing::WithParamInterface<ReadyCase> {};

// A UART counts as set up when line control bits 0-5 are 0x03 and its
// divisor is the CMOS one; such a UART gets only the two line control
// writes of the divisor check and keeps its other registers, while the
// other UART is reprogrammed in full.
TEST_P (SerialPortReadyTest, OnlyAUartThatDiffersIsReprogrammed)
{
  const ReadyCase &Case = GetParam ();

  Machine.CmosDevice ().Bytes[0x6F] = 0x02;  // divisor 2
  Machine.Com1 ().Lcr               = Case.Lcr1;
  Machine.Com1 ().Divisor           = Case.Divisor1;
  Machine.Com2 ().Lcr               = Case.Lcr2;
  Machine.Com2 ().Divisor           = Case.Divisor2;
  for (Emu::Uart16550 *Uart : { &Machine.Com1 (), &Machine.Com2 () }) {
    Uart->Ier = 0x0F;
    Uart->Mcr = 0x0B;
    Uart->Fcr = 0x01;
  }

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  struct {
    uint16_t        Base;
    uint8_t         Lcr;
    bool            Program;
    Emu::Uart16550 &Uart;
  } const Uarts[] = {
    { kCom1, Case.Lcr1, Case.Program1, Machine.Com1 () },
    { kCom2, Case.Lcr2, Case.Program2, Machine.Com2 () },
  };

  for (const auto &U : Uarts) {
    SCOPED_TRACE (U.Base);
    Lines Writes;
    for (const auto &Access : Machine.PortLog ()) {
      if (Access.Write && (Access.Port >= U.Base) && (Access.Port <= U.Base + 7)) {
        Writes.push_back (SerialTest::Describe (Access));
      }
    }

    Lines Expected = { Out (U.Base + 3, U.Lcr | 0x80), Out (U.Base + 3, U.Lcr & 0x7F) };
    if (U.Program) {
      Expected = Join ({ Expected, { Out (U.Base + 3, 0x80), Out (U.Base + 1, 0x00), Out (U.Base, 0x02), Out (U.Base + 3, 0x03), Out (U.Base + 2, 0x00), Out (U.Base + 2, 0x01), Out (U.Base + 1, 0x00), Out (U.Base + 4, 0x00) } });
    }

    EXPECT_EQ (Writes, Expected);
    EXPECT_EQ (U.Uart.Divisor, 2);
    EXPECT_EQ (U.Uart.Ier, U.Program ? 0x00 : 0x0F);
    EXPECT_EQ (U.Uart.Mcr, U.Program ? 0x00 : 0x0B);
    EXPECT_EQ (U.Uart.Lcr, U.Program ? 0x03 : (U.Lcr & 0x7F));
  }
}

INSTANTIATE_TEST_SUITE_P (
  Uarts,
  SerialPortReadyTest,
  ::testing::Values (
    ReadyCase{ "BothSetUp", 0x03, 2, 0x03, 2, false, false },
    ReadyCase{ "OnlySecondDiffers", 0x03, 2, 0x03, 1, false, true },
    ReadyCase{ "OnlyFirstDiffers", 0x03, 12, 0x03, 2, true, false },
    ReadyCase{ "LineControlBit6Ignored", 0x43, 2, 0x43, 2, false, false },
    ReadyCase{ "LatchBitIgnored", 0x83, 2, 0x83, 2, false, false },
    ReadyCase{ "DataBitsDiffer", 0x02, 2, 0x03, 2, true, false },
    ReadyCase{ "StopBitsDiffer", 0x03, 2, 0x07, 2, false, true },
    ReadyCase{ "ParityDiffers", 0x0B, 2, 0x1B, 2, true, true },
    ReadyCase{ "DivisorHighByteDiffers", 0x03, 0x0102, 0x03, 2, true, false }
  )
);

// Reprogramming waits until both the holding register and the transmitter
// are empty, and writes nothing to the UART before that.
TEST_F (SerialPortLibTest, InitializeWaitsForAnIdleTransmitterBeforeReprogramming)
{
  SerialTest::ScriptedUart Com2 (Machine.Com2 ());

  Com2.Lsr = { 0x00, 0x20, 0x40, 0x20 };
  Machine.AttachPortDevice (kCom2, kCom2 + 7, &Com2);

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  const Lines Log      = Ports (Machine, kCom2, kCom2 + 7);
  const Lines Expected = {
    "in 2FB=00",
    "in 2FB=00",
    "out 2FB=80",
    "in 2F9=00",
    "in 2F8=00",
    "in 2FB=80",
    "out 2FB=00",
    "in 2FD=00",
    "in 2FD=20",
    "in 2FD=40",
    "in 2FD=20",
    "in 2FD=60",
    "out 2FB=80",
    "out 2F9=00",
    "out 2F8=01",
    "out 2FB=03",
    "out 2FA=00",
    "out 2FA=01",
    "out 2F9=00",
    "out 2FC=00",
  };
  EXPECT_EQ (Log, Expected);
}

struct SuperIoCase {
  uint8_t Active3;
  uint8_t Active2;
  bool    WritesTable;
};

void
PrintTo (const SuperIoCase &Case, std::ostream *Out)
{
  *Out << std::hex << "ldn3 0x" << unsigned (Case.Active3) << " ldn2 0x" << unsigned (Case.Active2);
}

class SerialPortSuperIoTest : public SerialPortLibTest, public ::testing::WithParamInterface<SuperIoCase> {};

// The Super I/O table is written only when neither logical device reads
// exactly 0x01 in its activate register; the check itself is always the
// same eight accesses with no entry or exit key around them.
TEST_P (SerialPortSuperIoTest, TableIsWrittenOnlyWhenNeitherUartIsActive)
{
  Machine.SuperIoDevice ().Device[3][0x30] = GetParam ().Active3;
  Machine.SuperIoDevice ().Device[2][0x30] = GetParam ().Active2;

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  const Lines Check = {
    "out 4E=07",
    "out 4F=03",
    "out 4E=30",
    In (0x4F, GetParam ().Active3),
    "out 4E=07",
    "out 4F=02",
    "out 4E=30",
    In (0x4F, GetParam ().Active2),
  };

  EXPECT_EQ (Ports (Machine, 0x4E, 0x4F), GetParam ().WritesTable ? Join ({ Check, kSuperIoTable }) : Check);
}

INSTANTIATE_TEST_SUITE_P (
  Activate,
  SerialPortSuperIoTest,
  ::testing::Values (
    SuperIoCase{ 0x01, 0x00, false }, SuperIoCase{ 0x00, 0x01, false }, SuperIoCase{ 0x01, 0x01, false }, SuperIoCase{ 0x03, 0x00, true }, SuperIoCase{ 0x00, 0x00, true }, SuperIoCase{ 0x03, 0x02, true }, SuperIoCase{ 0xFF, 0x81, true }, SuperIoCase{ 0x81, 0x01, false }
  )
);

// Set-up is idempotent: a second call finds both UARTs and the Super I/O
// set up and writes nothing but the divisor-check line control writes.
TEST_F (SerialPortLibTest, SecondInitializeChangesNothing)
{
  Machine.CmosDevice ().Bytes[0x6F] = 0x06;
  ASSERT_EQ (SerialPortInitialize (), RETURN_SUCCESS);
  Machine.ClearPortLog ();

  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);

  Lines Writes;
  for (const auto &Access : Machine.PortLog ()) {
    if (Access.Write && (Access.Port != 0x4E) && (Access.Port != 0x4F)) {
      Writes.push_back (SerialTest::Describe (Access));
    }
  }

  EXPECT_EQ (Writes, (Lines{ "out 70=6F", "out 3FB=83", "out 3FB=03", "out 2FB=83", "out 2FB=03" }));
  EXPECT_EQ (Ports (Machine, 0x4E, 0x4F).size (), 8u);
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

// A null buffer is refused before any hardware access, the marker byte
// included.
TEST_F (SerialPortLibTest, NullBufferTouchesNoHardware)
{
  UartsReady ();

  EXPECT_EQ (SerialPortWrite (nullptr, 5), 0u);
  EXPECT_EQ (SerialPortWrite (nullptr, 0), 0u);

  EXPECT_TRUE (Machine.PortLog ().empty ());
  EXPECT_TRUE (Machine.MmioLog ().empty ());
}

// A flush waits for both transmitters to be completely empty, 0x3F8 first,
// transmits nothing and returns 0.
TEST_F (SerialPortLibTest, FlushWaitsForBothTransmittersAndSendsNothing)
{
  SerialTest::ScriptedUart Com1 (Machine.Com1 ());
  SerialTest::ScriptedUart Com2 (Machine.Com2 ());

  UartsReady ();
  Com1.Lsr = { 0x20, 0x40 };
  Com2.Lsr = { 0x00 };
  Machine.AttachPortDevice (kCom1, kCom1 + 7, &Com1);
  Machine.AttachPortDevice (kCom2, kCom2 + 7, &Com2);

  EXPECT_EQ (SerialTest::Send (""), 0u);

  EXPECT_EQ (
    Ports (Machine),
    (Lines{ "in 3FD=20", "in 3FD=40", "in 3FD=60", "in 2FD=00", "in 2FD=60" })
  );
  EXPECT_EQ (Emu::DescribeMmioLog (Machine), (Lines{ "rd1 800000FC=00" }));
  EXPECT_EQ (Machine.Com1 ().Transmitted, "");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "");
}

// A short write is one pass: the FIFO check at the register base, the two
// transmitter-empty waits, then each byte to 0x3F8 and 0x2F8 back to back
// with no status read in between.
TEST_F (SerialPortLibTest, WriteSendsEachByteToBothUartsInOnePass)
{
  UartsReady ();

  EXPECT_EQ (SerialTest::Send ("Hi!\n"), 4u);

  EXPECT_EQ (
    Ports (Machine),
    (Lines{
      "in 3FA=C1",
      "in 3FD=60",
      "in 2FD=60",
      "out 3F8=48",
      "out 2F8=48",
      "out 3F8=69",
      "out 2F8=69",
      "out 3F8=21",
      "out 2F8=21",
      "out 3F8=0A",
      "out 2F8=0A",
    })
  );
  EXPECT_EQ (Emu::DescribeMmioLog (Machine), (Lines{ "rd1 800000FC=00" }));
  EXPECT_EQ (Machine.Com1 ().Transmitted, "Hi!\n");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "Hi!\n");
}

// Output does not depend on set-up having run, and after set-up on a fresh
// machine the same write goes out.
TEST_F (SerialPortLibTest, WriteWorksBeforeAndAfterInitialize)
{
  Machine.Com1 ().Fcr = 0x01;
  EXPECT_EQ (SerialTest::Send ("a"), 1u);
  EXPECT_EQ (Machine.Com1 ().Transmitted, "a");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "a");

  ASSERT_EQ (SerialPortInitialize (), RETURN_SUCCESS);
  EXPECT_EQ (SerialTest::Send ("b"), 1u);
  EXPECT_EQ (Machine.Com1 ().Transmitted, "ab");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "ab");
}

struct PassCase {
  size_t              Length;
  std::vector<size_t> Passes;
};

void
PrintTo (const PassCase &Case, std::ostream *Out)
{
  *Out << Case.Length << " bytes";
}

class SerialPortPassTest : public SerialPortLibTest, public ::testing::WithParamInterface<PassCase> {};

// Bytes go out in bursts of 16, each preceded by the FIFO check and the two
// transmitter-empty waits; the marker byte is read once per call.
TEST_P (SerialPortPassTest, BytesGoOutInBurstsOfSixteen)
{
  const std::string Text = SerialTest::Pattern (GetParam ().Length);
  Lines             Expected;
  size_t            Next = 0;

  UartsReady ();
  EXPECT_EQ (SerialTest::Send (Text), Text.size ());

  for (size_t Burst : GetParam ().Passes) {
    Expected = Join ({ Expected, { "in 3FA=C1", "in 3FD=60", "in 2FD=60" } });
    for (size_t Index = 0; Index < Burst; Index++, Next++) {
      Expected.push_back (Out (kCom1, Text[Next]));
      Expected.push_back (Out (kCom2, Text[Next]));
    }
  }

  EXPECT_EQ (Ports (Machine), Expected);
  EXPECT_EQ (Emu::DescribeMmioLog (Machine), (Lines{ "rd1 800000FC=00" }));
  EXPECT_EQ (Machine.Com1 ().Transmitted, Text);
  EXPECT_EQ (Machine.Com2 ().Transmitted, Text);
}

INSTANTIATE_TEST_SUITE_P (
  Lengths,
  SerialPortPassTest,
  ::testing::Values (
    PassCase{ 1, { 1 } }, PassCase{ 15, { 15 } }, PassCase{ 16, { 16 } }, PassCase{ 17, { 16, 1 } }, PassCase{ 40, { 16, 16, 8 } }, PassCase{ 48, { 16, 16, 16 } }, PassCase{ 255, { 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 15 } }
  )
);

// Each pass waits for the transmitter-empty bit alone (0x40), on 0x3F8 and
// then 0x2F8, before its first byte.
TEST_F (SerialPortLibTest, PassWaitsForTransmitterEmptyOnBothUarts)
{
  SerialTest::ScriptedUart Com1 (Machine.Com1 ());
  SerialTest::ScriptedUart Com2 (Machine.Com2 ());

  UartsReady ();
  Com1.Lsr = { 0x20, 0x00, 0x40 };
  Com2.Lsr = { 0x21, 0x41 };
  Machine.AttachPortDevice (kCom1, kCom1 + 7, &Com1);
  Machine.AttachPortDevice (kCom2, kCom2 + 7, &Com2);

  EXPECT_EQ (SerialTest::Send ("x"), 1u);

  EXPECT_EQ (
    Ports (Machine),
    (Lines{ "in 3FA=C1", "in 3FD=20", "in 3FD=00", "in 3FD=40", "in 2FD=21", "in 2FD=41", "out 3F8=78", "out 2F8=78" })
  );
}

struct FifoCase {
  uint8_t Marker;
  uint8_t Iir;
  bool    Sent;
};

void
PrintTo (const FifoCase &Case, std::ostream *Out)
{
  *Out << std::hex << "marker 0x" << unsigned (Case.Marker) << " IIR 0x" << unsigned (Case.Iir);
}

class SerialPortFifoTest : public SerialPortLibTest, public ::testing::WithParamInterface<FifoCase> {};

// The FIFO status bits of the interrupt identification register decide:
// 00 refuses always, 11 sends always, and 01 or 10 send unless the marker
// byte is 4; with marker 4 the FIFOs are first reset at the register base.
TEST_P (SerialPortFifoTest, FifoStatusAndMarkerDecideWhetherBytesGoOut)
{
  const FifoCase &Case   = GetParam ();
  const bool      Strict = (Case.Marker == 4);

  UartsReady ();
  Machine.MmioPoke (kMarkerByte, { Case.Marker });
  Machine.Com1 ().IirOverride = Case.Iir;

  EXPECT_EQ (SerialTest::Send ("ok"), Case.Sent ? 2u : 0u);

  Lines Expected;
  if (Strict) {
    Expected.push_back ("out 3FA=07");
  }

  Expected.push_back (In (0x3FA, Case.Iir));
  if (Case.Sent) {
    Expected = Join ({ Expected, { "in 3FD=60", "in 2FD=60", "out 3F8=6F", "out 2F8=6F", "out 3F8=6B", "out 2F8=6B" } });
  }

  EXPECT_EQ (Ports (Machine), Expected);
  EXPECT_EQ (Machine.Com1 ().Transmitted, Case.Sent ? "ok" : "");
  EXPECT_EQ (Machine.Com2 ().Transmitted, Case.Sent ? "ok" : "");
}

INSTANTIATE_TEST_SUITE_P (
  Status,
  SerialPortFifoTest,
  ::testing::Values (
    FifoCase{ 0x00, 0x01, false }, FifoCase{ 0x00, 0x41, true }, FifoCase{ 0x00, 0x81, true }, FifoCase{ 0x00, 0xC1, true }, FifoCase{ 0x00, 0x3F, false }, FifoCase{ 0x04, 0x01, false }, FifoCase{ 0x04, 0x41, false }, FifoCase{ 0x04, 0x80, false }, FifoCase{ 0x04, 0xC1, true }, FifoCase{ 0x04, 0xC0, true }, FifoCase{ 0x05, 0x81, true }, FifoCase{ 0x14, 0x81, true }, FifoCase{ 0x84, 0x01, false }
  )
);

// With the marker byte 4, the FIFO reset enables the FIFOs of a UART that
// had them off, so its check then passes.
TEST_F (SerialPortLibTest, StrictFifoResetEnablesFifosBeforeTheCheck)
{
  Machine.MmioPoke (kMarkerByte, { 0x04 });

  EXPECT_EQ (SerialTest::Send ("z"), 1u);

  EXPECT_EQ (Ports (Machine), (Lines{ "out 3FA=07", "in 3FA=C1", "in 3FD=60", "in 2FD=60", "out 3F8=7A", "out 2F8=7A" }));
  EXPECT_EQ (Machine.Com2 ().Fcr, 0x00);
}

// A FIFO check that fails in a later pass ends the call with 0; the bytes
// of earlier passes stay sent and the rest of the buffer is not sent.
TEST_F (SerialPortLibTest, FifoFailureInALaterPassReturnsZero)
{
  SerialTest::ScriptedUart Com1 (Machine.Com1 ());
  const std::string        Text = SerialTest::Pattern (40);

  UartsReady ();
  Com1.Iir = { 0xC1, 0xC1, 0x01 };
  Machine.AttachPortDevice (kCom1, kCom1 + 7, &Com1);

  EXPECT_EQ (SerialTest::Send (Text), 0u);

  EXPECT_EQ (Machine.Com1 ().Transmitted, Text.substr (0, 32));
  EXPECT_EQ (Machine.Com2 ().Transmitted, Text.substr (0, 32));
  const Lines Uart = UartPorts (Machine);
  ASSERT_FALSE (Uart.empty ());
  EXPECT_EQ (Uart.back (), "in 3FA=01");
}

// ---------------------------------------------------------------------------
// A wedged UART
// ---------------------------------------------------------------------------

// Each port access and clock read costs 2^20 ticks of the 2 GHz emulated
// clock here, so a wait that gives up after 2^29 ticks (about 0.27 s) does
// so after some 256 polls.
constexpr uint64_t kTicksPerAccess = 1ull << 20;
constexpr uint64_t kWaitTicks      = 1ull << 29;

struct WedgeCase {
  const char *Name;
  uint16_t    Wedged;  // the UART whose line status is stuck
  uint8_t     Lsr;
};

void
PrintTo (const WedgeCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class SerialPortWedgeTest : public SerialPortLibTest, public ::testing::WithParamInterface<WedgeCase> {
 protected:
  Emu::Uart16550 &Wedged () { return (GetParam ().Wedged == kCom1) ? Machine.Com1 () : Machine.Com2 (); }
  Emu::Uart16550 &Healthy () { return (GetParam ().Wedged == kCom1) ? Machine.Com2 () : Machine.Com1 (); }

  // Ticks the call took on the emulated clock.
  template <typename Call>
  uint64_t
  Timed (Call Body)
  {
    const uint64_t Start = Machine.Processor ().Tsc;

    Body ();
    return Machine.Processor ().Tsc - Start;
  }

  size_t
  LineStatusReads (uint16_t Base)
  {
    return static_cast<size_t> (std::count (Machine.PortLog ().begin (), Machine.PortLog ().end (), Emu::PortAccess{ false, static_cast<uint16_t> (Base + 5), 1, GetParam ().Lsr }));
  }
};

// A write gives up on a UART whose line status never shows an empty
// transmitter after one wait budget, sends every byte to the other UART and
// returns 0; the next call tries the wedged UART again.
TEST_P (SerialPortWedgeTest, WriteLeavesTheWedgedUartOutAndFails)
{
  UartsReady ();
  Wedged ().Lsr                     = GetParam ().Lsr;
  Machine.Processor ().TscPerAccess = kTicksPerAccess;

  const uint64_t Ticks = Timed ([] { EXPECT_EQ (SerialTest::Send ("Hi!"), 0u); });

  EXPECT_GE (Ticks, kWaitTicks);
  EXPECT_LT (Ticks, kWaitTicks + kWaitTicks / 8);
  EXPECT_EQ (Healthy ().Transmitted, "Hi!");
  EXPECT_EQ (Wedged ().Transmitted, "");

  Machine.ClearPortLog ();
  EXPECT_EQ (SerialTest::Send ("x"), 0u);
  EXPECT_EQ (Healthy ().Transmitted, "Hi!x");
  EXPECT_GT (LineStatusReads (GetParam ().Wedged), 200u);
}

// A flush waits one budget for the wedged UART, still waits for the other
// one, and returns.
TEST_P (SerialPortWedgeTest, FlushGivesUpOnTheWedgedUart)
{
  UartsReady ();
  Wedged ().Lsr                     = GetParam ().Lsr;
  Machine.Processor ().TscPerAccess = kTicksPerAccess;

  const uint64_t Ticks = Timed ([] { EXPECT_EQ (SerialTest::Send (""), 0u); });

  EXPECT_GE (Ticks, kWaitTicks);
  EXPECT_LT (Ticks, kWaitTicks + kWaitTicks / 8);
  EXPECT_EQ (LineStatusReads (Healthy ().Base), 0u);
  EXPECT_NE (std::count (Machine.PortLog ().begin (), Machine.PortLog ().end (), Emu::PortAccess{ false, static_cast<uint16_t> (Healthy ().Base + 5), 1, 0x60 }), 0);
}

// Set-up that must reprogram both UARTs programs the healthy one, leaves
// the wedged one as it found it after one budget, and reports a device
// error; a wedged UART that is already set up is not waited for at all.
TEST_P (SerialPortWedgeTest, InitializeProgramsTheOtherUartAndReportsTheWedgedOne)
{
  Wedged ().Lsr                     = GetParam ().Lsr;
  Machine.Processor ().TscPerAccess = kTicksPerAccess;

  const uint64_t Ticks = Timed ([] { EXPECT_EQ (SerialPortInitialize (), RETURN_DEVICE_ERROR); });

  EXPECT_GE (Ticks, kWaitTicks);
  EXPECT_LT (Ticks, kWaitTicks + kWaitTicks / 8);
  EXPECT_EQ (Healthy ().Divisor, 1);
  EXPECT_EQ (Healthy ().Lcr, 0x03);
  EXPECT_EQ (Healthy ().Fcr, 0x01);
  EXPECT_EQ (Wedged ().Divisor, 0);
  EXPECT_EQ (Wedged ().Lcr, 0x00);
  EXPECT_EQ (Wedged ().Fcr, 0x00);

  UartsReady ();
  Machine.ClearPortLog ();
  EXPECT_EQ (SerialPortInitialize (), RETURN_SUCCESS);
  EXPECT_EQ (LineStatusReads (GetParam ().Wedged), 0u);
}

INSTANTIATE_TEST_SUITE_P (
  Uarts,
  SerialPortWedgeTest,
  ::testing::Values (
    WedgeCase{ "SecondNothingEmpty", kCom2, 0x00 },
    WedgeCase{ "SecondTransmitterBusy", kCom2, 0x20 },
    WedgeCase{ "FirstNothingEmpty", kCom1, 0x00 },
    WedgeCase{ "FirstTransmitterBusy", kCom1, 0x20 }
  ),
  [] (const ::testing::TestParamInfo<WedgeCase> &Info) { return std::string (Info.param.Name); }
);

// A slow UART is not taken for a wedged one: one that shows an empty
// transmitter only after 200 polls (0.21 s on this clock) gets its bytes,
// and the write succeeds.
TEST_F (SerialPortLibTest, SlowUartWithinTheBudgetIsWaitedFor)
{
  SerialTest::ScriptedUart Com2 (Machine.Com2 ());

  UartsReady ();
  Com2.Lsr = std::deque<uint8_t> (200, 0x20);
  Machine.AttachPortDevice (kCom2, kCom2 + 7, &Com2);
  Machine.Processor ().TscPerAccess = kTicksPerAccess;

  EXPECT_EQ (SerialTest::Send ("ok"), 2u);

  EXPECT_EQ (Machine.Com1 ().Transmitted, "ok");
  EXPECT_EQ (Machine.Com2 ().Transmitted, "ok");
  EXPECT_TRUE (Com2.Lsr.empty ());
}

}  // namespace
