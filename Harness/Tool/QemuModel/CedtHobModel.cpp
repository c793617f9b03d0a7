/** @file
  The platform's PEIM and the driver on QEMU's windows (CedtHobModel.h).
**/
#include "CedtHobModel.h"

#include "QemuArguments.h"

#include <array>

namespace CxlPlatformTool {

namespace {

void
Put (std::vector<uint8_t> &Bytes, uint64_t Value, int Count)
{
  for (int I = 0; I < Count; I++) {
    Bytes.push_back (uint8_t (Value >> (8 * I)));
  }
}

}  // namespace

std::optional<HobRefusal>
PredictHobRefusal (const std::vector<CfmwsWindow> &Windows)
{
  std::array<std::size_t, CedtHobRecords> Taken{};
  std::size_t                             Record = 0;
  for (std::size_t N = 0; N < Windows.size (); N++) {
    if ((Record + 1 < CedtHobRecords) && (Taken[Record] == CedtHobSlotsPerRecord)) {
      Record++;
    }
    // In the order the PEIM's window library checks them.
    std::string Reason;
    if (Windows[N].Targets.size () > CedtHobMaxTargets) {
      Reason = "it has more targets than the HOB's " + std::to_string (CedtHobMaxTargets);
    } else if (Taken[Record] >= CedtHobSlotsPerRecord) {
      Reason = "its record's " + std::to_string (CedtHobSlotsPerRecord) + " slots are full";
    } else if (N >= CedtHobMaxWindows) {
      Reason = "the HOB holds " + std::to_string (CedtHobMaxWindows) + " windows at most";
    }
    if (!Reason.empty ()) {
      return HobRefusal{ N, Reason };
    }
    Taken[Record]++;
  }
  return std::nullopt;
}

std::map<uint64_t, std::vector<uint8_t>>
CfmwsRecords (const std::vector<CfmwsWindow> &Windows)
{
  std::map<uint64_t, std::vector<uint8_t>> Records;
  for (std::size_t K = 0; K < Windows.size (); K++) {
    const CfmwsWindow   &W = Windows[K];
    std::vector<uint8_t> R;
    // Base and size at 0 and 8 (bytes), ways 16, arithmetic 17, granularity 20, restrictions 24, QTG id 26, targets from 28.
    AppendCfmwsBody (R, W);
    Put (R, 0, 4);
    Records.emplace (K, R);
  }
  return Records;
}

}  // namespace CxlPlatformTool
