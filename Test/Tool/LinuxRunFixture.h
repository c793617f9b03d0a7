/** @file
  A run that boots Linux, written out as the two reports would hold it: the
  consumer's COM3 lines with the protocol's window records and the CEDT it
  installed, and Linux's report of the root decoders it made of that CEDT.
  The bytes and Linux's attributes are derived here from the layouts and
  from what Linux 6.1 shows, not from the tool's code.
**/
#ifndef CXL_LINUX_RUN_FIXTURE_H_
#define CXL_LINUX_RUN_FIXTURE_H_

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace LinuxRunFixture {

/// One window as the protocol's record holds it (addresses in bytes, ways
/// and granularity encoded).
struct Window {
  uint64_t              Base;
  uint64_t              Size;
  uint8_t               Ways;
  uint32_t              Granularity;
  uint16_t              Restrictions;
  uint16_t              QtgId;
  std::vector<uint32_t> Targets;
};

/// QEMU's windows of the from-firmware topology in the driver's order: a
/// 1-way 4 GiB window on bridge 12, a 1-way 2 GiB window on bridge 222 with
/// 4 KiB granularity (which Linux shows as 256), and a 2-way 8 GiB window
/// over both at 8 KiB; restrictions 0xF, QTG id 0.
std::vector<Window> ThreeWindows ();

/// QEMU 7.2's windows for Platforms/cxl-linux.json's topology in its
/// CEDT's order, as its reference boot shows them: placed from 4 GiB +
/// 256 MiB one after the other (a 4 GiB window on bridge 12, an 8 GiB 2-way
/// window over 12 and 222 at 8 KiB, a 2 GiB window on 222 at 4 KiB encoded
/// as given), restrictions 0xF, QTG id 0.
std::vector<Window> QemuCxlLinuxWindows ();

/// The description such a run renders against: the two bridges, Linux booted.
std::string Description ();

/// GetCfmwsData's record: 32 + 4 n bytes, lower-case hex.
std::string RecordHex (const Window &W);

/// A CEDT of the CHBS of bridges 12 and 222 and one CFMWS per window.
std::string CedtHex (const std::vector<Window> &Windows);

/// Where the consumer installed the CEDT and the kernel's "ACPI: CEDT" line found it.
inline const std::string CedtAddress = "0x000000007E5F8000";

/// The consumer's report: the exchange for each window, the CEDT it built
/// (Built) and the one the firmware returned afterwards (Installed) at
/// Address, the kernel loaded, done, then After.
std::string Com3 (const std::vector<Window> &Windows, const std::string &Built, const std::string &Installed, const std::string &After = "", const std::string &Address = CedtAddress);

/// Linux's report as lines that rows may change before Text () writes them.
struct LinuxLines {
  std::vector<nlohmann::json> Lines;

  /// The Index-th line of this kind.
  nlohmann::json &Of (const std::string &Kind, std::size_t Index = 0);
  /// Removes every line of this kind.
  void        Drop (const std::string &Kind);
  std::string Text () const;
};

/// What Linux 6.1 reports when it accepts every window of the CEDT: a
/// decoder and a "CXL Window" line per window, a log line, the raw table
/// read at CedtAddress, and done.
LinuxLines Accepted (const std::vector<Window> &Windows, const std::string &Cedt);

/// The first memory boot of Platforms/cxl-linux.json added to Report
/// before its `done`: regions behind windows 0 and 2, and RunDir/memory
/// holding their 32 records each where that boot left them.
void AddFirstMemoryBoot (LinuxLines &Report, const std::string &RunDir);

}  // namespace LinuxRunFixture

#endif  // CXL_LINUX_RUN_FIXTURE_H_
