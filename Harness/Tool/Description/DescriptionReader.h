/** @file
  What the readers of a description's keys share: the limits, the checker
  that reads fields and refuses with "<file>: <path>: <reason>", and the
  readers of the larger keys.
**/
#ifndef CXL_DESCRIPTION_READER_H_
#define CXL_DESCRIPTION_READER_H_

#include "Common/BoundedJson.h"
#include "PlatformDescription.h"
#include "Common/ReportText.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace CxlPlatformTool::Description {

using nlohmann::json;

// Limits of the CEDT HOB layout.
constexpr std::size_t RecordCount    = CedtHobRecords;
constexpr std::size_t SlotsPerRecord = CedtHobSlotsPerRecord;
constexpr std::size_t MaxTargets     = CedtHobMaxTargets;
constexpr std::size_t MaxWindows     = CedtHobMaxWindows;
constexpr std::size_t MaxQtgEntries  = 255;
// 24-byte GUID HOB header + fixed payload + 8 bytes per QTG entry.
constexpr int64_t CedtHobHeader = 24;
constexpr int64_t CedtFixedPart = 27896;
constexpr int64_t MaxHobLength  = 0xFFF8;  // HobLength is 16 bits, HOBs 8-byte aligned

// Limits of the description itself. The deepest field (a window's targets)
// is 6 levels down; the lists are far beyond any platform yet small enough
// that the plan stays well inside the 16 MiB the consumer application reads
// and its boot inside the harness's time-out (one report line per device).
constexpr std::size_t MaxDepth            = 16;
constexpr std::size_t MaxDescriptionBytes = 16 * 1024 * 1024;
constexpr std::size_t MaxPrintLevelHobs   = 1024;
constexpr std::size_t MaxMemoryDevices    = 1024;
constexpr std::size_t MaxCmosEntries      = 0x80;                          // indexes 0x0..0x7F
constexpr std::size_t MaxTargetCounts     = RecordCount * SlotsPerRecord;  // one per slot

inline std::string
Limit (uint64_t Value)
{
  return (Value >= 0xFFFF) ? Hex (Value) : std::to_string (Value);
}

inline std::string
TypeName (const json &Value)
{
  switch (Value.type ()) {
    case json::value_t::object:
      return "an object";
    case json::value_t::array:
      return "an array";
    case json::value_t::string:
      return "a string";
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::null:
      return "null";
    case json::value_t::number_float:
      return "a number with a fraction or exponent";
    default:
      return "a number";
  }
}

inline std::string
Join (const std::vector<const char *> &Names)
{
  std::string Text;
  for (const char *Name : Names) {
    Text += (Text.empty () ? "" : ", ");
    Text += Name;
  }
  return Text;
}

// Reads fields and fails with "<file>: <path>: <reason>".
class Checker {
 public:
  explicit Checker (std::string File)
      : mFile (std::move (File)) {}

  [[noreturn]] void Fail (const std::string &Path, const std::string &Reason) const
  {
    throw DescriptionError (mFile + ": " + (Path.empty () ? "(top level)" : Path) + ": " + Reason);
  }

  // Checks that Value is an object whose keys are all among Known.
  void Object (const json &Value, const std::string &Path, std::initializer_list<const char *> Known) const
  {
    Object (Value, Path, std::vector<const char *> (Known));
  }

  void Object (const json &Value, const std::string &Path, const std::vector<const char *> &Known) const
  {
    if (!Value.is_object ()) {
      Fail (Path, "expected an object, got " + TypeName (Value));
    }
    for (const auto &Item : Value.items ()) {
      bool Found = false;
      for (const char *Name : Known) {
        Found = Found || (Item.key () == Name);
      }
      if (!Found) {
        Fail (Member (Path, Item.key ()), "unknown key; known keys here: " + Join (Known));
      }
    }
  }

  // Checks that Value is an array of at most Max items: "N <What>, at most Max (<Why>)".
  const json &List (const json &Value, const std::string &Path, std::size_t Max, const char *What, const char *Why) const
  {
    Array (Value, Path);
    if (Value.size () > Max) {
      Fail (Path, std::to_string (Value.size ()) + " " + What + ", at most " + std::to_string (Max) + " (" + Why + ")");
    }
    return Value;
  }

  const json &Required (const json &Object, const std::string &Path, const char *Key) const
  {
    auto It = Object.find (Key);
    if (It == Object.end ()) {
      Fail (Member (Path, Key), "missing, required");
    }
    return *It;
  }

  static const json *Optional (const json &Object, const char *Key)
  {
    auto It = Object.find (Key);
    return (It == Object.end ()) ? nullptr : &*It;
  }

  const json &Array (const json &Value, const std::string &Path) const
  {
    if (!Value.is_array ()) {
      Fail (Path, "expected an array, got " + TypeName (Value));
    }
    return Value;
  }

  bool Bool (const json &Value, const std::string &Path) const
  {
    if (!Value.is_boolean ()) {
      Fail (Path, "expected true or false, got " + TypeName (Value));
    }
    return Value.get<bool> ();
  }

  std::string String (const json &Value, const std::string &Path) const
  {
    if (!Value.is_string ()) {
      Fail (Path, "expected a string, got " + TypeName (Value));
    }
    return Value.get<std::string> ();
  }

