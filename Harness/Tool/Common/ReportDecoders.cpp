/** @file
  The decoders of the reports' values: EFI statuses, byte counts, the CFMWS
  encodings and memory types, named for people.
**/
#include "ReportDecoders.h"

#include "ReportText.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace CxlPlatformTool {

namespace {

// Set in each error status and clear in success and warnings, so OR-ing it with a code number
// gives the full key: ErrorBit | 14 is 0x800000000000000E.
constexpr uint64_t ErrorBit = 0x8000000000000000ULL;

}  // namespace

// A name is found by position: the type number is the index into the table, so an entry inserted
// or moved would rename the types after it.
std::string
DecodeMemoryType (uint64_t Type)
{
  static const char *Names[] = {
    "EfiReservedMemoryType",
    "EfiLoaderCode",
    "EfiLoaderData",
    "EfiBootServicesCode",
    "EfiBootServicesData",
    "EfiRuntimeServicesCode",
    "EfiRuntimeServicesData",
    "EfiConventionalMemory",
    "EfiUnusableMemory",
    "EfiACPIReclaimMemory",
    "EfiACPIMemoryNVS",
    "EfiMemoryMappedIO",
    "EfiMemoryMappedIOPortSpace",
    "EfiPalCode",
    "EfiPersistentMemory",
    "EfiUnacceptedMemoryType",
  };
  // The bound is the table's own length, 16, so 15 is the last type with a name and 16 comes out
  // as "type 16". Appending a name needs no change here.
  if (Type < sizeof (Names) / sizeof (Names[0])) {
    return std::string (Names[Type]) + " (" + std::to_string (Type) + ")";
  }
  return "type " + std::to_string (Type);
}

std::string
EfiStatusName (uint64_t Value)
{
  // Keys are whole 64-bit values, so warning 5 and error 5 stay distinct. The error numbers have
  // gaps (29, 30, 34), and those values take the hex fallback.
  static const std::map<uint64_t, const char *> Names = {
    { 0, "EFI_SUCCESS" },
    { 1, "EFI_WARN_UNKNOWN_GLYPH" },
    { 2, "EFI_WARN_DELETE_FAILURE" },
    { 3, "EFI_WARN_WRITE_FAILURE" },
    { 4, "EFI_WARN_BUFFER_TOO_SMALL" },
    { 5, "EFI_WARN_STALE_DATA" },
    { 6, "EFI_WARN_FILE_SYSTEM" },
    { 7, "EFI_WARN_RESET_REQUIRED" },
    { ErrorBit | 1, "EFI_LOAD_ERROR" },
    { ErrorBit | 2, "EFI_INVALID_PARAMETER" },
    { ErrorBit | 3, "EFI_UNSUPPORTED" },
    { ErrorBit | 4, "EFI_BAD_BUFFER_SIZE" },
    { ErrorBit | 5, "EFI_BUFFER_TOO_SMALL" },
    { ErrorBit | 6, "EFI_NOT_READY" },
    { ErrorBit | 7, "EFI_DEVICE_ERROR" },
    { ErrorBit | 8, "EFI_WRITE_PROTECTED" },
    { ErrorBit | 9, "EFI_OUT_OF_RESOURCES" },
    { ErrorBit | 10, "EFI_VOLUME_CORRUPTED" },
    { ErrorBit | 11, "EFI_VOLUME_FULL" },
    { ErrorBit | 12, "EFI_NO_MEDIA" },
    { ErrorBit | 13, "EFI_MEDIA_CHANGED" },
    { ErrorBit | 14, "EFI_NOT_FOUND" },
    { ErrorBit | 15, "EFI_ACCESS_DENIED" },
    { ErrorBit | 16, "EFI_NO_RESPONSE" },
    { ErrorBit | 17, "EFI_NO_MAPPING" },
    { ErrorBit | 18, "EFI_TIMEOUT" },
    { ErrorBit | 19, "EFI_NOT_STARTED" },
    { ErrorBit | 20, "EFI_ALREADY_STARTED" },
    { ErrorBit | 21, "EFI_ABORTED" },
    { ErrorBit | 22, "EFI_ICMP_ERROR" },
    { ErrorBit | 23, "EFI_TFTP_ERROR" },
    { ErrorBit | 24, "EFI_PROTOCOL_ERROR" },
    { ErrorBit | 25, "EFI_INCOMPATIBLE_VERSION" },
    { ErrorBit | 26, "EFI_SECURITY_VIOLATION" },
    { ErrorBit | 27, "EFI_CRC_ERROR" },
    { ErrorBit | 28, "EFI_END_OF_MEDIA" },
    { ErrorBit | 31, "EFI_END_OF_FILE" },
    { ErrorBit | 32, "EFI_INVALID_LANGUAGE" },
    { ErrorBit | 33, "EFI_COMPROMISED_DATA" },
    { ErrorBit | 35, "EFI_HTTP_ERROR" },
  };
  auto It = Names.find (Value);
  // Padding to 16 digits keeps the error bit visible: ErrorBit | 29 becomes "status
  // 0x800000000000001D".
  return (It != Names.end ()) ? It->second : "status " + Hex (Value, 16);
}

