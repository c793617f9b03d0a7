/** @file
  What QEMU makes of a description's machine: its arguments (q35, with the
  CXL topology when there is one; one argument a string, for an argument
  vector), and the windows of the CEDT it builds for that topology.
**/
#ifndef CXL_QEMU_ARGUMENTS_H_
#define CXL_QEMU_ARGUMENTS_H_

#include "PlatformDescription.h"

#include <string>
#include <vector>

namespace CxlPlatformTool {

/// The arguments for D's machine. Each type-3 device's memory and label area
/// are files <MemoryDir>/<id>.mem and <id>.lsa, which QEMU creates; MemoryDir
/// must hold no comma (QEMU's option separator) and no newline.
std::vector<std::string> QemuMachineArguments (const PlatformDescription &D, const std::string &MemoryDir);

/// Where QEMU 7.2 puts the first fixed memory window: above 4 GiB and the
/// 256 MiB of host-bridge registers; the others follow it without gaps.
inline constexpr uint64_t QemuFirstWindowMib = 4096 + 256;

/// The CFMWS subtables of QEMU's CEDT for T, in its order, as CEDT HOB
/// entries (256 MiB units, encoded ways and granularity, targets the host
/// bridges' bus_nr); restrictions 0xF and QTG id 0 as QEMU writes them.
std::vector<CfmwsWindow> QemuCedtWindows (const CxlTopology &T);

/// The CEDT HOB's records as the consumer fills them from QEMU's CEDT when
/// D's cedt is from_firmware; D's own records otherwise.
std::array<std::vector<CfmwsWindow>, 4> HobRecords (const PlatformDescription &D);

}  // namespace CxlPlatformTool

#endif  // CXL_QEMU_ARGUMENTS_H_
