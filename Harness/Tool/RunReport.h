/** @file
  Reading the consumer application's report (COM3, one JSON object a line)
  and the driver's own lines (COM2), and rendering both for people.
**/
#ifndef CXL_RUN_REPORT_H_
#define CXL_RUN_REPORT_H_

#include "LinuxReport.h"
#include "PlatformDescription.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CxlPlatformTool {

/// "EFI_NOT_FOUND" for 0x800000000000000E; "status 0x..." when unnamed.
std::string EfiStatusName (uint64_t Status);

/// "0x800000000000000E" -> value; throws std::invalid_argument.
uint64_t ParseStatus (const std::string &Text);

/// Lines of Text without their line ends ("\n" or "\r\n"); a last line without one counts.
std::vector<std::string> SplitLines (const std::string &Text);

/// The firmware's console also reaches COM2 until it starts the
/// application. The images' own lines begin at the first line in one of
/// their formats ("[Tag] ..." or "ASSERT..."). Escape sequences and empty
/// lines are dropped.
std::vector<std::string> ImageLinesOnCom2 (const std::string &Com2);

/// Why Text is not a byte string of the reports (two hex digits a byte, either case); nullopt when it is one.
std::optional<std::string> HexProblem (const std::string &Text);

/// The bytes of Text, which has passed HexProblem.
std::vector<uint8_t> FromHex (const std::string &Text);

/// The little-endian value of Count bytes at Offset; bytes past the end read 0.
uint64_t ReadLe (const std::vector<uint8_t> &Bytes, std::size_t Offset, int Count);

/// Text with each byte that is no printable ASCII as \xNN, so that a line
/// of noise from a serial port cannot drive the terminal.
std::string Printable (const std::string &Text);

/// A damaged line as shown: its first 200 bytes, Printable, then
/// "... (N bytes)" when there are more.
std::string ShownLine (const std::string &Line);

/// "64 GiB", "1.5 TiB", "256 MiB", "0 B".
std::string HumanBytes (uint64_t Bytes);

/// The CFMWS interleave-ways encoding: "2" for 1, "3" for 8; "reserved (5)" otherwise.
std::string DecodeWays (uint8_t Encoded);

/// "256 B" for 0 ... "16 KiB" for 6; "reserved (7)" otherwise.
std::string DecodeGranularity (uint32_t Encoded);

/// "modulo", "XOR", "reserved (n)".
std::string DecodeArithmetic (uint8_t Encoded);

/// Flag names joined by ", "; unknown bits as "bit N"; "none" for 0.
std::string DecodeRestrictions (uint16_t Restrictions);

/// "EfiRuntimeServicesCode (5)"; "type 99" for a type without a name.
std::string DecodeMemoryType (uint64_t Type);

/// Driver ticks over the mean of the two do-nothing runs, "3.42"; "n/a" when that mean is 0.
std::string TimingRatio (uint64_t NoOpBefore, uint64_t Driver, uint64_t NoOpAfter);

struct RenderResult {
  bool        Complete = false;  ///< the run finished (done, no error, images loaded) and Linux's side, when given, passed
  std::string Failure;           ///< why the consumer's run did not finish, for the last line of the output
  std::string LinuxFailure;      ///< else why Linux's side fails (its report, a window that differs)
};

/// Linux's report of a run that boots it: the file's name, and its text
/// (nullopt when the file could not be read).
struct LinuxReportFile {
  std::string                Name;
  std::optional<std::string> Text;
};

/// Writes the report stage by stage to Out. Com3 and Com2 are the logs'
/// text. With Linux, a "-- Linux" section follows, set against the
/// protocol's answers in Com3.
RenderResult RenderRunReport (const PlatformDescription &Description, const std::string &Com3, const std::string &Com2, std::ostream &Out, const std::optional<LinuxReportFile> &Linux = std::nullopt);

}  // namespace CxlPlatformTool

#endif  // CXL_RUN_REPORT_H_
