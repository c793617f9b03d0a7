/** @file
  The run plan (\CXLPLAN.BIN) built from a platform description, in the
  layout of Harness/Formats/CxlRunPlan.h.
**/
#ifndef CXL_RUN_PLAN_BUILDER_H_
#define CXL_RUN_PLAN_BUILDER_H_

#include "Description/PlatformDescription.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// The kernel's command line when the plan boots Linux: its console on the
/// first UART (the init's report has the fourth), the initramfs beside the
/// kernel on the boot volume, a panic ending the boot at once instead of
/// waiting for the time-out, and only warnings and worse on the console.
inline constexpr char LinuxCommandLine[] = "console=ttyS0 initrd=\\EFI\\LINUX\\INITRD.IMG panic=-1 quiet loglevel=4";

/// The command line of a boot whose init puts memory behind the windows
/// MemoryWindows ("0,2", see MemoryCheck.h): LinuxCommandLine, then
/// " cxl_memory=0,2"; LinuxCommandLine alone for "".
std::string LinuxCommandLineFor (const std::string &MemoryWindows);

/// Options is a command line LinuxCommandLineFor gives, for some windows.
bool IsPlanCommandLine (const std::string &Options);

/// What the consumer application reports in its "plan" event.
struct PlanCounts {
  uint32_t Records = 0;
  uint32_t Hobs    = 0;
  uint32_t Cmos    = 0;
};

/// The whole plan file. Records in a fixed order: HOBs (timer frequency,
/// print levels in description order, CEDT, host-data sections 1 to 3 as
/// given, static pointer table), CMOS bytes by index, debug sink, system
/// information, preinstalled host-data block, QTG queries by device, Debug
/// Mask change, second load, timing against the do-nothing driver, windows
/// from the firmware's CEDT, and last the Linux boot.
/// MemoryWindows goes onto the kernel's command line (LinuxCommandLineFor);
/// a line over the plan's 255 bytes throws std::length_error.
std::vector<uint8_t> BuildRunPlan (const PlatformDescription &Description, const std::string &MemoryWindows = "");

PlanCounts CountRunPlan (const PlatformDescription &Description);

/// The CEDT GUID HOB, header included, raw overrides applied.
std::vector<uint8_t> BuildCedtHob (const CedtDescription &Cedt);

}  // namespace CxlPlatformTool

#endif  // CXL_RUN_PLAN_BUILDER_H_
