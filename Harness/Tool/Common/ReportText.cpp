/** @file
  The text of the reports as both readers take it: lines, byte strings in
  hex, little-endian fields, and lines shown safely.
**/
#include "ReportText.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

namespace CxlPlatformTool {

std::string
Hex (uint64_t Value, int Digits)
{
  char Text[32];
  std::snprintf (Text, sizeof (Text), "0x%0*" PRIX64, Digits, Value);
  return Text;
}

// Why Text is not a byte string of the report (two lower- or upper-case hex digits a byte); nullopt when it is one.
std::optional<std::string>
HexProblem (const std::string &Text)
{
  std::size_t Bad = Text.find_first_not_of ("0123456789abcdefABCDEF");
  if (Bad != std::string::npos) {
    return "character " + std::to_string (Bad) + " is not a hex digit";
  }
  if (Text.size () % 2 != 0) {
    return std::to_string (Text.size ()) + " hex digits, an odd count";
  }
  return std::nullopt;
}

namespace {

int
HexDigit (char C)
{
  return ((C >= '0') && (C <= '9')) ? (C - '0') : ((C >= 'a') && (C <= 'f')) ? (C - 'a' + 10)
                                                                             : (C - 'A' + 10);
}

}  // namespace

// Text has passed HexProblem.
std::vector<uint8_t>
FromHex (const std::string &Text)
{
  std::vector<uint8_t> Bytes;
  for (std::size_t I = 0; I + 1 < Text.size (); I += 2) {
    Bytes.push_back (uint8_t ((HexDigit (Text[I]) << 4) | HexDigit (Text[I + 1])));
  }
  return Bytes;
}

std::string
Printable (const std::string &Text)
{
  constexpr char Digits[] = "0123456789abcdef";
  std::string    Shown;
  for (char C : Text) {
    auto Byte = static_cast<unsigned char> (C);
    if ((Byte < 0x20) || (Byte > 0x7E)) {
      Shown += std::string ("\\x") + Digits[Byte >> 4] + Digits[Byte & 0xF];
    } else {
      Shown += C;
    }
  }
  return Shown;
}

std::string
ShownLine (const std::string &Line)
{
  // Enough of a damaged line to recognise it.
  constexpr std::size_t ShownLineBytes = 200;
  return (Line.size () <= ShownLineBytes) ? Printable (Line) : Printable (Line.substr (0, ShownLineBytes)) + "... (" + std::to_string (Line.size ()) + " bytes)";
}

uint64_t
ReadLe (const std::vector<uint8_t> &Bytes, std::size_t Offset, int Count)
{
  uint64_t Value = 0;
  for (int I = Count - 1; I >= 0; I--) {
    Value = (Value << 8) | ((Offset + I < Bytes.size ()) ? Bytes[Offset + I] : 0);
  }
  return Value;
}

std::vector<std::string>
SplitLines (const std::string &Text)
{
  std::vector<std::string> Lines;
  std::size_t              Start = 0;
  while (Start < Text.size ()) {
    std::size_t End  = Text.find ('\n', Start);
    std::string Line = Text.substr (Start, (End == std::string::npos) ? std::string::npos : End - Start);
    if (!Line.empty () && (Line.back () == '\r')) {
      Line.pop_back ();
    }
    Lines.push_back (Line);
    if (End == std::string::npos) {
      break;
    }
    Start = End + 1;
  }
  return Lines;
}

std::vector<std::string>
ImageLinesOnCom2 (const std::string &Com2)
{
  std::vector<std::string> Lines;
  for (std::string Line : SplitLines (Com2)) {
    // Terminal control sequences (ESC [ ... letter) of the firmware's console.
    std::string Plain;
    for (std::size_t I = 0; I < Line.size (); I++) {
      if ((Line[I] == '\x1b') && (I + 1 < Line.size ()) && (Line[I + 1] == '[')) {
        I += 2;
        while ((I < Line.size ()) && !std::isalpha (static_cast<unsigned char> (Line[I]))) {
          I++;
        }
        continue;
      }
      Plain += Line[I];
    }
    bool ImageFormat = (Plain.rfind ("[", 0) == 0) || (Plain.rfind ("ASSERT", 0) == 0);
    if (!Plain.empty () && (!Lines.empty () || ImageFormat)) {
      Lines.push_back (Plain);
    }
  }
  return Lines;
}

}  // namespace CxlPlatformTool
