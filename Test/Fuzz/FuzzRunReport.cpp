/** @file
  Fuzz target FuzzRunReport: the input is a platform description, the
  consumer application's COM3 report and the images' COM2 lines, in that
  order, separated by NUL bytes (a missing part is empty). An input whose
  description is refused is rejected. Otherwise RenderRunReport must return
  without an exception, and its output must agree with a model of the
  report format that reads each COM3 line on its own: every line that is
  not a JSON object with a string "event" (or is nested deeper than the
  renderer reads) is named by its number, so is every window or host-data
  event whose bytes are not hex, and the run counts as complete only when
  no line is damaged and a `done` event arrived.
**/
#include "FuzzSupport.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformDescription.h"
#include "RunReport.h"

namespace CxlFuzz {

namespace {

using namespace CxlPlatformTool;
using nlohmann::json;

const std::string kFile = "fuzz.json";
// The renderer's depth limit for a report line.
const size_t kMaxDepth = 8;

// The deepest nesting of Text's objects and arrays, counted outside strings.
size_t
Depth (const std::string &Text)
{
  size_t Depth    = 0;
  size_t Most     = 0;
  bool   InString = false;
  for (size_t At = 0; At < Text.size (); At++) {
    const char C = Text[At];
    if (InString) {
      if (C == '\\') {
        At++;
      } else if (C == '"') {
        InString = false;
      }
    } else if (C == '"') {
      InString = true;
    } else if ((C == '[') || (C == '{')) {
      Most = std::max (Most, ++Depth);
    } else if (((C == ']') || (C == '}')) && (Depth > 0)) {
      Depth--;
    }
  }
  return Most;
}

bool
IsHex (const std::string &Text)
{
  return (Text.size () % 2 == 0) && (Text.find_first_not_of ("0123456789abcdefABCDEF") == std::string::npos);
}

bool
Contains (const std::string &Text, const std::string &Part)
{
  return Text.find (Part) != std::string::npos;
}

// The three parts of the input, split at its first two NUL bytes.
std::vector<std::string>
Parts (const uint8_t *Data, size_t Size)
{
  std::vector<std::string> Out (1);
  for (size_t At = 0; At < Size; At++) {
    if ((Data[At] == 0) && (Out.size () < 3)) {
      Out.emplace_back ();
    } else {
      Out.back () += (char)Data[At];
    }
  }
  Out.resize (3);
  return Out;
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

  std::ostringstream Out;
  RenderResult       Result;
  try {
    Result = RenderRunReport (D, Part[1], Part[2], Out);
  } catch (const std::exception &Error) {
    std::fprintf (stderr, "RenderRunReport threw: %s\n", Error.what ());
    FUZZ_CHECK (!"the renderer let an exception out");
  }
  const std::string Text = Out.str ();

  FUZZ_CHECK (Text.rfind ("CXL platform run: fuzz (fuzz.json)\n", 0) == 0);
  FUZZ_CHECK (Text.back () == '\n');
  FUZZ_CHECK (Contains (Text, "-- lines the images wrote to COM2: " + std::to_string (ImageLinesOnCom2 (Part[2]).size ()) + "\n"));
  FUZZ_CHECK (Result.Complete == Result.Failure.empty ());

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
    bool Readable = (Depth (Line) <= kMaxDepth) && json::accept (Line);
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
    if (((Kind == "window") || (Kind == "hostdata")) && Event.contains ("bytes") && Event["bytes"].is_string () && !IsHex (Event["bytes"].get<std::string> ())) {
      FUZZ_CHECK (Contains (Text, "\n-- report line " + Number + " has a damaged field: bytes: "));
      Damaged++;
    }
  }

  if (Events == 0) {
    FUZZ_CHECK (Result.Failure == "the report is empty: the consumer application never wrote to COM3 (see com1.log)");
  }
  if (Result.Complete) {
    FUZZ_CHECK (Done && (Damaged == 0));
    FUZZ_CHECK (Contains (Text, "\n-- done\n"));
  } else if (Done && (Damaged == 0)) {
    // Not complete for another reason: the image was refused or the application failed.
    FUZZ_CHECK ((Result.Failure.rfind ("LoadImage refused the image", 0) == 0) || (Result.Failure.rfind ("the consumer application failed at stage ", 0) == 0));
  }
  return 0;
}

}  // namespace CxlFuzz
