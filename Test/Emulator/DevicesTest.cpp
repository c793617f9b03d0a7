/** @file
  Port bus, device models, CPU model and MMIO space, through the machine and
  through the host CpuIoAccessLib instance.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <EmuDevices.h>
#include <EmuMachine.h>
extern "C" {
#include <Library/CpuIoAccessLib.h>
}

using namespace Emu;

namespace {

class Devices : public ::testing::Test {
 protected:
  EmuMachine M;
};

/// Records what reaches it, to check routing.
class Probe : public PortDevice {
 public:
  std::vector<PortAccess> Seen;
  uint32_t                Read (uint16_t Port, uint8_t Width) override
  {
    Seen.push_back ({ false, Port, Width, 0 });
    return 0x12345678;
  }

  void Write (uint16_t Port, uint8_t Width, uint32_t Value) override
  {
    Seen.push_back ({ true, Port, Width, Value });
  }
};

}  // namespace

// CMOS takes its index at 0x70 with bit 7 ignored and moves data at 0x71.
TEST_F (Devices, CmosIndexAndData)
{
  M.CmosDevice ().Bytes[0x0B] = 0x02;
  CpuIoPortWrite8 (0x70, 0x80 | 0x0B);
  EXPECT_EQ (CpuIoPortRead8 (0x71), 0x02);
  CpuIoPortWrite8 (0x70, 0x0E);
  CpuIoPortWrite8 (0x71, 0x5A);
  EXPECT_EQ (M.CmosDevice ().Bytes[0x0E], 0x5A);
}

// With LCR bit 7 set, offsets 0 and 1 are the divisor latch; with it clear, THR writes are captured.
TEST_F (Devices, UartDivisorLatchAndTransmit)
{
  Uart16550 &Uart = M.Com1 ();
  CpuIoPortWrite8 (0x3FB, 0x83);
  CpuIoPortWrite8 (0x3F8, 0x01);
  CpuIoPortWrite8 (0x3F9, 0x02);
  EXPECT_EQ (Uart.Divisor, 0x0201);
  EXPECT_EQ (CpuIoPortRead8 (0x3F8), 0x01);
  EXPECT_EQ (CpuIoPortRead8 (0x3F9), 0x02);
  EXPECT_TRUE (Uart.Transmitted.empty ());
  EXPECT_EQ (Uart.Ier, 0);

  CpuIoPortWrite8 (0x3FB, 0x03);
  CpuIoPortWrite8 (0x3F8, 'O');
  CpuIoPortWrite8 (0x3F8, 'K');
  CpuIoPortWrite8 (0x3F9, 0x05);
  EXPECT_EQ (Uart.Transmitted, "OK");
  EXPECT_EQ (Uart.Ier, 0x05);
  EXPECT_EQ (Uart.Lcr, 0x03);
  EXPECT_EQ (CpuIoPortRead8 (0x3F8), 0x00);
  EXPECT_EQ (M.Com2 ().Transmitted, "");
}

// IIR reads 0xC1 with FIFOs enabled, 0x01 without, or the override when set.
TEST_F (Devices, UartIirIsDerived)
{
  struct Case {
    uint8_t Fcr;
    int     Override;
    uint8_t Iir;
  } Cases[] = { { 0x00, -1, 0x01 }, { 0x01, -1, 0xC1 }, { 0xC7, -1, 0xC1 }, { 0x01, 0x02, 0x02 }, { 0x00, 0xCC, 0xCC } };
  for (const Case &C : Cases) {
    M.Com2 ().IirOverride = C.Override;
    CpuIoPortWrite8 (0x2FA, C.Fcr);
    EXPECT_EQ (CpuIoPortRead8 (0x2FA), C.Iir) << int (C.Fcr) << " " << C.Override;
  }
}

// FCR keeps what was written except the self-clearing FIFO reset bits.
TEST_F (Devices, UartFcrDropsResetBits)
{
  CpuIoPortWrite8 (0x3FA, 0xC7);
  EXPECT_EQ (M.Com1 ().Fcr, 0xC1);
}

// LSR and MSR read their preset values, writes do not change them, and the scratch register holds a byte.
TEST_F (Devices, UartStatusAndScratch)
{
  M.Com1 ().Lsr = 0x21;
  EXPECT_EQ (CpuIoPortRead8 (0x3FD), 0x21);
  EXPECT_EQ (CpuIoPortRead8 (0x3FE), 0x30);
  CpuIoPortWrite8 (0x3FD, 0x00);
  CpuIoPortWrite8 (0x3FE, 0x00);
  EXPECT_EQ (M.Com1 ().Lsr, 0x21);
  EXPECT_EQ (M.Com1 ().Msr, 0x30);
  CpuIoPortWrite8 (0x3FF, 0xA5);
  CpuIoPortWrite8 (0x3FC, 0x0B);
  EXPECT_EQ (CpuIoPortRead8 (0x3FF), 0xA5);
  EXPECT_EQ (CpuIoPortRead8 (0x3FC), 0x0B);
}

// Super I/O registers from 0x30 up belong to the logical device selected in register 0x07.
TEST_F (Devices, SuperIoPerDeviceRegisters)
{
  auto Set = [] (uint8_t Reg, uint8_t Value) { CpuIoPortWrite8 (0x4E, Reg); CpuIoPortWrite8 (0x4F, Value); };
  auto Get = [] (uint8_t Reg) { CpuIoPortWrite8 (0x4E, Reg); return CpuIoPortRead8 (0x4F); };
  Set (0x07, 0x02);
  Set (0x60, 0x03);
  Set (0x30, 0x01);
  Set (0x07, 0x03);
  Set (0x60, 0x02);
  Set (0x22, 0x44);

  EXPECT_EQ (Get (0x60), 0x02);
  EXPECT_EQ (Get (0x30), 0x00);
  Set (0x07, 0x02);
  EXPECT_EQ (Get (0x60), 0x03);
  EXPECT_EQ (Get (0x30), 0x01);
  EXPECT_EQ (Get (0x22), 0x44);
  EXPECT_EQ (Get (0x61), 0x00);

  SuperIo &Sio = M.SuperIoDevice ();
  EXPECT_EQ (Sio.Device[2][0x60], 0x03);
  EXPECT_EQ (Sio.Device[3][0x60], 0x02);
  EXPECT_EQ (Sio.Global[0x22], 0x44);
}

// The PM timer reads the TSC scaled to 3.579545 MHz, in 24 bits, and advances with it.
TEST_F (Devices, PmTimerFollowsTsc)
{
  Cpu &Cpu         = M.Processor ();
  Cpu.TscHz        = 3579545;
  Cpu.TscPerAccess = 0;
  Cpu.Tsc          = 1000;
  EXPECT_EQ (CpuIoPortRead32 (0x508), 1000u);
  Cpu.Tsc = 0x1000005;
  EXPECT_EQ (CpuIoPortRead32 (0x508), 5u);

  Cpu.TscHz = 2000000000;
  Cpu.Tsc   = 2000000000ULL * 1000;  // 1000 s: the product overflows 64 bits
  EXPECT_EQ (CpuIoPortRead32 (0x508), (3579545ULL * 1000) & 0xFFFFFF);

  Cpu.TscHz             = 2 * 3579545;
  Cpu.TscPerAccess      = 2000;  // 1000 timer ticks per access
  const uint32_t Before = CpuIoPortRead32 (0x508);
  const uint32_t After  = CpuIoPortRead32 (0x508);
  EXPECT_EQ ((After - Before) & 0xFFFFFF, 1000u);
}

// A dead PM timer reads all-ones.
TEST_F (Devices, PmTimerDead)
{
  M.Timer ().Dead = true;
  EXPECT_EQ (CpuIoPortRead32 (0x508), 0xFFFFFFFFu);
  M.Processor ().Tsc += 1000000;
  EXPECT_EQ (CpuIoPortRead32 (0x508), 0xFFFFFFFFu);
}

// Ports with no device read all-ones of the access width; writes there are only logged.
TEST_F (Devices, UnknownPortsReadAllOnes)
{
  struct Case {
    uint16_t Port;
    uint8_t  Width;
    uint32_t Value;
  } Cases[] = { { 0x84, 1, 0xFF }, { 0xCB0, 2, 0xFFFF }, { 0xE8, 4, 0xFFFFFFFF }, { 0x80, 1, 0xFF } };
  for (const Case &C : Cases) {
    EXPECT_EQ (M.PortRead (C.Port, C.Width), C.Value) << std::hex << C.Port;
  }

  CpuIoPortWrite8 (0x80, 0x42);
  ASSERT_EQ (M.PortLog ().size (), 5u);
  EXPECT_EQ (M.PortLog ().back (), (PortAccess{ true, 0x80, 1, 0x42 }));
}

// The port log holds every access in order with its width and value.
TEST_F (Devices, PortLogIsExact)
{
  M.CmosDevice ().Bytes[0x0A] = 0x26;
  CpuIoPortWrite8 (0x70, 0x0A);
  CpuIoPortRead8 (0x71);
  CpuIoPortWrite16 (0xCB0, 0xBEEF);
  CpuIoPortWrite32 (0xE8, 0x01020304);
  CpuIoPortRead16 (0x84);
  const std::vector<PortAccess> Expected = {
    { true, 0x70, 1, 0x0A },
    { false, 0x71, 1, 0x26 },
    { true, 0xCB0, 2, 0xBEEF },
    { true, 0xE8, 4, 0x01020304 },
    { false, 0x84, 2, 0xFFFF },
  };
  EXPECT_EQ (M.PortLog (), Expected);
  M.ClearPortLog ();
  EXPECT_TRUE (M.PortLog ().empty ());
}

// Each port access advances the TSC by TscPerAccess.
TEST_F (Devices, PortAccessAdvancesTsc)
{
  Cpu           &Cpu   = M.Processor ();
  const uint64_t Start = Cpu.Tsc;
  CpuIoPortRead8 (0x84);
  CpuIoPortWrite8 (0x80, 0);
  EXPECT_EQ (Cpu.Tsc, Start + 2 * Cpu.TscPerAccess);
}

// An attached device takes over its port range from the default one.
TEST_F (Devices, AttachedDeviceReplacesDefault)
{
  Probe Device;
  M.AttachPortDevice (0x70, 0x71, &Device);
  CpuIoPortWrite8 (0x70, 0x0B);
  EXPECT_EQ (CpuIoPortRead8 (0x71), 0x78);
  EXPECT_EQ (CpuIoPortRead16 (0x72), 0xFFFF);
  EXPECT_EQ (Device.Seen, (std::vector<PortAccess>{ { true, 0x70, 1, 0x0B }, { false, 0x71, 1, 0 } }));
  EXPECT_EQ (M.CmosDevice ().Bytes[0x0B], 0);
}

// Pause counts, advances the TSC by TscPerPause and then calls OnPause.
TEST_F (Devices, PauseCountsAndCallsBack)
{
  Cpu           &Cpu       = M.Processor ();
  const uint64_t Start     = Cpu.Tsc;
  uint64_t       SeenCount = 0;
  Cpu.OnPause              = [&] { SeenCount = Cpu.PauseCount; };
  CpuIoPause ();
  CpuIoPause ();
  EXPECT_EQ (Cpu.PauseCount, 2u);
  EXPECT_EQ (SeenCount, 2u);
  EXPECT_EQ (Cpu.Tsc, Start + 2 * Cpu.TscPerPause);
}

// Breakpoint counts and then calls OnBreakpoint.
TEST_F (Devices, BreakpointCountsAndCallsBack)
{
  Cpu     &Cpu       = M.Processor ();
  uint64_t SeenCount = 0;
  Cpu.OnBreakpoint   = [&] { SeenCount = Cpu.BreakpointCount; };
  CpuIoBreakpoint ();
  EXPECT_EQ (Cpu.BreakpointCount, 1u);
  EXPECT_EQ (SeenCount, 1u);
}

// Reading the TSC advances it by TscPerAccess and returns the new value.
TEST_F (Devices, ReadTscAdvances)
{
  Cpu &Cpu         = M.Processor ();
  Cpu.Tsc          = 500;
  Cpu.TscPerAccess = 7;
  EXPECT_EQ (CpuIoReadTsc (), 507u);
  EXPECT_EQ (CpuIoReadTsc (), 514u);
}

// Interrupt enable and disable set the flag and count only real changes.
TEST_F (Devices, InterruptFlagAndToggles)
{
  Cpu &Cpu = M.Processor ();
  EXPECT_EQ (CpuIoGetInterruptFlag (), TRUE);
  CpuIoEnableInterrupts ();
  EXPECT_EQ (Cpu.InterruptToggles, 0u);
  CpuIoDisableInterrupts ();
  CpuIoDisableInterrupts ();
  EXPECT_EQ (CpuIoGetInterruptFlag (), FALSE);
  EXPECT_FALSE (Cpu.InterruptsEnabled);
  CpuIoEnableInterrupts ();
  EXPECT_EQ (Cpu.InterruptToggles, 2u);
  EXPECT_TRUE (Cpu.InterruptsEnabled);
}

// MMIO is little-endian over a sparse byte space whose unwritten bytes read MmioDefault.
TEST_F (Devices, MmioLittleEndianAndDefault)
{
  M.MmioDefault = 0xFF;
  CpuIoMmioWrite32 (0xFED00000, 0x11223344);
  EXPECT_EQ (CpuIoMmioRead8 (0xFED00000), 0x44);
  EXPECT_EQ (CpuIoMmioRead16 (0xFED00002), 0x1122);
  EXPECT_EQ (CpuIoMmioRead64 (0xFED00000), 0xFFFFFFFF11223344ULL);
  M.MmioPoke (0xFED00010, { 0x01, 0x02 });
  EXPECT_EQ (CpuIoMmioRead32 (0xFED0000F), 0xFF0201FFu);
  CpuIoMmioWrite64 (0x1000, 0x0102030405060708ULL);
  CpuIoMmioWrite16 (0x1000, 0xAAAA);
  CpuIoMmioWrite8 (0x1007, 0xBB);
  EXPECT_EQ (CpuIoMmioRead64 (0x1000), 0xBB0203040506AAAAULL);
}

// Each MMIO access is logged once with its width; MmioPoke is not logged.
TEST_F (Devices, MmioLogHasOneEntryPerAccess)
{
  M.MmioPoke (0x2000, { 0x10, 0x20 });
  CpuIoMmioWrite16 (0x3000, 0xBEEF);
  CpuIoMmioRead16 (0x2000);
  const auto &Log = M.MmioLog ();
  ASSERT_EQ (Log.size (), 2u);
  EXPECT_TRUE (Log[0].Write);
  EXPECT_EQ (Log[0].Address, 0x3000u);
  EXPECT_EQ (Log[0].Width, 2u);
  EXPECT_EQ (Log[0].Value, 0xBEEFu);
  EXPECT_FALSE (Log[1].Write);
  EXPECT_EQ (Log[1].Width, 2u);
  EXPECT_EQ (Log[1].Value, 0x2010u);
}

// A seam access with no machine alive aborts, naming the function.
TEST (DevicesDeathTest, SeamWithoutMachineAborts)
{
  ASSERT_EQ (EmuMachine::Current (), nullptr);
  EXPECT_DEATH (CpuIoPortRead8 (0x80), "CpuIoPortRead8: no current EmuMachine");
  EXPECT_DEATH (CpuIoPause (), "CpuIoPause: no current EmuMachine");
}
