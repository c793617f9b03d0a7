/** @file
  BoundedAcpiTimerLib in the image's start-up: the frequency taken from its
  HOB or measured against the ACPI PM timer with interrupts off, the
  counter's properties and nanoseconds that follow from it, and every wait
  on the timer bounded, whether the timer is dead, never gets far enough,
  runs slowly or wraps.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CxlTestSupport.h"
#include "StartUpFixture.h"

extern "C" {
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Library/TimerLib.h>
}

namespace {

using CxlTest::BootScenario;
using CxlTest::kInstallSuccess;
using CxlTest::StartUpTest;

class AcpiTimerTest : public StartUpTest {};

// The counter's properties and the tick-to-nanosecond conversion follow the
// settled frequency: the counter runs from 0 to the top of 64 bits, and
// nanoseconds are truncated, exact up to the largest tick count.
TEST_F (AcpiTimerTest, CounterPropertiesAndNanoseconds)
{
  BootScenario Scenario   = Healthy ();
  Scenario.TimerFrequency = 2000000000ULL;
  ASSERT_EQ (Boot (Scenario), EFI_SUCCESS);
  UINT64 Start = 0xCCCCCCCCCCCCCCCCULL;
  UINT64 End   = 0xCCCCCCCCCCCCCCCCULL;
  EXPECT_EQ (GetPerformanceCounterProperties (&Start, &End), 2000000000ULL);
  EXPECT_EQ (Start, 0u);
  EXPECT_EQ (End, 0xFFFFFFFFFFFFFFFFULL);
  const std::pair<UINT64, UINT64> Rows[] = {
    { 0, 0 },
    { 1, 0 },
    { 2, 1 },
    { 2000000000ULL, 1000000000ULL },
    { 3000000001ULL, 1500000000ULL },
    { 0xFFFFFFFFFFFFFFFFULL, 9223372036854775807ULL },
  };
  for (const auto &[Ticks, Nanoseconds] : Rows) {
    EXPECT_EQ (GetTimeInNanoSecond (Ticks), Nanoseconds) << Ticks << " ticks";
  }
  UINT64 First = GetPerformanceCounter ();
  EXPECT_GE (GetPerformanceCounter (), First);
}

// With the frequency HOB the timer port is never read and the interrupt
// flag is never touched.
TEST_F (AcpiTimerTest, FrequencyFromHob)
{
  BootScenario Scenario   = Healthy ();
  Scenario.TimerFrequency = 1234567890ULL;
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);
  EXPECT_EQ (GetPerformanceCounterProperties (nullptr, nullptr), 1234567890ULL);
  EXPECT_EQ (AccessCount (0x508), 0u);
  EXPECT_EQ (Machine.Processor ().InterruptToggles, 0u);
}

// A frequency HOB with no room for its value is not read past its end: the
// timer is measured instead, after an error line.
TEST_F (AcpiTimerTest, EmptyFrequencyHobIsMeasured)
{
  BootScenario Scenario      = Healthy ();
  Scenario.TimerFrequencyHob = Emu::ExactGuidHob (gPerformanceCounterFrequencyHobGuid, {});
  Scenario.SinkMask          = 0x80000000;
  ASSERT_EQ (Boot (Scenario), EFI_SUCCESS);

  EXPECT_NEAR ((double)GetPerformanceCounterProperties (nullptr, nullptr) / (double)Machine.Processor ().TscHz, 1.0, 0.005);
  EXPECT_GT (AccessCount (0x508), 0u);
  EXPECT_EQ (CxlTest::SinkLines (Machine), (std::vector<std::string>{ "[AcpiTimerLib] ERROR: performance counter frequency HOB holds 0 bytes, fewer than 8; measuring the timer\r\n", kInstallSuccess }));
}

class CalibrationTest : public StartUpTest, public ::testing::WithParamInterface<bool> {};

// Without the HOB the time-stamp counter is timed against 363 timer ticks
// with interrupts off, and the interrupt state found is restored afterwards.
TEST_P (CalibrationTest, CalibratedWithRunningTimer)
{
  bool Enabled                           = GetParam ();
  Machine.Processor ().InterruptsEnabled = Enabled;
  BootScenario Scenario                  = Healthy ();
  Scenario.TimerFrequency.reset ();
  ASSERT_EQ (Boot (Scenario), EFI_SUCCESS);

  double Measured = (double)GetPerformanceCounterProperties (nullptr, nullptr);
  double Clock    = (double)Machine.Processor ().TscHz;
  EXPECT_NEAR (Measured / Clock, 1.0, 0.005);
  EXPECT_EQ (Machine.Processor ().InterruptsEnabled, Enabled);
  EXPECT_EQ (Machine.Processor ().InterruptToggles, Enabled ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P (InterruptState, CalibrationTest, ::testing::Bool ());

// A timer that reads all-ones never advances: the wait ends after a bounded
// number of reads with frequency 0 and an error line, interrupts restored.
TEST_F (AcpiTimerTest, DeadTimerIsBounded)
{
  BootScenario Scenario = Healthy ();
  Scenario.TimerFrequency.reset ();
  Scenario.SinkMask     = 0x80000000;
  Machine.Timer ().Dead = true;
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);

  EXPECT_EQ (GetPerformanceCounterProperties (nullptr, nullptr), 0u);
  EXPECT_EQ (GetTimeInNanoSecond (1000), 0u);  // no frequency, no time
  EXPECT_EQ (AccessCount (0x508), 0x10000u + 1);
  EXPECT_TRUE (Machine.Processor ().InterruptsEnabled);
  EXPECT_EQ (CxlTest::SinkLines (Machine), (std::vector<std::string>{ "[AcpiTimerLib] ERROR: PM timer at I/O port 0x508 does not advance; performance counter frequency is 0\r\n", kInstallSuccess }));
}

// A PM timer of the test's own at 0x508: either counting from the emulated
// clock at 1/Slowdown of the real rate, or alternating between two values.
class TestTimer : public Emu::PortDevice {
 public:
  uint64_t Slowdown  = 1;
  bool     Alternate = false;

  uint32_t Read (uint16_t Port, uint8_t Width) override
  {
    if (Alternate) {
      Flip_ = !Flip_;
      return Flip_ ? 0x100 : 0x101;
    }

    const Emu::Cpu &Clock = Emu::EmuMachine::Current ()->Processor ();
    return (uint32_t)(((unsigned __int128)Clock.Tsc * 3579545 / Clock.TscHz / Slowdown) & 0xFFFFFF);
  }

  void Write (uint16_t, uint8_t, uint32_t) override {}

 private:
  bool Flip_ = false;
};

// A timer that keeps changing but never gets 363 ticks ahead ends the
// measurement after its time limit (2^26 ticks of the clock) with frequency
// 0 and an error line, interrupts restored.
TEST_F (AcpiTimerTest, AlternatingTimerIsBounded)
{
  TestTimer Timer;
  Timer.Alternate = true;
  Machine.AttachPortDevice (0x508, 0x50B, &Timer);
  BootScenario Scenario = Healthy ();
  Scenario.TimerFrequency.reset ();
  Scenario.SinkMask = 0x80000000;
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);

  EXPECT_EQ (GetPerformanceCounterProperties (nullptr, nullptr), 0u);
  EXPECT_GT (AccessCount (0x508), 0x10000u);
  EXPECT_TRUE (Machine.Processor ().InterruptsEnabled);
  EXPECT_GE (Machine.Processor ().Tsc, 1ull << 26);
  EXPECT_EQ (CxlTest::SinkLines (Machine), (std::vector<std::string>{ "[AcpiTimerLib] ERROR: PM timer at I/O port 0x508 does not count 363 ticks in time; performance counter frequency is 0\r\n", kInstallSuccess }));
}

// A slow timer is not taken for a dead one: at a hundredth of its rate it
// changes only every few hundred reads, and the measurement still ends
// with its ticks (a hundred times the clock) and no error line.
TEST_F (AcpiTimerTest, SlowTimerIsMeasured)
{
  TestTimer Timer;
  Timer.Slowdown = 100;
  Machine.AttachPortDevice (0x508, 0x50B, &Timer);
  BootScenario Scenario = Healthy ();
  Scenario.TimerFrequency.reset ();
  Scenario.SinkMask = 0x80000000;
  EXPECT_EQ (Boot (Scenario), EFI_SUCCESS);

  EXPECT_NEAR ((double)GetPerformanceCounterProperties (nullptr, nullptr) / (double)Machine.Processor ().TscHz, 100.0, 0.5);
  EXPECT_EQ (CxlTest::SinkLines (Machine), (std::vector<std::string>{ kInstallSuccess }));
}

// Across the wrap of the 24-bit counter the target is still reached in 363
// ticks: the first reading lies just below 2^24, the last just above 0.
TEST_F (AcpiTimerTest, CalibrationAcrossTheCounterWrap)
{
  Emu::Cpu &Clock       = Machine.Processor ();
  Clock.Tsc             = (uint64_t)((unsigned __int128)(0x1000000 - 200) * Clock.TscHz / 3579545);
  BootScenario Scenario = Healthy ();
  Scenario.TimerFrequency.reset ();
  ASSERT_EQ (Boot (Scenario), EFI_SUCCESS);

  std::vector<uint32_t> Readings;
  for (const Emu::PortAccess &Access : Machine.PortLog ()) {
    if (Access.Port == 0x508) {
      Readings.push_back (Access.Value);
    }
  }

  ASSERT_FALSE (Readings.empty ());
  EXPECT_GT (Readings.front (), 0xFFFF00u);
  EXPECT_LT (Readings.back (), 0x200u);
  EXPECT_NEAR ((double)GetPerformanceCounterProperties (nullptr, nullptr) / (double)Clock.TscHz, 1.0, 0.005);
}

}  // namespace
