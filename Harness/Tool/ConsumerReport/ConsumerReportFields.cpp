/** @file
  Field readers of the consumer's report that tolerate an application that
  left a field out, and the shapes values are shown in.
**/
#include "ConsumerReportFields.h"
#include "ConsumerReportReader.h"
#include "Common/ReportText.h"

#include "Common/ReportDecoders.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

namespace CxlPlatformTool::ConsumerReport {

using nlohmann::json;

// A quotient with two decimals, or "n/a" for a zero denominator.
std::string
Ratio (long double Numerator, long double Denominator)
{
  if (Denominator == 0) {
    return "n/a";
  }
  char Text[64];
  std::snprintf (Text, sizeof (Text), "%.2Lf", Numerator / Denominator);
  return Text;
}

std::optional<uint64_t>
Number (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  if ((It == Event.end ()) || !It->is_number_integer ()) {
    return std::nullopt;
  }
  return It->get<uint64_t> ();
}

std::optional<uint64_t>
Status (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  if (It == Event.end ()) {
    return std::nullopt;
  }
  if (It->is_number_integer ()) {
    return It->get<uint64_t> ();
  }
  if (It->is_string ()) {
    try {
      return ParseStatus (It->get<std::string> ());
    } catch (const std::invalid_argument &) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string
Text (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  return ((It != Event.end ()) && It->is_string ()) ? It->get<std::string> () : std::string ();
}

bool
Flag (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  return (It != Event.end ()) && It->is_boolean () && It->get<bool> ();
}

std::string
ShowStatus (const std::optional<uint64_t> &Value)
{
  if (!Value) {
    return "(no status)";
  }
  return (*Value == 0) ? EfiStatusName (0) : EfiStatusName (*Value) + " (" + Hex (*Value, 16) + ")";
}

std::string
ShowNumber (const std::optional<uint64_t> &Value)
{
  return Value ? std::to_string (*Value) : std::string ("?");
}

// Groups of 4 bytes, 8 groups a line, so offsets can be counted by eye.
void
HexDump (std::ostream &Out, const std::string &Bytes, const std::string &Indent)
{
  for (std::size_t Line = 0; Line < Bytes.size (); Line += 64) {
    Out << Indent << Hex (Line / 2, 2) << ":";
    for (std::size_t Group = Line; (Group < Line + 64) && (Group < Bytes.size ()); Group += 8) {
      Out << " " << Bytes.substr (Group, 8);
    }
    Out << "\n";
  }
}

}  // namespace CxlPlatformTool::ConsumerReport

namespace CxlPlatformTool {

std::string
TimingRatio (uint64_t NoOpBefore, uint64_t Driver, uint64_t NoOpAfter)
{
  // The mean is taken in long double so large counts cannot overflow it.
  return ConsumerReport::Ratio ((long double)Driver, ((long double)NoOpBefore + (long double)NoOpAfter) / 2);
}

}  // namespace CxlPlatformTool
