/** @file
  Runs one protocol operation a given number of times over a full CEDT HOB,
  debug output off, so that an instruction counter (callgrind with
  --toggle-collect on the operation) can count it per call. Prints the pool
  allocations the calls made.

  Usage: CxlOperationsCount count|data <index>|qtg <table size> <calls>
**/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugSinkLib.h>
}

int
main (int Argc, char **Argv)
{
  if (Argc < 4) {
    std::fprintf (stderr, "usage: %s count|data <index>|qtg <entries> <calls>\n", Argv[0]);
    return 2;
  }

  std::string   Operation = Argv[1];
  unsigned long Parameter = std::strtoul (Argv[2], nullptr, 0);
  unsigned long Calls     = std::strtoul (Argv[3], nullptr, 0);

  CxlTest::CedtPayload Payload;
  uint32_t             Base = 0;
  for (size_t Record = 0; Record < 3; Record++) {
    size_t Count = (Record < 2) ? 96 : 63;
    for (size_t Slot = 0; Slot < Count; Slot++) {
      // Every entry the same size, so costs differ only by position.
      Payload.Records[Record].push_back ({ Base++, 1, 1, 2, 0, 3, { 1, 2, 3, 4 }, 0x6 });
    }
  }
  size_t QtgEntries = (Operation == "qtg") ? Parameter : 255;
  for (size_t Index = 0; Index < QtgEntries; Index++) {
    Payload.QtgBandwidths.push_back (1000 + (uint32_t)((Index * 7919) % 997));
  }

  Emu::EmuMachine       Machine;
  CxlTest::BootScenario Scenario;
  Scenario.CedtPayload = Payload.Build ();
  Scenario.SinkMask.reset ();
  uint8_t *HobList = CxlTest::Prepare (Machine, Scenario);
  CxlTest::UseMachineTablesAndSink (Machine, HobList);
  mPrintErrorLevel            = 0;
  mPrintErrorLevelSystemTable = Machine.SystemTable ();
  if (InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ()) != EFI_SUCCESS) {
    std::fprintf (stderr, "the driver did not publish\n");
    return 1;
  }

  CXL_PLATFORM_PROTOCOL *Protocol    = &mCxlPlatformProtocol;
  size_t                 CallsBefore = Machine.Calls ().size ();
  std::vector<uint8_t>   Buffer (88);
  std::vector<UINT16>    List (256);
  for (unsigned long Call = 0; Call < Calls; Call++) {
    if (Operation == "count") {
      UINT8 Count;
      Protocol->GetCfmwsCount (Protocol, &Count);
    } else if (Operation == "data") {
      UINT16 Size = 88;
      Protocol->GetCfmwsData (Protocol, (UINT8)Parameter, &Size, (CXL_CFMWS_DATA *)Buffer.data ());
    } else {
      UINT16 Count = 256;
      UINT16 Id;
      // A write bandwidth every QTG can carry: the list holds the whole table.
      Protocol->GetQtqId (Protocol, 0, 0, 0, 1000, &Id, &Count, List.data ());
    }
  }

  size_t Allocations = 0;
  for (size_t Index = CallsBefore; Index < Machine.Calls ().size (); Index++) {
    Allocations += (Machine.Calls ()[Index].Name == "AllocatePool");
  }
  std::printf ("pool allocations per call: %.2f\n", Calls ? (double)Allocations / (double)Calls : 0.0);
  return 0;
}
