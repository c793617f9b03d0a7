/** @file
  Field readers of the consumer's report that tolerate an application that
  left a field out, and the shapes values are shown in.
**/
#ifndef CXL_CONSUMER_REPORT_FIELDS_H_
#define CXL_CONSUMER_REPORT_FIELDS_H_

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace CxlPlatformTool::ConsumerReport {

/// A quotient with two decimals, or "n/a" for a zero denominator.
std::string Ratio (long double Numerator, long double Denominator);

/// A field's value; nullopt when the field is missing or of another type.
std::optional<uint64_t> Number (const nlohmann::json &Event, const char *Key);
std::optional<uint64_t> Status (const nlohmann::json &Event, const char *Key);
std::string             Text (const nlohmann::json &Event, const char *Key);
bool                    Flag (const nlohmann::json &Event, const char *Key);

/// "EFI_NOT_FOUND (0x800000000000000E)"; "(no status)" for none.
std::string ShowStatus (const std::optional<uint64_t> &Value);

/// The number, or "?".
std::string ShowNumber (const std::optional<uint64_t> &Value);

/// Groups of 4 bytes, 8 groups a line, so offsets can be counted by eye.
void HexDump (std::ostream &Out, const std::string &Bytes, const std::string &Indent);

}  // namespace CxlPlatformTool::ConsumerReport

#endif  // CXL_CONSUMER_REPORT_FIELDS_H_