  // A JSON integer, or a "0x..." string for the values people write in hex.
  uint64_t Unsigned (const json &Value, const std::string &Path, uint64_t Max) const
  {
    uint64_t Result = 0;
    if (Value.is_number_unsigned ()) {
      Result = Value.get<uint64_t> ();
    } else if (Value.is_number_integer ()) {
      Fail (Path, Value.dump () + " is out of range 0.." + Limit (Max));
    } else if (Value.is_string ()) {
      Result = ParseHex (Value.get<std::string> (), Path);
    } else if (Value.is_number_float ()) {
      Fail (Path, "expected an integer, got " + Value.dump () + " (integers beyond 64 bits also read as such)");
    } else {
      Fail (Path, "expected an integer or a \"0x...\" string, got " + TypeName (Value));
    }
    if (Result > Max) {
      Fail (Path, Value.dump () + " is out of range 0.." + Limit (Max));
    }
    return Result;
  }

  int64_t Signed (const json &Value, const std::string &Path, int64_t Min, int64_t Max) const
  {
    if (!Value.is_number_integer ()) {
      Fail (Path, "expected an integer, got " + TypeName (Value));
    }
    if (Value.is_number_unsigned () && (Value.get<uint64_t> () > uint64_t (Max))) {
      Fail (Path, Value.dump () + " is out of range " + std::to_string (Min) + ".." + std::to_string (Max));
    }
    int64_t Result = Value.get<int64_t> ();
    if ((Result < Min) || (Result > Max)) {
      Fail (Path, Value.dump () + " is out of range " + std::to_string (Min) + ".." + std::to_string (Max));
    }
    return Result;
  }

  // An integer in Min..Max, refused with that range.
  uint64_t Ranged (const json &Value, const std::string &Path, uint64_t Min, uint64_t Max) const
  {
    // Value is dumped only once it is known to be a number or a string.
    auto Range = [&] () { return Value.dump () + " is out of range " + Limit (Min) + ".." + Limit (Max); };
    if (Value.is_number_integer () && !Value.is_number_unsigned ()) {
      Fail (Path, Range ());
    }
    uint64_t Result = Unsigned (Value, Path, UINT64_MAX);
    if ((Result < Min) || (Result > Max)) {
      Fail (Path, Range ());
    }
    return Result;
  }

  // Bytes written as hex digits, two a byte, without prefix or separators.
  std::vector<uint8_t> HexBytes (const json &Value, const std::string &Path, std::size_t MaxBytes) const
  {
    std::string Text = String (Value, Path);
    for (std::size_t I = 0; I < Text.size (); I++) {
      if (!std::isxdigit (static_cast<unsigned char> (Text[I]))) {
        Fail (Path, "character " + std::to_string (I) + " is not a hex digit (two digits a byte, no \"0x\", no separators)");
      }
    }
    if (Text.size () % 2 != 0) {
      Fail (Path, std::to_string (Text.size ()) + " hex digits, an odd count (two digits a byte)");
    }
    if (Text.size () / 2 > MaxBytes) {
      Fail (Path, std::to_string (Text.size () / 2) + " bytes, at most " + std::to_string (MaxBytes));
    }
    std::vector<uint8_t> Bytes;
    for (std::size_t I = 0; I < Text.size (); I += 2) {
      Bytes.push_back (uint8_t (std::stoul (Text.substr (I, 2), nullptr, 16)));
    }
    return Bytes;
  }

  uint64_t ParseHex (const std::string &Text, const std::string &Path) const
  {
    bool Prefixed = (Text.size () > 2) && (Text[0] == '0') && ((Text[1] == 'x') || (Text[1] == 'X'));
    if (!Prefixed || (Text.size () > 18)) {
      Fail (Path, "expected an integer or a \"0x...\" string of at most 16 hex digits, got \"" + Text + "\"");
    }
    uint64_t Result = 0;
    for (std::size_t I = 2; I < Text.size (); I++) {
      char C     = Text[I];
      int  Digit = ((C >= '0') && (C <= '9')) ? (C - '0') : ((C >= 'a') && (C <= 'f')) ? (C - 'a' + 10)
                                                          : ((C >= 'A') && (C <= 'F')) ? (C - 'A' + 10)
                                                                                       : -1;
      if (Digit < 0) {
        Fail (Path, "\"" + Text + "\" is not a hex number");
      }
      Result = (Result << 4) | uint64_t (Digit);
    }
    return Result;
  }

  static std::string Member (const std::string &Path, const std::string &Key) { return JsonMember (Path, Key); }
  static std::string Element (const std::string &Path, std::size_t Index) { return JsonElement (Path, Index); }

 private:
  std::string mFile;
};

/// The "cedt" key: the CEDT HOB's records, or the windows taken from the firmware's CEDT.
CedtDescription ReadCedt (const Checker &C, const json &Value, std::vector<std::string> &Warnings, const std::string &File);

/// Refuses windows that overlap one another.
void RequireDistinctWindows (const Checker &C, const CedtDescription &Cedt);

/// The "static_pointer_table" key: the HOB's payload.
std::vector<uint8_t> ReadStaticPointerTable (const Checker &C, const json &Value);

/// The "host_data" key: each section's payload, nullopt for a HOB left out.
std::array<std::optional<HostDataSection>, 3> ReadHostData (const Checker &C, const json &Value);

/// The "cxl" key: the topology QEMU builds.
/// Reads the CXL topology. A host bridge with a type-3 device below it and
/// fewer than two root ports gets empty ones up to two (AddSecondRootPorts),
/// with a warning in Warnings naming File.
CxlTopology ReadCxl (const Checker &C, const json &Value, std::vector<std::string> &Warnings, const std::string &File);

}  // namespace CxlPlatformTool::Description

#endif  // CXL_DESCRIPTION_READER_H_
