/** @file
  The decoders of the reports' values: EFI statuses, byte counts, the CFMWS
  encodings and memory types, named for people.
**/
#ifndef CXL_REPORT_DECODERS_H_
#define CXL_REPORT_DECODERS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace CxlPlatformTool {

/// "EFI_NOT_FOUND" for 0x800000000000000E; "status 0x..." when unnamed.
std::string EfiStatusName (uint64_t Status);

/// "0x800000000000000E" -> value; throws std::invalid_argument.
uint64_t ParseStatus (const std::string &Text);

/// "64 GiB", "1.5 TiB", "256 MiB", "0 B".
std::string HumanBytes (uint64_t Bytes);

/// The CFMWS interleave-ways encoding: 0..4 are powers of two, 8..10 three
/// times them; nullopt for a reserved encoding.
std::optional<unsigned> DecodedWays (uint8_t Encoded);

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

}  // namespace CxlPlatformTool

#endif  // CXL_REPORT_DECODERS_H_
