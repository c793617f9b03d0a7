/** @file
  What the end-to-end test knows of a platform description before any boot:
  the description read from Platforms/<name>.json, and what the driver must
  make of it (which windows it publishes, which QTG ids it answers, whether
  it builds a host-data block).
**/
#ifndef END_TO_END_PLATFORM_MODEL_H_
#define END_TO_END_PLATFORM_MODEL_H_

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace EndToEnd {

using nlohmann::json;

/// The three host-data sections: their sizes and HOB names; the block holds them back to back.
inline constexpr std::array<std::size_t, 3>  SectionSizes  = { 504, 10680, 643 };
inline constexpr std::array<const char *, 3> SectionGuids  = { "3C1526FF-D33E-4BA8-970D-4B9F289250A5", "7080648F-430E-430C-BC7A-6625D4583B74",
                                                               "AC45D3D6-A36E-43A6-AD17-0A45BB47BED6" };
inline constexpr uint64_t                    HostDataBlock = 0x3000;  ///< the block's size: 3 pages

struct Window {
  uint64_t              Base, Size, Granularity, Ways, Arithmetic, QtgId, Restrictions;
  std::vector<uint64_t> Targets;
};

struct Device {
  std::string Name;
  uint32_t    Rl, Wl, Rb, Wb;
};

struct Platform {
  std::string                                        Name;
  json                                               Raw;
  bool                                               HasCedt      = false;
  bool                                               Malformed    = false;
  bool                                               FromFirmware = false;  ///< windows from QEMU's CEDT for the cxl topology
  std::vector<Window>                                Windows;               ///< record 0's windows, then record 1's, ...
  std::vector<std::size_t>                           RecordSizes;
  std::vector<uint32_t>                              Qtg;
  std::vector<Device>                                Devices;
  uint32_t                                           Level = 0;  ///< print level the image starts with
  std::optional<uint32_t>                            SinkMask;
  std::optional<uint64_t>                            NewMask;
  bool                                               LoadTwice    = false;
  bool                                               SystemInfo   = false;
  bool                                               PointerTable = false;
  std::array<std::optional<std::vector<uint8_t>>, 3> Sections;                 ///< each host-data HOB's payload; nullopt: left out
  bool                                               Preinstalled    = false;  ///< the application installs a host-data block first
  bool                                               TimeAgainstNoOp = false;
  bool                                               Linux           = false;  ///< the consumer hands over to Linux after its report
  uint64_t                                           PlanRecords = 0, PlanHobs = 0, PlanCmos = 0;
};

/// Reads Platforms/<Name>.json of the source tree.
Platform ReadPlatform (const std::string &Name);

/// The driver publishes its protocol: a CEDT HOB it accepts.
bool Published (const Platform &P);

/// A section is read when its HOB is there and long enough for it; a shorter one counts as missing.
bool SectionUsable (const Platform &P, std::size_t I);
bool AllSectionsUsable (const Platform &P);

/// The driver builds its own block when none was installed and all three sections can be read.
bool BuildsHostData (const Platform &P);

/// Every input start-up demands is given: nothing to assert.
bool Healthy (const Platform &P);

/// The bytes the driver's block must start with, as hex: the three sections back to back.
std::string ExpectedHostData (const Platform &P);

/// The QTG positions i with bandwidth_i != 0 and floor(wb * 100 / bandwidth_i) <= 100, largest first.
std::vector<uint64_t> QtgAnswer (const Platform &P, uint32_t Wb);

/// A GUID HOB's length: 24-byte header and the payload, padded to 8.
inline std::size_t
HobLength (std::size_t Payload)
{
  return (24 + Payload + 7) / 8 * 8;
}

}  // namespace EndToEnd

#endif  // END_TO_END_PLATFORM_MODEL_H_