uint64_t
ParseStatus (const std::string &Text)
{
  // The size is tested first, so the indexing that follows stays in range. "0x" and 1 to 16 digits
  // is the longest text that fits 64 bits, so stoull cannot overflow, and the digit check refuses
  // the signs and spaces stoull would accept.
  if ((Text.size () < 3) || (Text.size () > 18) || (Text[0] != '0') || ((Text[1] != 'x') && (Text[1] != 'X')) || (Text.find_first_not_of ("0123456789abcdefABCDEF", 2) != std::string::npos)) {
    throw std::invalid_argument ("not a status: \"" + Text + "\"");
  }
  return std::stoull (Text.substr (2), nullptr, 16);
}

std::string
HumanBytes (uint64_t Bytes)
{
  static const struct {
    uint64_t    Unit;
    const char *Name;
  } Units[] = {
    { 1ULL << 50, "PiB" },
    { 1ULL << 40, "TiB" },
    { 1ULL << 30, "GiB" },
    { 1ULL << 20, "MiB" },
    { 1ULL << 10, "KiB" },
  };
  // Units run from largest to smallest, so the first one that fits is the one shown; reversing the
  // table would show every count from 1 KiB up in KiB.
  for (const auto &U : Units) {
    if (Bytes >= U.Unit) {
      // Two decimals at most, trailing zeros dropped: "1.25 TiB", "64 GiB".
      uint64_t    Hundredths = (Bytes % U.Unit) * 100 / U.Unit;
      std::string Text       = std::to_string (Bytes / U.Unit);
      // Hundredths is cut off, not rounded: 1 GiB plus one byte gives 0 and shows "1 GiB".
      // Skipping zero also guarantees the loop below a non-zero digit to stop at.
      if (Hundredths != 0) {
        char Fraction[8];
        std::snprintf (Fraction, sizeof (Fraction), ".%02" PRIu64, Hundredths);
        std::string F = Fraction;
        // ".50" becomes ".5", while ".05" is kept whole.
        while (F.back () == '0') {
          F.pop_back ();
        }
        Text += F;
      }
      return Text + " " + U.Name;
    }
  }
  return std::to_string (Bytes) + " B";
}

std::optional<unsigned>
DecodedWays (uint8_t Encoded)
{
  if (Encoded <= 4) {
    return 1u << Encoded;
  }
  // 8, 9 and 10 give 3, 6 and 12 ways; 5 to 7 and anything above 10 are left as reserved.
  if ((Encoded >= 8) && (Encoded <= 10)) {
    return 3u << (Encoded - 8);
  }
  return std::nullopt;
}

std::string
DecodeWays (uint8_t Encoded)
{
  std::optional<unsigned> Ways = DecodedWays (Encoded);
  return Ways ? std::to_string (*Ways) : "reserved (" + std::to_string (Encoded) + ")";
}

std::string
DecodeGranularity (uint32_t Encoded)
{
  // This test must come before the shift, which is undefined for a count of 32 or more.
  if (Encoded > 6) {
    return "reserved (" + std::to_string (Encoded) + ")";
  }
  // 1 gives 512 B, 2 gives 1024 bytes or "1 KiB", and 6 gives 16384 bytes or "16 KiB"; the
  // division by 1024 is exact from 2 up.
  uint32_t Bytes = 256u << Encoded;
  return (Bytes < 1024) ? std::to_string (Bytes) + " B" : std::to_string (Bytes / 1024) + " KiB";
}

std::string
DecodeArithmetic (uint8_t Encoded)
{
  switch (Encoded) {
    case 0:
      return "modulo";
    case 1:
      return "XOR";
    default:
      return "reserved (" + std::to_string (Encoded) + ")";
  }
}

std::string
DecodeRestrictions (uint16_t Restrictions)
{
  static const char *Names[] = {
    "device-coherent (Type 2)",
    "host-only-coherent (Type 3)",
    "volatile",
    "persistent",
    "fixed-device-config",
  };
  std::string Text;
  // Bits are taken from lowest to highest, which fixes the order of the names: 0x0026 gives
  // "host-only-coherent (Type 3), volatile, bit 5".
  for (unsigned Bit = 0; Bit < 16; Bit++) {
    if ((Restrictions & (1u << Bit)) != 0) {
      Text += (Text.empty () ? "" : ", ");
      // The 5 is the length of Names and has to change with it, or the index would run past the
      // table or leave a new name unused.
      Text += (Bit < 5) ? std::string (Names[Bit]) : "bit " + std::to_string (Bit);
    }
  }
  return Text.empty () ? "none" : Text;
}

}  // namespace CxlPlatformTool
