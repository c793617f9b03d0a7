/** @file
  Linux keeping bytes in CXL memory through the published windows: which
  windows a boot puts a region behind (QEMU 7.2 gives each host bridge and
  each type-3 device one HDM decoder, so windows sharing one take boots of
  their own), and, after QEMU exits, each record the init wrote looked up in
  the devices' backing files where QEMU's decode puts it.
**/
#ifndef CXL_MEMORY_CHECK_H_
#define CXL_MEMORY_CHECK_H_

#include "LinuxReport/LinuxReport.h"
#include "Description/PlatformDescription.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// Who builds the CEDT Linux reads: the consumer from the protocol (./run),
/// the platform's table builder (./run --platform), or QEMU itself (the
/// reference boot). It decides which windows are published.
enum class MemoryPath {
  Consumer,
  Platform,
  Reference
};

/// "consumer", "platform" or "reference"; nullopt for any other word.
std::optional<MemoryPath> ReadMemoryPath (const std::string &Word);

/// A published window as Linux gets it (decoder0.K for CFMWS K).
struct MemoryWindow {
  std::size_t           K           = 0;
  uint64_t              Base        = 0;  ///< bytes
  uint64_t              Size        = 0;
  uint64_t              Ways        = 0;
  uint64_t              Granularity = 0;  ///< bytes
  std::vector<uint32_t> Targets;          ///< host-bridge UIDs
  std::string           Skip;             ///< why no boot puts memory behind it; "" when a group has it
};

struct MemoryPlan {
  std::vector<MemoryWindow>             Windows;  ///< what the path publishes, in CFMWS order
  std::vector<std::vector<std::size_t>> Groups;   ///< the windows of each boot, by K
  std::string                           None;     ///< why no window is published at all
};

/// The windows D's boot on Path publishes and the boots they take: first
/// fit, in window order, into the first boot none of whose host bridges
/// the window names.
MemoryPlan PlanMemory (const PlatformDescription &D, MemoryPath Path);

/// "0,2".
std::string GroupText (const std::vector<std::size_t> &Group);

/// Record Index of window K as the init writes it: 64 bytes, "\n" last.
std::string MemoryRecordText (uint64_t K, uint64_t Index);

/// Writes the "-- Memory" section for Report's boot of D on Path, the
/// devices' backing files in MemoryDir (<id>.mem; nullopt: not kept), and
/// returns the lines that fail the run (none: every record of every window
/// of this boot is in the device and at the offset QEMU's decode gives,
/// once, and every command of the init's memory step succeeded).
std::vector<std::string> CheckMemory (const PlatformDescription &D, MemoryPath Path, const LinuxReport &Report, const std::optional<std::string> &MemoryDir, std::ostream &Out);

}  // namespace CxlPlatformTool

#endif  // CXL_MEMORY_CHECK_H_
