/** @file
  The driver's own answer to QTG queries (DriverQtgAnswer.h).
**/
#include "DriverQtgAnswer.h"

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

namespace CxlTest {

std::optional<std::vector<std::vector<uint16_t>>>
DriverQtgIds (
  const std::vector<uint32_t> &Bandwidths,
  const std::vector<QtgQuery> &Queries
)
{
  // One machine and one start for all the queries, from the module's
  // globals as an image load leaves them (a caller may ask again).
  ResetModuleGlobals ();
  Emu::EmuMachine Machine;
  CedtPayload     Payload;
  Payload.QtgBandwidths = Bandwidths;
  BootScenario Scenario;
  Scenario.CedtPayload = Payload.Build ();
  uint8_t *HobList     = Prepare (Machine, Scenario);
  UseMachineTablesAndSink (Machine, HobList);
  if (InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ()) != EFI_SUCCESS) {
    return std::nullopt;
  }

  VOID *Interface = nullptr;
  if ((Machine.BootServices ()->LocateProtocol (&gCxlPlatformProtocolGuid, nullptr, &Interface) != EFI_SUCCESS) || (Interface == nullptr)) {
    return std::nullopt;
  }

  CXL_PLATFORM_PROTOCOL             *Protocol = (CXL_PLATFORM_PROTOCOL *)Interface;
  std::vector<std::vector<uint16_t>> Answers;
  for (const QtgQuery &Query : Queries) {
    UINT16     List[256];
    UINT16     Count  = 256;
    EFI_STATUS Status = Protocol->GetQtqId (Protocol, Query.ReadLatency, Query.WriteLatency, Query.ReadBandwidth, Query.WriteBandwidth, nullptr, &Count, List);
    if (Status == EFI_INVALID_PARAMETER) {
      Answers.emplace_back ();
    } else if (Status == EFI_SUCCESS) {
      Answers.emplace_back (List, List + Count);
    } else {
      return std::nullopt;
    }
  }

  return Answers;
}

}  // namespace CxlTest
