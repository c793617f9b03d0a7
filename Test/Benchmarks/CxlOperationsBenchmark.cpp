/** @file
  Cost of each protocol operation over a full CEDT HOB (255 windows, 255 QTG
  entries), with debug output off (nothing selected) and on (every line to
  the sink and both UARTs).
**/
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugSinkLib.h>
}

namespace {

CxlTest::CedtPayload
FullPayload ()
{
  CxlTest::CedtPayload Payload;
  uint32_t             Base = 0;
  for (size_t Record = 0; Record < 3; Record++) {
    size_t Count = (Record < 2) ? 96 : 63;
    for (size_t Slot = 0; Slot < Count; Slot++) {
      // Every window the same size, so costs differ only by position.
      std::vector<uint32_t> Targets (4, (uint32_t)Slot);
      Payload.Records[Record].push_back ({ Base++, 1, 1, 2, 0, (uint8_t)Slot, Targets, 0x6 });
    }
  }
  for (uint32_t Index = 0; Index < 255; Index++) {
    Payload.QtgBandwidths.push_back (1000 + 37 * ((Index * 7919) % 255));
  }
  return Payload;
}

// One published driver per benchmark run.
class Platform {
 public:
  explicit Platform (bool DebugOn)
  {
    CxlTest::BootScenario Scenario;
    Scenario.CedtPayload = FullPayload ().Build ();
    if (!DebugOn) {
      Scenario.SinkMask.reset ();
    }
    uint8_t *HobList = CxlTest::Prepare (Machine, Scenario);
    CxlTest::UseMachineTablesAndSink (Machine, HobList);
    mPrintErrorLevel            = DebugOn ? 0xFFFFFFFF : 0;
    mPrintErrorLevelSystemTable = Machine.SystemTable ();
    InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ());
    Protocol = &mCxlPlatformProtocol;
  }

  Emu::EmuMachine        Machine;
  CXL_PLATFORM_PROTOCOL *Protocol = nullptr;
};

void
BM_GetCfmwsCount (benchmark::State &State)
{
  Platform P (State.range (0) != 0);
  UINT8    Count;
  for (auto _ : State) {
    P.Protocol->GetCfmwsCount (P.Protocol, &Count);
    benchmark::DoNotOptimize (Count);
  }
}

void
BM_GetCfmwsData (benchmark::State &State)
{
  Platform             P (State.range (0) != 0);
  UINT8                Index = (UINT8)State.range (1);
  std::vector<uint8_t> Buffer (88);
  for (auto _ : State) {
    UINT16 Size = 88;
    P.Protocol->GetCfmwsData (P.Protocol, Index, &Size, (CXL_CFMWS_DATA *)Buffer.data ());
    benchmark::DoNotOptimize (Buffer.data ());
  }
}

void
BM_GetQtqId (benchmark::State &State)
{
  Platform            P (State.range (0) != 0);
  std::vector<UINT16> List (255);
  for (auto _ : State) {
    UINT16 Count = 255;
    UINT16 Id;
    P.Protocol->GetQtqId (P.Protocol, 100, 100, 2000, (UINT32)State.range (1), &Id, &Count, List.data ());
    benchmark::DoNotOptimize (List.data ());
  }
}

}  // namespace

// Arguments: debug output off (0) or on (1); index / write bandwidth.
BENCHMARK (BM_GetCfmwsCount)->Arg (0)->Arg (1);
BENCHMARK (BM_GetCfmwsData)->Args ({ 0, 0 })->Args ({ 0, 254 })->Args ({ 1, 0 })->Args ({ 1, 254 });
BENCHMARK (BM_GetQtqId)->Args ({ 0, 500 })->Args ({ 0, 0 })->Args ({ 1, 500 });

// Each run's machine runs a freshly loaded module.
int
main (int Argc, char **Argv)
{
  Emu::EmuMachine::SetImageReset (CxlTest::ResetModuleGlobals);
  benchmark::Initialize (&Argc, Argv);
  if (benchmark::ReportUnrecognizedArguments (Argc, Argv)) {
    return 1;
  }

  benchmark::RunSpecifiedBenchmarks ();
  benchmark::Shutdown ();
  return 0;
}
