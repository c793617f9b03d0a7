/** @file
  The QEMU arguments of a description's machine: q35, with its CXL topology
  when it has one. One argument a string, for an argument vector.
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

}  // namespace CxlPlatformTool

#endif  // CXL_QEMU_ARGUMENTS_H_
