/** @file
  Reading one boot's serial logs.
**/
#include "BootReport.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace EndToEnd {

// Turns one boot's log files into a filled Booted that the tests query. ReadBoot loads the logs,
// splits them with Lines, rejects malformed records and sorts the text lines into the vectors of
// Booted. EventsOf, LinuxLinesOf and EventOf then select records by kind, relying on the keys
// checked during reading, while Status, Le and Subtables decode hex fields. R.P must be set before
// ReadBoot, since it decides whether a Linux report is required.
const Booted *gRun = nullptr;

namespace {

std::optional<std::string>
ReadText (const std::string &Path)
{
  std::ifstream File (Path, std::ios::binary);
  if (!File) {
    return std::nullopt;
  }
  std::stringstream Text;
  // An empty file yields an empty string, not nullopt, so callers can tell it from one that cannot
  // be opened.
  Text << File.rdbuf ();
  return Text.str ();
}

}  // namespace

std::string
ReadBoot (const std::string &Dir, Booted &R)
{
  R.Dir     = Dir;
  auto Com3 = ReadText (Dir + "/com3.log");
  auto Com2 = ReadText (Dir + "/com2.log");
  if (!Com3 || !Com2) {
    return "no com3.log or com2.log in " + Dir;
  }
  for (const std::string &Line : Lines (*Com3)) {
    if (Line.empty ()) {
      continue;
    }
    try {
      R.Events.push_back (json::parse (Line));
    } catch (const json::exception &Error) {
      return "com3.log line is not JSON (" + std::string (Error.what ()) + "): " + Line;
    }
    // EventsOf, EventOf and the sink loop below index "event" on const objects, which is valid
    // only if the key exists.
    if (!R.Events.back ().is_object () || !R.Events.back ().contains ("event")) {
      return "com3.log line has no event: " + Line;
    }
  }
  if (R.P.Linux) {
    std::string Problem = ReadLinuxReport (Dir + "/linux.jsonl", R.Linux);
    if (!Problem.empty ()) {
      return Problem;
    }
  }
  R.Com2Text = *Com2;
  for (const std::string &Line : Lines (R.Com2Text)) {
    if (IsDriverLine (Line)) {
      R.Com2Lines.push_back (Line);
    }
    // Driver lines also start with "[", so they land in both Com2Lines and ImageLines, keeping
    // their order among the other images' lines.
    if ((Line.rfind ("[", 0) == 0) || (Line.rfind ("ASSERT", 0) == 0)) {
      R.ImageLines.push_back (Line);
    }
  }
  for (const json &E : R.Events) {
    if ((E["event"] == "sink") && E.contains ("text") && E["text"].is_string ()) {
      for (const std::string &Line : Lines (E["text"].get<std::string> ())) {
        if (IsDriverLine (Line)) {
          R.SinkLines.push_back (Line);
        }
        if (!Line.empty ()) {
          R.SinkAll.push_back (Line);
        }
      }
    }
  }
  return "";
}

std::vector<std::string>
Lines (const std::string &Text)
{
  std::vector<std::string> Result;
  std::stringstream        Stream (Text);
  std::string              Line;
  while (std::getline (Stream, Line)) {
    if (!Line.empty () && (Line.back () == '\r')) {
      Line.pop_back ();
    }
    Result.push_back (Line);
  }
  return Result;
}

bool
IsDriverLine (const std::string &Line)
{
  return Line.rfind ("[CXL] ", 0) == 0;
}

std::vector<json>
EventsOf (const Booted &R, const std::string &Kind)
{
  std::vector<json> Found;
  std::copy_if (R.Events.begin (), R.Events.end (), std::back_inserter (Found), [&] (const json &E) { return E["event"] == Kind; });
  return Found;
}

std::vector<json>
LinuxLinesOf (const std::vector<json> &Report, const std::string &Kind)
{
  std::vector<json> Found;
  std::copy_if (Report.begin (), Report.end (), std::back_inserter (Found), [&] (const json &L) { return L["kind"] == Kind; });
  return Found;
}

std::string
ReadLinuxReport (const std::string &Path, std::vector<json> &Report)
{
  auto Text = ReadText (Path);
  if (!Text) {
    return "no Linux report at " + Path;
  }
  for (const std::string &Line : Lines (*Text)) {
    if (Line.empty ()) {
      continue;
    }
    // With exceptions turned off, a syntax error gives a discarded value, which the next check
    // reports together with wrongly shaped objects.
    json L = json::parse (Line, nullptr, false);
    if (L.is_discarded () || !L.is_object () || !L.contains ("kind") || !L["kind"].is_string ()) {
      return Path + ": a line that is not a Linux report line: " + Line;
    }
    Report.push_back (L);
  }
  // The closing "done" line shows that the report was not cut short; the empty test must come
  // first because back () needs an element.
  if (Report.empty () || (Report.back ()["kind"] != "done")) {
    return Path + ": the Linux report does not end with done (the kernel's console is com1.log)";
  }
  return "";
}

std::optional<json>
EventOf (const Booted &R, const std::string &Kind, uint64_t Pass)
{
  for (const json &E : R.Events) {
    // An event without "pass" counts as pass 0, so it matches only when no particular pass is
    // asked for.
    if ((E["event"] == Kind) && ((Pass == 0) || (E.value ("pass", uint64_t (0)) == Pass))) {
      return E;
    }
  }
  return std::nullopt;
}

uint64_t
Status (const json &E, const char *Key)
{
  return std::stoull (E.at (Key).get<std::string> (), nullptr, 16);
}

uint64_t
Le (const std::string &Hex, std::size_t Offset, int Count)
{
  uint64_t Value = 0;
  for (int I = Count - 1; I >= 0; I--) {
    // Starts at the highest byte and shifts it up: "00100000" with Count 4 gives 0x1000. Offset
    // counts bytes, hence two digits each.
    Value = (Value << 8) | std::stoull (Hex.substr (2 * (Offset + I), 2), nullptr, 16);
  }
  return Value;
}

std::vector<std::pair<int, std::string>>
Subtables (const std::string &Hex)
{
  std::vector<std::pair<int, std::string>> All;
  // Skips the 36-byte ACPI table header, 72 hex digits, and needs 4 more bytes for each subtable's
  // own header.
  for (std::size_t At = 72; At + 8 <= Hex.size ();) {
    // The length is little-endian in bytes 2 and 3: "00002000" gives 0x0020, so At moves on by 64
    // digits.
    std::size_t Length = std::stoul (Hex.substr (At + 6, 2) + Hex.substr (At + 4, 2), nullptr, 16);
    // A length below the subtable header's own size ends the walk; zero would otherwise loop
    // forever.
    if (Length < 4) {
      break;
    }
    All.push_back ({ std::stoi (Hex.substr (At, 2), nullptr, 16), Hex.substr (At, 2 * Length) });
    At += 2 * Length;
  }
  return All;
}

}  // namespace EndToEnd
