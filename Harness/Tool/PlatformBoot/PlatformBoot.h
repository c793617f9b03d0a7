/** @file
  A boot of the CXL platform for QEMU (Harness/Boot/boot-platform.sh) as a
  report: the firmware's lines from its debug console and COM2, and Linux's
  view of the CEDT set against the CFMWS subtables the description's
  topology makes QEMU build, window by window as a consumer run's report
  sets it against the protocol's records.
**/
#ifndef CXL_PLATFORM_BOOT_H_
#define CXL_PLATFORM_BOOT_H_

#include "Description/PlatformDescription.h"
#include "PlatformQos.h"
#include "QemuModel/CedtHobModel.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// The driver as the DXE core names it: its INF's FILE_GUID (upper case) and BASE_NAME.
struct DriverModule {
  std::string FileGuid;
  std::string BaseName;
};

/// Reads an INF's FILE_GUID and BASE_NAME; nullopt when either is missing
/// or the GUID is not one.
std::optional<DriverModule> ReadDriverInf (const std::string &Text);

/// The builder's outcome line "CEDT of N bytes with K CFMWS installed at
/// 0xADDR in place of R firmware CEDT", read.
struct BuilderInstalled {
  uint64_t Bytes    = 0;
  uint64_t Cfmws    = 0;
  uint64_t Address  = 0;
  uint64_t Replaced = 0;
};

/// What the firmware's debug console (debug.log) and COM2 show of a boot.
struct FirmwareLog {
  std::vector<std::string> Producers;  ///< CxlQemuPei's and CxlQemuDxe's lines
  bool                     DriverLoaded = false;
  std::optional<uint64_t>  DriverBase;  ///< "Loading driver at 0x..." of the driver's image
  std::vector<std::string> DriverLoad;  ///< the DXE core's lines of those two, as it printed them
  bool                     StartFailed = false;
  std::vector<std::string> Com2;      ///< the driver's lines, before OVMF's console
  std::vector<std::string> Sink;      ///< the driver's "[CXL]" lines on the debug console
  std::vector<std::string> Builder;   ///< the CEDT table builder's lines
  std::vector<std::string> Outcomes;  ///< the builder's ready-to-boot outcome lines
  std::vector<std::string> Compared;  ///< its lines on the windows against QEMU's CFMWS
  std::vector<std::string> Asserts;
  std::vector<HobRefusal>  Refusals;    ///< the PEIM's "CFMWS n: reason: no CEDT HOB" lines
  std::vector<std::string> PeimErrors;  ///< its other ERROR lines
};

/// Reads the two logs line by line ("\n" or "\r\n"); never throws for any text.
FirmwareLog ReadFirmwareLog (const DriverModule &Driver, const std::string &Debug, const std::string &Com2);

/// The builder's line when every window it installs is the firmware's CFMWS
/// at its base, byte for byte.
std::string BuilderSameLine (std::size_t Windows);

/// Reads an outcome line of the builder's; nullopt for any other line.
std::optional<BuilderInstalled> ReadBuilderInstalled (const std::string &Line);

/// The run directory's logs; nullopt for one that could not be read.
struct PlatformBootLogs {
  std::optional<std::string> Debug;      ///< debug.log
  std::optional<std::string> Com2;       ///< com2.log
  std::optional<std::string> Linux;      ///< linux.jsonl
  std::optional<std::string> MemoryDir;  ///< memory/, the devices' backing files
};

/// Writes the "-- Firmware" and "-- Linux" sections for D's boot to Out
/// (and for Linux 6.12 its QoS classes against Qtg, the driver's answers),
/// then a "FAILED: ..." line per failure; returns the failures (none: the
/// run passed).
std::vector<std::string> RenderPlatformBoot (const PlatformDescription &D, const DriverModule &Driver, const PlatformBootLogs &Logs, std::ostream &Out, const QtgAnswerer &Qtg = {});

}  // namespace CxlPlatformTool

#endif  // CXL_PLATFORM_BOOT_H_
