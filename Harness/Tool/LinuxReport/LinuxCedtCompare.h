/** @file
  Linux's CEDT walked raw and compared with the records it was built from,
  window by window and byte by byte, and the small text helpers of those
  lines: shared by the files of Linux's report, the memory check and the
  platform boot's report.
**/
#ifndef CXL_LINUX_CEDT_COMPARE_H_
#define CXL_LINUX_CEDT_COMPARE_H_

#include "LinuxReport.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace CxlPlatformTool::Linux {

// Offsets in the CEDT and its CFMWS subtables.
constexpr std::size_t CedtHeaderBytes = 36;
constexpr std::size_t CfmwsQtgAt      = 34;
constexpr std::size_t CfmwsFixedBytes = 36;

/// "110000000": lower-case hex without "0x".
std::string LowerHex (uint64_t Value);

/// Text in double quotes, shown safely.
std::string Quoted (const std::string &Text);

inline std::string
Plural (std::size_t N, const std::string &One, const std::string &Many)
{
  return std::to_string (N) + " " + ((N == 1) ? One : Many);
}

// The raw CEDT as far as it walks: its subtables by type, and where and why a walk stopped.
struct RawCedt {
  std::size_t                                      Length = 0;
  std::size_t                                      Chbs   = 0;
  std::vector<std::pair<std::size_t, std::size_t>> Cfmws;  ///< offset and length of each
  std::string                                      Problem;
};

RawCedt WalkCedt (const std::vector<uint8_t> &T);

/// "[0x110000000-0x20fffffff]": a window's range as Linux prints it ("%#llx").
std::string WindowRange (uint64_t Base, uint64_t Size);

/// What the window comparison found: the lines that fail the run, and the
/// windows Linux made no root decoder of, by their range.
struct WindowVerdicts {
  std::vector<std::string> Failing;
  std::vector<std::string> Refused;
};

/// Window by window: each expected record beside Linux's root decoder of
/// the same range (Linux numbers only the windows it accepts), the log
/// lines Linux printed about it, and any decoder of a range no record has.
WindowVerdicts CompareWindows (std::ostream &Out, const LinuxExpectation &Expected, const LinuxReport &Report, const std::vector<uint8_t> &Table, const RawCedt &Raw);

/// Each CFMWS of Linux's table against the record it was built from
/// (CFMWS K from record K), byte for byte. Returns the failing lines.
std::vector<std::string> CompareRawCfmws (std::ostream &Out, const LinuxExpectation &Expected, const std::vector<uint8_t> &Table, const RawCedt &Raw);

}  // namespace CxlPlatformTool::Linux

#endif  // CXL_LINUX_CEDT_COMPARE_H_
