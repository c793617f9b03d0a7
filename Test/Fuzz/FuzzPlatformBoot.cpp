/** @file
  Fuzz target FuzzPlatformBoot: the input is a platform description, the
  firmware's debug console (debug.log), COM2 and, when present, Linux's
  report, separated by NUL bytes. RenderPlatformBoot must return without an
  exception for any text, print one "FAILED: " line per failure it returns,
  and pass a boot only as a model reading each line on its own allows: the
  driver's "Loading driver <GUID>" line there, no ASSERT anywhere, no
  error line of the builder's, its one outcome line, and the refusals the
  reader took are exactly the log's lines in the PEIM's own form (its "%u",
  no leading zero, sign or space), each a whole line.
**/
#include "FuzzSupport.h"

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformBoot/PlatformBoot.h"

namespace CxlFuzz {

namespace {

using namespace CxlPlatformTool;

const DriverModule kDriver = { "6C1D7A95-3E48-4B02-8F6A-D29E51C40B87", "CxlPlatformDevice" };

std::vector<std::string>
Split (const std::string &Text, char At)
{
  std::vector<std::string> Pieces (1);
  for (char C : Text) {
    if (C == At) {
      Pieces.emplace_back ();
    } else {
      Pieces.back () += C;
    }
  }
  return Pieces;
}

// The model's lines: split at "\n", one "\r" before it dropped.
std::vector<std::string>
Lines (const std::string &Text)
{
  std::vector<std::string> All = Split (Text, '\n');
  for (std::string &Line : All) {
    if (!Line.empty () && (Line.back () == '\r')) {
      Line.pop_back ();
    }
  }
  return All;
}

bool
Has (const std::vector<std::string> &Lines, const std::string &Line)
{
  for (const std::string &L : Lines) {
    if (L == Line) {
      return true;
    }
  }
  return false;
}

// The PEIM's "CxlQemuPei: ERROR: CFMWS %u: %a: no CEDT HOB" of a UINT32
// window number: the number must read back as std::to_string writes it.
std::optional<HobRefusal>
PeimRefusal (const std::string &Line)
{
  const std::string Head = "CxlQemuPei: ERROR: CFMWS ";
  const std::string Tail = ": no CEDT HOB";
  if ((Line.size () < Head.size () + Tail.size ()) || (Line.compare (0, Head.size (), Head) != 0) || (Line.compare (Line.size () - Tail.size (), Tail.size (), Tail) != 0)) {
    return std::nullopt;
  }
  const std::string Middle = Line.substr (Head.size (), Line.size () - Head.size () - Tail.size ());
  const std::size_t Colon  = Middle.find (": ");
  if ((Colon == std::string::npos) || (Colon == 0) || (Colon > 10)) {
    return std::nullopt;
  }
  const std::string  Digits = Middle.substr (0, Colon);
  unsigned long long Window = 0;
  try {
    Window = std::stoull (Digits);
  } catch (const std::exception &) {
    return std::nullopt;
  }
  if ((Window > 0xFFFFFFFFull) || (std::to_string (Window) != Digits)) {
    return std::nullopt;
  }
  return HobRefusal{ std::size_t (Window), Middle.substr (Colon + 2) };
}

}  // namespace

int
FuzzPlatformBoot (const uint8_t *Data, size_t Size)
{
  const std::vector<std::string> Piece = Split (std::string (Data, Data + Size), '\0');
  if (Piece.size () < 3) {
    return -1;
  }
  PlatformDescription D;
  try {
    D = ParsePlatformDescription (Piece[0], "fuzz.json");
  } catch (const DescriptionError &) {
    return -1;
  }
  PlatformBootLogs Logs{ Piece[1], Piece[2], std::nullopt, std::nullopt };
  if (Piece.size () > 3) {
    Logs.Linux = Piece[3];
  }

  std::ostringstream       Out;
  std::vector<std::string> Failing;
  FirmwareLog              Log;
  try {
    Failing = RenderPlatformBoot (D, kDriver, Logs, Out);
    Log     = ReadFirmwareLog (kDriver, Piece[1], Piece[2]);
  } catch (const std::exception &Error) {
    std::fprintf (stderr, "RenderPlatformBoot threw: %s\n", Error.what ());
    FUZZ_CHECK (!"the platform report let an exception out");
  }

  const std::string              Text  = Out.str ();
  const std::vector<std::string> Shown = Lines (Text);
  size_t                         Said  = 0;
  for (const std::string &Line : Shown) {
    Said += (Line.rfind ("FAILED: ", 0) == 0) ? 1 : 0;
  }
  FUZZ_CHECK (Said == Failing.size ());
  FUZZ_CHECK (Text.rfind ("-- Firmware (debug console, COM2)\n", 0) == 0);

  // The refusals read are exactly the PEIM's lines, in the log's order.
  const std::vector<std::string> Debug = Lines (Piece[1]);
  std::vector<HobRefusal>        Peims;
  for (const std::string &Line : Debug) {
    if (std::optional<HobRefusal> R = PeimRefusal (Line)) {
      Peims.push_back (*R);
    }
  }
  FUZZ_CHECK (Log.Refusals == Peims);
  for (const HobRefusal &R : Log.Refusals) {
    FUZZ_CHECK (Has (Debug, "CxlQemuPei: ERROR: CFMWS " + std::to_string (R.Window) + ": " + R.Reason + ": no CEDT HOB"));
  }
  if (Failing.empty ()) {
    FUZZ_CHECK (Logs.Linux.has_value ());
    FUZZ_CHECK (Has (Debug, "Loading driver " + kDriver.FileGuid));
    FUZZ_CHECK (Piece[1].find ("ASSERT") == std::string::npos);
    size_t Outcomes = 0;
    for (const std::string &Line : Debug) {
      FUZZ_CHECK (Line.rfind ("[CXL] ERROR: CxlCedtTableReadyToBoot - ", 0) != 0);
      // Besides its outcome the builder says only that nothing was there to
      // compare, or that each window matched.
      bool Note    = (Line.find (" - no CxlPlatformProtocol") != std::string::npos) || (Line.find (" - each of the ") != std::string::npos);
      bool Outcome = (Line.rfind ("[CXL]", 0) == 0) && (Line.find ("CxlCedtTableReadyToBoot - ") != std::string::npos) && !Note;
      Outcomes += Outcome ? 1 : 0;
    }
    FUZZ_CHECK (Outcomes == 1);
  }
  return 0;
}

}  // namespace CxlFuzz
