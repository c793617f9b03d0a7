/** @file
  Reading one boot's output: the consumer application's JSON lines (COM3)
  and the images' lines (COM2), kept as the checks need them.
**/
#ifndef END_TO_END_BOOT_REPORT_H_
#define END_TO_END_BOOT_REPORT_H_

#include "PlatformModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace EndToEnd {

/// Statuses as the report spells them (64-bit, high bit for errors).
inline constexpr uint64_t Success          = 0;
inline constexpr uint64_t InvalidParameter = 0x8000000000000002ULL;
inline constexpr uint64_t BufferTooSmall   = 0x8000000000000005ULL;
inline constexpr uint64_t VolumeCorrupted  = 0x800000000000000AULL;
inline constexpr uint64_t NotFound         = 0x800000000000000EULL;
inline constexpr uint64_t AlreadyStarted   = 0x8000000000000014ULL;

struct Booted {
  Platform                 P;
  std::string              Dir;  ///< where the boot's logs are
  std::vector<json>        Events;
  std::vector<std::string> Com2Lines;   ///< the driver's "[CXL] " lines, in order
  std::vector<std::string> SinkLines;   ///< sink texts that are "[CXL] " lines
  std::vector<std::string> ImageLines;  ///< every COM2 line in one of the images' formats ("[Tag] ..." or "ASSERT..."), in order
  std::vector<std::string> SinkAll;     ///< every non-empty line of the sink's texts, in order
  std::string              Com2Text;    ///< COM2 as it was written
  std::vector<json>        Linux;       ///< Linux's report (linux.jsonl), when the description boots Linux
};

/// The boot the tests look at; main() sets it before any test runs.
extern const Booted *gRun;

/// Reads com3.log and com2.log of Dir, and linux.jsonl when P boots Linux.
/// Returns what is wrong with them, or "" when they read.
std::string ReadBoot (const std::string &Dir, Booted &R);

/// Text split at newlines, each without a trailing carriage return.
std::vector<std::string> Lines (const std::string &Text);

/// The driver's own lines start with "[CXL] ".
bool IsDriverLine (const std::string &Line);

std::vector<json> EventsOf (const Booted &R, const std::string &Kind);

/// The lines of a Linux report (linux.jsonl) of that kind, in order.
std::vector<json> LinuxLinesOf (const std::vector<json> &Report, const std::string &Kind);

/// Reads a Linux report: one JSON object with a "kind" a line. Returns what is wrong with it, or "".
std::string ReadLinuxReport (const std::string &Path, std::vector<json> &Report);

/// The first event of that kind (with that pass, for load and start; 0: any).
std::optional<json> EventOf (const Booted &R, const std::string &Kind, uint64_t Pass = 0);

/// A status (or any 64-bit hex) field of an event.
uint64_t Status (const json &E, const char *Key = "status");

/// The subtables of a CEDT given as hex, in table order: (type, bytes as hex).
std::vector<std::pair<int, std::string>> Subtables (const std::string &Hex);

/// The little-endian value of Count bytes at Offset of a hex byte string.
uint64_t Le (const std::string &Hex, std::size_t Offset, int Count);

}  // namespace EndToEnd

#endif  // END_TO_END_BOOT_REPORT_H_
