/** @file
  The CEDT HOB of the CXL platform for QEMU, modelled from QEMU's windows:
  where the platform's PEIM, filling the HOB, refuses them, and the records
  the driver then publishes for them.
**/
#ifndef CXL_CEDT_HOB_MODEL_H_
#define CXL_CEDT_HOB_MODEL_H_

#include "Description/PlatformDescription.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// The first of QEMU's windows the CEDT HOB cannot hold, and why in the
/// PEIM's words: the PEIM then leaves the HOB out.
struct HobRefusal {
  std::size_t Window = 0;
  std::string Reason;

  bool operator== (const HobRefusal &) const = default;
};

/// Where the PEIM, filling record 0 and then each next one as it fills,
/// stops on QEMU's CFMWS subtables Windows (QemuCedtWindows, in table
/// order); nullopt when the HOB holds them all.
std::optional<HobRefusal> PredictHobRefusal (const std::vector<CfmwsWindow> &Windows);

/// Windows as GetCfmwsData's records (32 + 4 n bytes each, by window
/// number): what the driver publishes, and the builder turns back into
/// CFMWS subtables, when the HOB holds them.
std::map<uint64_t, std::vector<uint8_t>> CfmwsRecords (const std::vector<CfmwsWindow> &Windows);

}  // namespace CxlPlatformTool

#endif  // CXL_CEDT_HOB_MODEL_H_
