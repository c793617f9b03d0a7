/** @file
  Fuzz target FuzzRunReport: the input is a platform description, the
  consumer application's COM3 report, the images' COM2 lines and, after a
  third NUL, Linux's report, in that order, separated by NUL bytes (a
  missing part is empty; without the third NUL there is no Linux report).
  An input whose description is refused is rejected. Otherwise
  RenderRunReport must return without an exception, and its output must
  agree with a model of the report formats that reads each line on its
  own: every COM3 line that is not a JSON object with a string "event" (or
  is nested deeper than the renderer reads) is named by its number, so is
  every window, host-data, firmware-CFMWS or CEDT-table event whose bytes
  are not hex, and the run counts as complete only when no line is damaged
  and a `done` event arrived; likewise every line of Linux's report that is not a JSON object
  with a string "kind" is named, and Linux's side passes only with a
  `done` line that says cxl_acpi judged the table, no damaged line, a
  verdict on the table and the address Linux read the table at.
**/
#include "FuzzSupport.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Description/PlatformDescription.h"
#include "ConsumerReport/ConsumerReportReader.h"

namespace CxlFuzz {

namespace {

using namespace CxlPlatformTool;
using nlohmann::json;

const std::string kFile = "fuzz.json";
// The renderer's depth limit for a report line, and for a line of Linux's report.
const size_t kMaxDepth      = 8;
const size_t kMaxLinuxDepth = 4;
const size_t kMaxLinuxLine  = 1024 * 1024;

bool
IsHex (const std::string &Text)
{
  return (Text.size () % 2 == 0) && (Text.find_first_not_of ("0123456789abcdefABCDEF") == std::string::npos);
}

// JSON text: JSON has no NUL byte outside a string (the library's lexer
// would take one for the end of the text), and none inside one.
bool
JsonText (const std::string &Line)
{
  return (Line.find ('\0') == std::string::npos) && json::accept (Line);
}

bool
Contains (const std::string &Text, const std::string &Part)
{
  return Text.find (Part) != std::string::npos;
}

// The parts of the input, split at its first three NUL bytes: three or four.
std::vector<std::string>
Parts (const uint8_t *Data, size_t Size)
{
  std::vector<std::string> Out (1);
  for (size_t At = 0; At < Size; At++) {
    if ((Data[At] == 0) && (Out.size () < 4)) {
      Out.emplace_back ();
    } else {
      Out.back () += (char)Data[At];
    }
  }
  if (Out.size () < 3) {
    Out.resize (3);
  }
  return Out;
}

// The model of Linux's report: each line on its own. Checks that the output
// names every unreadable line, and that Linux's side passes only when the
// report is whole.
void
CheckLinuxReport (const std::string &Linux, const std::string &Text, const RenderResult &Result)
{
  FUZZ_CHECK (Contains (Text, "\n-- Linux: "));
  size_t                         Unreadable = 0;
  size_t                         Read       = 0;
  bool                           Done       = false;
  bool                           Placed     = false;  // a cedt line says where Linux read the table
  bool                           AfterDone  = false;
  bool                           Judged     = false;  // the done line says cxl_acpi bound or refused the device
  const std::vector<std::string> Lines      = SplitLines (Linux);
  for (size_t Index = 0; (Index < Lines.size ()) && (Read < 65536); Index++) {
    const std::string &Line = Lines[Index];
    if (Line.find_first_not_of (" \t") == std::string::npos) {
      continue;
    }
    Read++;
    json Event;
    bool Readable = (Line.size () <= kMaxLinuxLine) && (JsonDepth (Line) <= kMaxLinuxDepth) && JsonText (Line);
    if (Readable) {
      Event    = json::parse (Line);
      Readable = Event.is_object () && Event.contains ("kind") && Event["kind"].is_string ();
    }
    if (!Readable) {
      FUZZ_CHECK (Contains (Text, "\n-- Linux report line " + std::to_string (Index + 1) + " is not a JSON line of the report ("));
      Unreadable++;
      continue;
    }
    AfterDone = AfterDone || Done;
    Placed    = Placed || ((Event["kind"] == "cedt") && Event.contains ("address") && Event["address"].is_string () && !Event["address"].get<std::string> ().empty ());
    if (!Done && (Event["kind"] == "done")) {
      Judged = Event.contains ("settled") && ((Event["settled"] == "bound") || (Event["settled"] == "refused"));
    }
    Done = Done || (Event["kind"].get<std::string> () == "done");
  }
  if (Result.LinuxFailure.empty ()) {
    FUZZ_CHECK (Done && (Unreadable == 0) && !AfterDone && Placed && Judged);
    FUZZ_CHECK (Contains (Text, "\n  Linux's verdict: "));
  }
}

}  // namespace

int
FuzzRunReport (const uint8_t *Data, size_t Size)
{
  const std::vector<std::string> Part = Parts (Data, Size);
  PlatformDescription            D;
  try {
    D = ParsePlatformDescription (Part[0], kFile);
  } catch (const DescriptionError &) {
    return -1;
  }

  std::optional<LinuxReportFile> Linux;
  if (Part.size () == 4) {
    Linux = LinuxReportFile{ "linux.jsonl", Part[3], std::nullopt };
  }
  std::ostringstream Out;
  RenderResult       Result;
  try {
    Result = RenderRunReport (D, Part[1], Part[2], Out, Linux);
  } catch (const std::exception &Error) {
    std::fprintf (stderr, "RenderRunReport threw: %s\n", Error.what ());
    FUZZ_CHECK (!"the renderer let an exception out");
  }
  const std::string Text = Out.str ();

  FUZZ_CHECK (Text.rfind ("CXL platform run: fuzz (fuzz.json)\n", 0) == 0);
  FUZZ_CHECK (Text.back () == '\n');
  FUZZ_CHECK (Contains (Text, "-- lines the images wrote to COM2: " + std::to_string (ImageLinesOnCom2 (Part[2]).size ()) + "\n"));
  FUZZ_CHECK (Result.Complete == (Result.Failure.empty () && Result.LinuxFailure.empty ()));
  FUZZ_CHECK (Linux.has_value () || Result.LinuxFailure.empty ());
  if (Linux) {
    CheckLinuxReport (*Linux->Text, Text, Result);
    // Linux's side passes only for a table the consumer reported building.
    FUZZ_CHECK (!Result.LinuxFailure.empty () || Contains (Part[1], "\"cedt-table\""));
  }

  // The model: each line read on its own.
  size_t                         Events  = 0;
  size_t                         Damaged = 0;
  bool                           Done    = false;
  const std::vector<std::string> Lines   = SplitLines (Part[1]);
  for (size_t Index = 0; Index < Lines.size (); Index++) {
    const std::string &Line   = Lines[Index];
    const std::string  Number = std::to_string (Index + 1);
    if (Line.find_first_not_of (" \t") == std::string::npos) {
      continue;
    }
    json Event;
    bool Readable = (JsonDepth (Line) <= kMaxDepth) && JsonText (Line);
    if (Readable) {
      Event    = json::parse (Line);
      Readable = Event.is_object () && Event.contains ("event") && Event["event"].is_string ();
    }
    if (!Readable) {
      FUZZ_CHECK (Contains (Text, "\n-- report line " + Number + " is not a JSON event ("));
      Damaged++;
      continue;
    }
    Events++;
    const std::string Kind = Event["event"].get<std::string> ();
    Done                   = Done || (Kind == "done");
    const bool HasBytes    = (Kind == "window") || (Kind == "hostdata") || (Kind == "firmware-cfmws") || (Kind == "cedt-table");
    if (HasBytes && Event.contains ("bytes") && Event["bytes"].is_string () && !IsHex (Event["bytes"].get<std::string> ())) {
      FUZZ_CHECK (Contains (Text, "\n-- report line " + Number + " has a damaged field: bytes: "));
      Damaged++;
    }
  }

  if (Events == 0) {
    FUZZ_CHECK (Result.Failure == "the report is empty: the consumer application never wrote to COM3 (see com1.log)");
  }
  if (Result.Failure.empty ()) {
    FUZZ_CHECK (Done && (Damaged == 0));
    FUZZ_CHECK (Contains (Text, "\n-- done\n"));
  } else if (Done && (Damaged == 0)) {
    // Not complete for another reason: an image (the driver or the kernel) was refused, the
    // application failed, the kernel came back, or a window is not the one described.
    FUZZ_CHECK ((Result.Failure.rfind ("LoadImage refused the ", 0) == 0) || (Result.Failure.rfind ("the consumer application failed at stage ", 0) == 0) || (Result.Failure.rfind ("the kernel returned to the application: ", 0) == 0) || (Contains (Result.Failure, ": the protocol's record DIFFERS from ") && (Result.Failure.rfind ("window ", 0) == 0)));
  }
  return 0;
}

}  // namespace CxlFuzz
