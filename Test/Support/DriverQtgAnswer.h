/** @file
  The driver's own answer to QTG queries: its host build, started on the
  emulated platform over a CEDT HOB with the given QTG table, asked through
  the protocol it installs. For the tests of the platform's _DSM and for
  cxl-platform-tool's verdict on Linux's QoS classes.
**/
#ifndef CXL_DRIVER_QTG_ANSWER_H_
#define CXL_DRIVER_QTG_ANSWER_H_

#include <cstdint>
#include <optional>
#include <vector>

namespace CxlTest {

/// The four figures a caller passes to GetQtqId (the OS's _DSM input).
struct QtgQuery {
  uint32_t ReadLatency    = 0;
  uint32_t WriteLatency   = 0;
  uint32_t ReadBandwidth  = 0;
  uint32_t WriteBandwidth = 0;
};

/**
  GetQtqId's list for each query, larger ids first; empty where it answers
  EFI_INVALID_PARAMETER (no QTG can carry the device).

  @return nullopt when the driver did not start or publish, or answered a
          query with any other status.
**/
std::optional<std::vector<std::vector<uint16_t>>>
DriverQtgIds (
  const std::vector<uint32_t> &Bandwidths,
  const std::vector<QtgQuery> &Queries
);

/// DriverQtgIds for inputs of another record with the same four fields.
template <typename Input>
std::optional<std::vector<std::vector<uint16_t>>>
DriverQtgIdsFor (
  const std::vector<uint32_t> &Bandwidths,
  const std::vector<Input>    &Inputs
)
{
  std::vector<QtgQuery> Queries;
  for (const Input &I : Inputs) {
    Queries.push_back ({ I.ReadLatency, I.WriteLatency, I.ReadBandwidth, I.WriteBandwidth });
  }

  return DriverQtgIds (Bandwidths, Queries);
}

}  // namespace CxlTest

#endif  // CXL_DRIVER_QTG_ANSWER_H_
