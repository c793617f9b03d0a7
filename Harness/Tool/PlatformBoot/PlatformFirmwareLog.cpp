/** @file
  The firmware's side of a platform boot: the driver's INF, and the lines
  of the debug console and of COM2 sorted by who wrote them. Any text
  reads: a line is only ever compared, never trusted to be short or whole.
**/
#include "PlatformBoot.h"

#include "Common/ReportText.h"

#include <cctype>

namespace CxlPlatformTool {

namespace {

const std::string BuilderTag   = "CxlCedtTable";
const std::string OutcomeEvent = "CxlCedtTableReadyToBoot - ";
// Says only that the table gets no CFMWS; the outcome follows it.
const std::string NoProtocol = "no CxlPlatformProtocol";

bool
StartsWith (const std::string &Text, const std::string &Prefix)
{
  return Text.compare (0, Prefix.size (), Prefix) == 0;
}

// The builder's lines on its comparison of each window with the firmware's
// CFMWS: "window <n> [" and the firmware's CFMWS (the outcomes "window <n>:
// no record ..." are others), the same check's summaries and its pool.
bool
IsComparison (const std::string &Line)
{
  std::size_t At = Line.find (OutcomeEvent);
  if (At == std::string::npos) {
    return false;
  }
  std::string Rest = Line.substr (At + OutcomeEvent.size ());
  if (Rest.compare (0, 7, "window ") == 0) {
    std::size_t Digits = Rest.find_first_not_of ("0123456789", 7);
    return (Digits != std::string::npos) && (Digits > 7) && (Rest.compare (Digits, 2, " [") == 0);
  }
  for (const char *Prefix : { "the firmware's CFMWS ", "each of the ", "the firmware's CEDT has no CFMWS to check ", "no pool to check the windows " }) {
    if (Rest.compare (0, std::string (Prefix).size (), Prefix) == 0) {
      return true;
    }
  }
  return false;
}

bool
EndsWith (const std::string &Text, const std::string &Suffix)
{
  return (Text.size () >= Suffix.size ()) && (Text.compare (Text.size () - Suffix.size (), Suffix.size (), Suffix) == 0);
}

std::string
Trimmed (const std::string &Text)
{
  std::size_t First = Text.find_first_not_of (" \t\r");
  if (First == std::string::npos) {
    return "";
  }
  return Text.substr (First, Text.find_last_not_of (" \t\r") - First + 1);
}

std::string
Upper (std::string Text)
{
  for (char &C : Text) {
    C = char (std::toupper (static_cast<unsigned char> (C)));
  }
  return Text;
}

bool
IsGuid (const std::string &Text)
{
  if (Text.size () != 36) {
    return false;
  }
  for (std::size_t At = 0; At < Text.size (); At++) {
    bool Dash = (At == 8) || (At == 13) || (At == 18) || (At == 23);
    if (Dash ? (Text[At] != '-') : (std::isxdigit (static_cast<unsigned char> (Text[At])) == 0)) {
      return false;
    }
  }
  return true;
}

// Digits of Base at Text[At...], at most 16 hex or 19 decimal digits; At moves past them.
std::optional<uint64_t>
Number (const std::string &Text, std::size_t &At, bool Hex)
{
  uint64_t    Value = 0;
  std::size_t Start = At;
  while ((At < Text.size ()) && (Hex ? (std::isxdigit (static_cast<unsigned char> (Text[At])) != 0) : (std::isdigit (static_cast<unsigned char> (Text[At])) != 0))) {
    if (At - Start == (Hex ? 16u : 19u)) {
      return std::nullopt;
    }
    char C = char (std::tolower (static_cast<unsigned char> (Text[At])));
    Value  = Value * (Hex ? 16 : 10) + uint64_t ((C <= '9') ? (C - '0') : (C - 'a' + 10));
    At++;
  }
  return (At == Start) ? std::nullopt : std::optional<uint64_t> (Value);
}

// Text[At...] starts with Word; At moves past it.
bool
Take (const std::string &Text, std::size_t &At, const std::string &Word)
{
  if (Text.compare (At, Word.size (), Word) != 0) {
    return false;
  }
  At += Word.size ();
  return true;
}

// "Loading driver at 0x0001E000000 EntryPoint=0x0001E001000 CxlPlatformDevice.efi": the base of the driver's image.
std::optional<uint64_t>
LoadedAt (const std::string &Line, const DriverModule &Driver)
{
  std::size_t At = 0;
  if (!Take (Line, At, "Loading driver at 0x") || !EndsWith (Line, " " + Driver.BaseName + ".efi")) {
    return std::nullopt;
  }
  return Number (Line, At, true);
}

// "Error: Image at 0001E000000 start failed: ...": the image whose start failed.
std::optional<uint64_t>
FailedAt (const std::string &Line)
{
  std::size_t At = 0;
  if (!Take (Line, At, "Error: Image at ")) {
    return std::nullopt;
  }
  std::optional<uint64_t> Base = Number (Line, At, true);
  return Take (Line, At, " start failed") ? Base : std::nullopt;
}

// "CxlQemuPei: ERROR: CFMWS <n>: <reason>: no CEDT HOB".
std::optional<HobRefusal>
Refusal (const std::string &Line)
{
  const std::string Tail = ": no CEDT HOB";
  std::size_t       At   = 0;
  if (!Take (Line, At, "CxlQemuPei: ERROR: CFMWS ") || !EndsWith (Line, Tail)) {
    return std::nullopt;
  }
  // Only the PEIM's "%u" of its UINT32 count is its line: no leading zero, nothing past 32 bits.
  const std::size_t       Digits = At;
  std::optional<uint64_t> Window = Number (Line, At, false);
  if (!Window || (*Window > UINT32_MAX) || ((Line[Digits] == '0') && (At - Digits > 1)) || !Take (Line, At, ": ") || (At + Tail.size () > Line.size ())) {
    return std::nullopt;
  }
  return HobRefusal{ std::size_t (*Window), Line.substr (At, Line.size () - Tail.size () - At) };
}

}  // namespace

std::optional<DriverModule>
ReadDriverInf (const std::string &Text)
{
  DriverModule Driver;
  for (const std::string &Raw : SplitLines (Text)) {
    std::string Line   = Trimmed (Raw.substr (0, Raw.find ('#')));
    std::size_t Equals = Line.find ('=');
    if (Equals == std::string::npos) {
      continue;
    }
    std::string Key   = Trimmed (Line.substr (0, Equals));
    std::string Value = Trimmed (Line.substr (Equals + 1));
    if (Key == "FILE_GUID") {
      Driver.FileGuid = Upper (Value);
    } else if (Key == "BASE_NAME") {
      Driver.BaseName = Value;
    }
  }
  if (!IsGuid (Driver.FileGuid) || Driver.BaseName.empty ()) {
    return std::nullopt;
  }
  return Driver;
}

std::optional<BuilderInstalled>
ReadBuilderInstalled (const std::string &Line)
{
  BuilderInstalled        I;
  std::size_t             At = 0;
  std::optional<uint64_t> Bytes, Cfmws, Address, Replaced;
  bool                    Read = Take (Line, At, "[CXL] " + OutcomeEvent + "CEDT of ") && (Bytes = Number (Line, At, false)) && Take (Line, At, " bytes with ") &&
              (Cfmws = Number (Line, At, false)) && Take (Line, At, " CFMWS installed at 0x") && (Address = Number (Line, At, true)) &&
              Take (Line, At, " in place of ") && (Replaced = Number (Line, At, false)) && Take (Line, At, " firmware CEDT") && (At == Line.size ());
  if (!Read) {
    return std::nullopt;
  }
  I.Bytes    = *Bytes;
  I.Cfmws    = *Cfmws;
  I.Address  = *Address;
  I.Replaced = *Replaced;
  return I;
}

std::string
BuilderSameLine (std::size_t Windows)
{
  // A literal: tables of other files build this line during static initialisation.
  return "[CXL] CxlCedtTableReadyToBoot - each of the " + std::to_string (Windows) + " windows is the firmware's CFMWS at its base, byte for byte";
}

FirmwareLog
ReadFirmwareLog (const DriverModule &Driver, const std::string &Debug, const std::string &Com2)
{
  FirmwareLog           Log;
  std::vector<uint64_t> Failed;
  for (const std::string &Line : SplitLines (Debug)) {
    if (StartsWith (Line, "CxlQemuPei: ") || StartsWith (Line, "CxlQemuDxe: ")) {
      Log.Producers.push_back (Line);
      if (std::optional<HobRefusal> R = Refusal (Line)) {
        Log.Refusals.push_back (*R);
      } else if (StartsWith (Line, "CxlQemuPei: ERROR: ")) {
        Log.PeimErrors.push_back (Line);
      }
    }
    // The GUID as the DXE core prints it, upper case.
    if ((Line == "Loading driver " + Driver.FileGuid) && !Log.DriverLoaded) {
      Log.DriverLoaded = true;
      Log.DriverLoad.push_back (Line);
    }
    if (std::optional<uint64_t> Base = LoadedAt (Line, Driver); Base && !Log.DriverBase) {
      Log.DriverBase = Base;
      Log.DriverLoad.push_back (Line);
    }
    if (std::optional<uint64_t> Base = FailedAt (Line)) {
      Failed.push_back (*Base);
    }
    if (StartsWith (Line, "[CXL]")) {
      if (Line.find (BuilderTag) == std::string::npos) {
        Log.Sink.push_back (Line);
      } else {
        Log.Builder.push_back (Line);
        if (IsComparison (Line)) {
          Log.Compared.push_back (Line);
        } else if ((Line.find (OutcomeEvent) != std::string::npos) && (Line.find (NoProtocol) == std::string::npos)) {
          Log.Outcomes.push_back (Line);
        }
      }
    }
    if (Line.find ("ASSERT") != std::string::npos) {
      Log.Asserts.push_back (Line);
    }
  }
  for (uint64_t Base : Failed) {
    Log.StartFailed = Log.StartFailed || (Log.DriverBase == Base);
  }
  // OVMF's console begins with an escape sequence; the driver's lines come before it.
  for (const std::string &Line : SplitLines (Com2.substr (0, Com2.find ('\x1b')))) {
    if (!Line.empty ()) {
      Log.Com2.push_back (Line);
      if (Line.find ("ASSERT") != std::string::npos) {
        Log.Asserts.push_back (Line);
      }
    }
  }
  return Log;
}

}  // namespace CxlPlatformTool
