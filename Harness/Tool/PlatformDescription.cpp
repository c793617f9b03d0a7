/** @file
  Loading and checking a platform description. Every refusal names the file,
  the JSON path of the field and the reason, so a person can fix the file
  without reading this code.
**/
#include "PlatformDescription.h"

#include "BoundedJson.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace CxlPlatformTool {

namespace {

using nlohmann::json;

// Limits of the CEDT HOB layout (the driver's header states the same).
constexpr std::size_t RecordCount    = 4;
constexpr std::size_t SlotsPerRecord = 96;
constexpr std::size_t MaxTargets     = 14;
// Less than the 4 x 96 = 384 slots of the records together, so ReadRecords checks the total as
// well as each record.
constexpr std::size_t MaxWindows     = 255;
constexpr std::size_t MaxQtgEntries  = 255;
// 24-byte GUID HOB header + fixed payload + 8 bytes per QTG entry.
constexpr int64_t CedtHobHeader = 24;
constexpr int64_t CedtFixedPart = 27896;
// Without a length_delta the largest HOB, with 255 QTG entries, is 24 + 27896 + 8 * 255 = 29960
// bytes, so only cedt.raw can reach this limit.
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
// 4 * 96 = 384 overrides.
constexpr std::size_t MaxTargetCounts     = RecordCount * SlotsPerRecord;  // one per slot

std::string
Hex (uint64_t Value)
{
  // Needs at most 19 characters: "0x", 16 digits and the terminator.
  char Text[24];
  std::snprintf (Text, sizeof (Text), "0x%" PRIX64, Value);
  return Text;
}

// Writes a range's bound the way a person would: 255 stays "255", while 65535 and above turn to
// hex, such as "0xFFFF" or "0xFFFFFFFF".
std::string
Limit (uint64_t Value)
{
  return (Value >= 0xFFFF) ? Hex (Value) : std::to_string (Value);
}

std::string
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
    // Signed and unsigned integers both come here; the difference means nothing to the person who
    // wrote the file.
    default:
      return "a number";
  }
}

std::string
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

  // Every refusal of a Checker ends here. Because it never returns, callers go on after a failed
  // check without an else branch, and Required can dereference its iterator right after the test.
  // An empty path stands for the document's root.
  [[noreturn]] void Fail (const std::string &Path, const std::string &Reason) const
  {
    throw DescriptionError (mFile + ": " + (Path.empty () ? "(top level)" : Path) + ": " + Reason);
  }

  // Checks that Value is an object whose keys are all among Known.
  void Object (const json &Value, const std::string &Path, std::initializer_list<const char *> Known) const
  {
    // The explicit vector selects the other overload; passing the list on as it is would call this
    // one again.
    Object (Value, Path, std::vector<const char *> (Known));
  }

  // Refuses unknown keys so that a misspelt optional key is reported instead of silently ignored.
  // It does not look for missing keys; Required does that, one key at a time.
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
    // The type comes first because size () also answers for other JSON types: null has size 0 and
    // a string size 1, and both would pass the limit.
    Array (Value, Path);
    if (Value.size () > Max) {
      Fail (Path, std::to_string (Value.size ()) + " " + What + ", at most " + std::to_string (Max) + " (" + Why + ")");
    }
    return Value;
  }

  // The result refers into Object and is not a copy, so it is valid only as long as the parsed
  // document lives. Callers check with Object () first that the value is an object.
  const json &Required (const json &Object, const std::string &Path, const char *Key) const
  {
    auto It = Object.find (Key);
    if (It == Object.end ()) {
      Fail (Member (Path, Key), "missing, required");
    }
    return *It;
  }

  // Returns nullptr only for a key that is left out. A key given as null still yields a pointer,
  // so its reader sees the null and refuses it, or, for a host data section, gives it a meaning.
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
    // The parser stores a non-negative integer as unsigned, and is_number_integer () is true for
    // both kinds. With this test first, the next branch sees only negative numbers.
    if (Value.is_number_unsigned ()) {
      Result = Value.get<uint64_t> ();
    } else if (Value.is_number_integer ()) {
      Fail (Path, Value.dump () + " is out of range 0.." + Limit (Max));
    } else if (Value.is_string ()) {
      Result = ParseHex (Value.get<std::string> (), Path);
    } else if (Value.is_number_float ()) {
      // A float is refused even when it is whole, such as 1.0. An integer too large for 64 bits,
      // such as 18446744073709551616, also arrives as a float, which the message explains.
      Fail (Path, "expected an integer, got " + Value.dump () + " (integers beyond 64 bits also read as such)");
    } else {
      Fail (Path, "expected an integer or a \"0x...\" string, got " + TypeName (Value));
    }
    // One check for both notations, since ParseHex limits only the number of digits. Callers that
    // cast the result to a narrower type rely on Max being that type's largest value.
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
    // Tested before the conversion to int64_t: 18446744073709551615 would turn into -1 there and
    // could pass the range check below. The cast of Max needs Max to be non-negative.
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
    // Negative numbers are caught here because Unsigned would refuse them with a range that starts
    // at 0 instead of Min.
    if (Value.is_number_integer () && !Value.is_number_unsigned ()) {
      Fail (Path, Range ());
    }
    // The widest Max keeps Unsigned from refusing by range, so the refusal below names both
    // bounds: a size_mib of 100 is "out of range 256..0x1000000".
    uint64_t Result = Unsigned (Value, Path, UINT64_MAX);
    if ((Result < Min) || (Result > Max)) {
      Fail (Path, Range ());
    }
    return Result;
  }

  // Bytes written as hex digits, two a byte, without prefix or separators.
  std::vector<uint8_t> HexBytes (const json &Value, const std::string &Path, std::size_t MaxBytes) const
  {
    // Checks digits, then parity, then length, and only then converts, so that the refusal names
    // the most basic mistake first. "0A1f" gives the bytes 0x0A and 0x1F; an empty string gives no
    // bytes.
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
      // stoul cannot throw: both characters are known to be hex digits by now.
      Bytes.push_back (uint8_t (std::stoul (Text.substr (I, 2), nullptr, 16)));
    }
    return Bytes;
  }

  // Converts "0x" and 1 to 16 digits of either case, so "0x1F" gives 1 * 16 + 15 = 31. It knows no
  // upper bound of its own; Unsigned and ReadCmos each compare the result with theirs.
  uint64_t ParseHex (const std::string &Text, const std::string &Path) const
  {
    bool Prefixed = (Text.size () > 2) && (Text[0] == '0') && ((Text[1] == 'x') || (Text[1] == 'X'));
    // 18 characters are the prefix and 16 digits, exactly 64 bits, so the shift below never pushes
    // a digit out.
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

// The CFMWS interleave-ways encoding: 0..4 are powers of two, 8..10 three times them.
std::optional<unsigned>
DecodedWays (uint8_t Encoded)
{
  // Encoded 3 is 1 << 3 = 8 ways.
  if (Encoded <= 4) {
    return 1u << Encoded;
  }
  // 8, 9 and 10 give 3, 6 and 12 ways. The values 5 to 7 and those above 10 have no meaning here
  // and give nullopt.
  if ((Encoded >= 8) && (Encoded <= 10)) {
    return 3u << (Encoded - 8);
  }
  return std::nullopt;
}

// Refuses only what the HOB's fields cannot hold: a missing key, a number too wide for its field
// or too many targets. Odd but storable values become warnings, so a description can still pass
// them to the driver on purpose.
CfmwsWindow
ReadWindow (const Checker &C, const json &Value, const std::string &Path, std::vector<std::string> &Warnings, const std::string &File)
{
  C.Object (Value, Path, { "base_hpa", "window_size", "granularity", "ways", "arithmetic", "qtg_id", "targets", "restrictions" });
  CfmwsWindow W;
  // Each limit is the largest value of the field's type, so the casts lose nothing.
  W.BaseHpa      = uint32_t (C.Unsigned (C.Required (Value, Path, "base_hpa"), Path + ".base_hpa", UINT32_MAX));
  W.WindowSize   = uint32_t (C.Unsigned (C.Required (Value, Path, "window_size"), Path + ".window_size", UINT32_MAX));
  W.Granularity  = uint8_t (C.Unsigned (C.Required (Value, Path, "granularity"), Path + ".granularity", UINT8_MAX));
  W.Ways         = uint8_t (C.Unsigned (C.Required (Value, Path, "ways"), Path + ".ways", UINT8_MAX));
  W.Arithmetic   = uint8_t (C.Unsigned (C.Required (Value, Path, "arithmetic"), Path + ".arithmetic", UINT8_MAX));
  W.QtgId        = uint8_t (C.Unsigned (C.Required (Value, Path, "qtg_id"), Path + ".qtg_id", UINT8_MAX));
  W.Restrictions = uint16_t (C.Unsigned (C.Required (Value, Path, "restrictions"), Path + ".restrictions", UINT16_MAX));

  std::string TargetsPath = Path + ".targets";
  const json &Targets     = C.Array (C.Required (Value, Path, "targets"), TargetsPath);
  if (Targets.size () > MaxTargets) {
    C.Fail (TargetsPath, std::to_string (Targets.size ()) + " targets, at most " + std::to_string (MaxTargets));
  }
  for (std::size_t I = 0; I < Targets.size (); I++) {
    W.Targets.push_back (uint32_t (C.Unsigned (Targets[I], Checker::Element (TargetsPath, I), UINT32_MAX)));
  }

  // Usable but suspicious: the driver passes these through, a reader would not expect them.
  std::string Where = File + ": " + Path;
  auto        Ways  = DecodedWays (W.Ways);
  // An unknown encoding gives no way count to set against the targets, so it gets this warning
  // alone. A known one is compared: ways 2 means 4 ways, and with 3 targets the second warning
  // appears.
  if (!Ways) {
    Warnings.push_back (Where + ".ways: " + std::to_string (W.Ways) + " is not a known interleave-ways encoding");
  } else if (*Ways != W.Targets.size ()) {
    Warnings.push_back (Where + ": " + std::to_string (*Ways) + " interleave ways but " + std::to_string (W.Targets.size ()) + ((W.Targets.size () == 1) ? " target" : " targets"));
  }
  if (W.Granularity > 6) {
    Warnings.push_back (Where + ".granularity: " + std::to_string (W.Granularity) + " is not a known granularity encoding (0..6)");
  }
  if (W.Arithmetic > 1) {
    Warnings.push_back (Where + ".arithmetic: " + std::to_string (W.Arithmetic) + " is neither modulo (0) nor XOR (1)");
  }
  if (W.Restrictions > 0x1F) {
    Warnings.push_back (Where + ".restrictions: bits above bit 4 are set (" + Hex (W.Restrictions) + ")");
  }
  return W;
}

// Reads the deliberate damage to a CEDT HOB. The keys are all optional, and counts may be any
// byte, even beyond what the layout holds, because wrong counts are what this is for. Only the
// places they are written to, record and slot, must exist.
CedtRawOverride
ReadRaw (const Checker &C, const json &Value, const std::string &Path)
{
  C.Object (Value, Path, { "record_counts", "target_counts", "qtg_table_count", "length_delta" });
  CedtRawOverride Raw;
  if (const json *Counts = Checker::Optional (Value, "record_counts")) {
    std::string CountsPath = Path + ".record_counts";
    C.Array (*Counts, CountsPath);
    if (Counts->size () != RecordCount) {
      C.Fail (CountsPath, std::to_string (Counts->size ()) + " counts, exactly 4 needed (one per record)");
    }
    std::array<uint8_t, 4> Bytes{};
    for (std::size_t I = 0; I < RecordCount; I++) {
      Bytes[I] = uint8_t (C.Unsigned ((*Counts)[I], Checker::Element (CountsPath, I), UINT8_MAX));
    }
    Raw.RecordCounts = Bytes;
  }
  if (const json *Overrides = Checker::Optional (Value, "target_counts")) {
    std::string ListPath = Path + ".target_counts";
    C.List (*Overrides, ListPath, MaxTargetCounts, "overrides", "one per slot of the 4 records");
    for (std::size_t I = 0; I < Overrides->size (); I++) {
      std::string ItemPath = Checker::Element (ListPath, I);
      const json &Item     = (*Overrides)[I];
      C.Object (Item, ItemPath, { "record", "slot", "count" });
      TargetCountOverride O;
      // A record is 0..3 and a slot 0..95, since they select an existing slot; the count itself
      // may be 0..255.
      O.Record = uint8_t (C.Unsigned (C.Required (Item, ItemPath, "record"), ItemPath + ".record", RecordCount - 1));
      O.Slot   = uint8_t (C.Unsigned (C.Required (Item, ItemPath, "slot"), ItemPath + ".slot", SlotsPerRecord - 1));
      O.Count  = uint8_t (C.Unsigned (C.Required (Item, ItemPath, "count"), ItemPath + ".count", UINT8_MAX));
      Raw.TargetCounts.push_back (O);
    }
  }
  if (const json *Count = Checker::Optional (Value, "qtg_table_count")) {
    Raw.QtgTableCount = uint8_t (C.Unsigned (*Count, Path + ".qtg_table_count", UINT8_MAX));
  }
  if (const json *Delta = Checker::Optional (Value, "length_delta")) {
    std::string DeltaPath = Path + ".length_delta";
    // This bounds the delta by itself; ReadCedt checks the resulting HOB length, for which it
    // needs the QTG table's size.
    Raw.LengthDelta       = C.Signed (*Delta, DeltaPath, -MaxHobLength, MaxHobLength);
    // Works for negative deltas too: -12 % 8 is -4, which is not 0.
    if (Raw.LengthDelta % 8 != 0) {
      C.Fail (DeltaPath, std::to_string (Raw.LengthDelta) + " is not a multiple of 8 (HOBs stay 8-byte aligned)");
    }
  }
  return Raw;
}

// A window's position gives its record and slot, so all four records must be present, empty ones
// as []. Both limits are checked: 96 windows a record and 255 in all, so 96 + 96 + 63 passes while
// 96 + 96 + 64 is refused.
void
ReadRecords (const Checker &C, const json &Value, CedtDescription &Cedt, std::vector<std::string> &Warnings, const std::string &File)
{
  const std::string RecordsPath = "cedt.records";
  const json       &Records     = C.Array (C.Required (Value, "cedt", "records"), RecordsPath);
  if (Records.size () != RecordCount) {
    C.Fail (RecordsPath, std::to_string (Records.size ()) + " records, exactly 4 needed (use [] for an empty one)");
  }
  std::size_t Total = 0;
  for (std::size_t R = 0; R < RecordCount; R++) {
    std::string RecordPath = Checker::Element (RecordsPath, R);
    const json &Windows    = C.Array (Records[R], RecordPath);
    if (Windows.size () > SlotsPerRecord) {
      C.Fail (RecordPath, std::to_string (Windows.size ()) + " windows, at most 96 (use cedt.raw.record_counts for a malformed count)");
    }
    for (std::size_t I = 0; I < Windows.size (); I++) {
      Cedt.Records[R].push_back (ReadWindow (C, Windows[I], Checker::Element (RecordPath, I), Warnings, File));
    }
    Total += Windows.size ();
  }
  if (Total > MaxWindows) {
    C.Fail (RecordsPath, std::to_string (Total) + " windows in all, at most 255 (use cedt.raw.record_counts for a malformed count)");
  }
}

// Both keys are optional. How window_records compares with the number of windows cannot be checked
// here, as the cxl topology is read later; ReadCxlKey does it.
CedtFromFirmware
ReadFromFirmware (const Checker &C, const json &Value)
{
  const std::string Path = "cedt.from_firmware";
  C.Object (Value, Path, { "record", "window_records" });
  CedtFromFirmware F;
  if (const json *Record = Checker::Optional (Value, "record")) {
    F.Record = uint8_t (C.Unsigned (*Record, Path + ".record", RecordCount - 1));
  }
  if (const json *List = Checker::Optional (Value, "window_records")) {
    const std::string ListPath = Path + ".window_records";
    C.List (*List, ListPath, MaxWindows, "records", "one per window of the firmware's CEDT");
    for (std::size_t I = 0; I < List->size (); I++) {
      F.WindowRecords.push_back (uint8_t (C.Unsigned ((*List)[I], Checker::Element (ListPath, I), RecordCount - 1)));
    }
  }
  return F;
}

// The windows come either from the description's records or from the firmware's CEDT, never from
// both. With from_firmware, Records stays empty and raw is refused. The QTG table is required in
// both cases, though it may be an empty list.
CedtDescription
ReadCedt (const Checker &C, const json &Value, std::vector<std::string> &Warnings, const std::string &File)
{
  const std::string Path = "cedt";
  C.Object (Value, Path, { "records", "from_firmware", "qtg_table", "raw" });
  CedtDescription Cedt;

  if (const json *From = Checker::Optional (Value, "from_firmware")) {
    if (Checker::Optional (Value, "records") != nullptr) {
      C.Fail ("cedt.records", "give records or from_firmware, not both");
    }
    if (Checker::Optional (Value, "raw") != nullptr) {
      C.Fail ("cedt.raw", "damage needs the description's own records, not from_firmware");
    }
    Cedt.FromFirmware = ReadFromFirmware (C, *From);
  } else {
    ReadRecords (C, Value, Cedt, Warnings, File);
  }

  const std::string QtgPath = "cedt.qtg_table";
  const json       &Qtg     = C.Array (C.Required (Value, Path, "qtg_table"), QtgPath);
  if (Qtg.size () > MaxQtgEntries) {
    C.Fail (QtgPath, std::to_string (Qtg.size ()) + " entries, at most 255");
  }
  for (std::size_t I = 0; I < Qtg.size (); I++) {
    Cedt.QtgTable.push_back (uint32_t (C.Unsigned (Qtg[I], Checker::Element (QtgPath, I), UINT32_MAX)));
  }

  if (const json *Raw = Checker::Optional (Value, "raw")) {
    Cedt.Raw       = ReadRaw (C, *Raw, "cedt.raw");
    // Checked after the QTG table is read because its size counts: 2 entries and a delta of -16
    // give 24 + 27896 + 16 - 16 = 27920 bytes. The HOB must keep at least its header and at most
    // the largest aligned length that fits 16 bits.
    int64_t Length = CedtHobHeader + CedtFixedPart + 8 * int64_t (Cedt.QtgTable.size ()) + Cedt.Raw->LengthDelta;
    if ((Length < CedtHobHeader) || (Length > MaxHobLength)) {
      C.Fail ("cedt.raw.length_delta", std::to_string (Cedt.Raw->LengthDelta) + " gives a HOB of " + std::to_string (Length) + " bytes, outside 24.." + std::to_string (MaxHobLength));
    }
  }
  return Cedt;
}

// Gives the payload itself in both forms: size makes PatternBytes of that length from a fixed
// seed, bytes are taken as written.
std::vector<uint8_t>
ReadStaticPointerTable (const Checker &C, const json &Value)
{
  const std::string Path = "static_pointer_table";
  C.Object (Value, Path, { "size", "bytes" });
  const json *Size  = Checker::Optional (Value, "size");
  const json *Bytes = Checker::Optional (Value, "bytes");
  // Equal means both are missing or both are given; either way the payload would not be
  // determined.
  if ((Size == nullptr) == (Bytes == nullptr)) {
    C.Fail (Path, "give exactly one of size (a generated payload) or bytes (hex)");
  }
  if (Size != nullptr) {
    uint64_t Count = C.Ranged (*Size, Path + ".size", StaticPointerTableMinSize, StaticPointerTableMaxSize);
    return PatternBytes (StaticPointerTableSeed, std::size_t (Count));
  }
  return C.HexBytes (*Bytes, Path + ".bytes", StaticPointerTableMaxSize);
}

// A host-data GUID HOB: 24-byte header, payload padded to 8 bytes.
std::size_t
PaddedHobLength (std::size_t Payload)
{
  // Rounds up to a multiple of 8: a payload of 5 bytes gives (24 + 5 + 7) / 8 * 8 = 32, one of 8
  // also gives 32, and one of 9 gives 40.
  return (24 + Payload + 7) / 8 * 8;
}

// Reads one section's payload. It settles the byte count first, checks it against the section's
// size, and only then generates pattern bytes. A wrong length needs "short": true, and that flag
// in turn needs a payload that is really short, so neither can happen by accident.
std::optional<HostDataSection>
ReadHostDataSection (const Checker &C, const json &Value, const std::string &Path, std::size_t Index)
{
  // null is a valid value with its own meaning, no HOB for this section, and must be taken before
  // the object check refuses it.
  if (Value.is_null ()) {
    return std::nullopt;
  }
  if (!Value.is_object ()) {
    C.Fail (Path, "expected an object, or null to leave the HOB out, got " + TypeName (Value));
  }
  C.Object (Value, Path, { "pattern", "bytes", "length", "short" });
  // Index must be one of HostDataSectionSizes; ReadHostData makes sure of that by requiring
  // exactly that many sections.
  const std::size_t Size   = HostDataSectionSizes[Index];
  const json       *Seed   = Checker::Optional (Value, "pattern");
  const json       *Hex    = Checker::Optional (Value, "bytes");
  const json       *Length = Checker::Optional (Value, "length");
  if ((Seed == nullptr) == (Hex == nullptr)) {
    C.Fail (Path, "give exactly one of pattern (a seed 0..255) or bytes (hex)");
  }

  HostDataSection Section;
  if (const json *Short = Checker::Optional (Value, "short")) {
    Section.Short = C.Bool (*Short, Path + ".short");
  }
  // It stays empty when a pattern is given without a length. Count is then the section's own size,
  // and none of the checks that use this path can fail.
  std::string LengthPath;  // the field that gave the length, for the length checks
  std::size_t Count = Size;
  uint8_t     From  = 0;
  if (Seed != nullptr) {
    From = uint8_t (C.Unsigned (*Seed, Path + ".pattern", UINT8_MAX));
    if (Length != nullptr) {
      LengthPath = Path + ".length";
      Count      = std::size_t (C.Unsigned (*Length, LengthPath, UINT16_MAX));
    }
  } else {
    if (Length != nullptr) {
      C.Fail (Path + ".length", "only with pattern; the hex bytes give their own length");
    }
    LengthPath    = Path + ".bytes";
    Section.Bytes = C.HexBytes (*Hex, LengthPath, UINT16_MAX);
    Count         = Section.Bytes.size ();
  }

  const std::string Bytes = std::to_string (Count) + ((Count == 1) ? " byte" : " bytes");
  if (Count > Size) {
    C.Fail (LengthPath, Bytes + ", more than the " + std::to_string (Size) + "-byte section " + std::to_string (Index + 1));
  }
  if (!Section.Short && (Count < Size)) {
    C.Fail (LengthPath, Bytes + ", section " + std::to_string (Index + 1) + " needs exactly " + std::to_string (Size) + " (\"short\": true makes a deliberately short HOB)");
  }
  if (Section.Short && (Count == Size)) {
    C.Fail (Path + ".short", "true, but the section has all its " + std::to_string (Size) + " bytes");
  }
  // Padding can make a short payload long enough again. For a section of 20 bytes, 18 bytes pad to
  // a 48-byte HOB, which holds the 24 + 20 = 44 needed, so they are refused. The most that stays
  // short is (24 + 20 - 1) / 8 * 8 - 24 = 16 bytes.
  if (Section.Short && (PaddedHobLength (Count) >= 24 + Size)) {
    std::size_t Most = (24 + Size - 1) / 8 * 8 - 24;
    C.Fail (LengthPath, Bytes + " pad to a " + std::to_string (PaddedHobLength (Count)) + "-byte HOB, which still holds the " + std::to_string (Size) + "-byte section; a short one has at most " + std::to_string (Most));
  }
  // Generated last, when Count is known to be no more than the section's size.
  if (Seed != nullptr) {
    Section.Bytes = PatternBytes (From, Count);
  }
  return Section;
}

// The place in the list selects the section, so a section that is left out must be written as null
// to keep the later ones in place.
std::array<std::optional<HostDataSection>, 3>
ReadHostData (const Checker &C, const json &Value)
{
  C.Object (Value, "host_data", { "sections" });
  const std::string Path = "host_data.sections";
  const json       &List = C.Array (C.Required (Value, "host_data", "sections"), Path);
  if (List.size () != HostDataSectionSizes.size ()) {
    C.Fail (Path, std::to_string (List.size ()) + " sections, exactly 3 needed (null leaves that HOB out)");
  }
  std::array<std::optional<HostDataSection>, 3> Sections;
  for (std::size_t I = 0; I < Sections.size (); I++) {
    Sections[I] = ReadHostDataSection (C, List[I], Checker::Element (Path, I), I);
  }
  return Sections;
}

}  // namespace

std::vector<uint8_t>
PatternBytes (uint8_t Seed, std::size_t Count)
{
  std::vector<uint8_t> Bytes (Count);
  for (std::size_t I = 0; I < Count; I++) {
    Bytes[I] = uint8_t (Seed + 7 * I + I / 256);
  }
  return Bytes;
}

// Puts the windows in one list, record 0's first and each record's in slot order. A description
// parsed with cedt.from_firmware has none here, since its records stay empty.
std::vector<CfmwsWindow>
FlattenWindows (const CedtDescription &Cedt)
{
  std::vector<CfmwsWindow> All;
  for (const auto &Record : Cedt.Records) {
    All.insert (All.end (), Record.begin (), Record.end ());
  }
  return All;
}

namespace {

// One reader per top-level key. Each checks its value and fills its part of D.
void
ReadSummary (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.Summary = C.String (Value, "summary");
}

void
ReadTimerFrequency (const Checker &C, const json &Value, PlatformDescription &D)
{
  // The full 64-bit range is accepted, 0 included.
  D.TimerFrequencyHz = C.Unsigned (Value, "timer_frequency_hz", UINT64_MAX);
}

// Runs when the key is left out. That is allowed, but its effect on the driver is easy to
// overlook, so it is a warning and not a refusal.
void
WarnNoTimerFrequency (PlatformDescription &D)
{
  D.Warnings.push_back (D.File + ": timer_frequency_hz: absent: no timer-frequency HOB is built, and q35 has no PM timer at I/O 0x508, "
                                 "so the driver's timer calibration gives up after 65536 reads with frequency 0");
}

// Keeps the HOBs in the order written, repeated kinds included, because the order decides which
// one the driver meets first.
void
ReadPrintLevels (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.List (Value, "print_level", MaxPrintLevelHobs, "print-level HOBs", "the driver reads the first usable one");
  for (std::size_t I = 0; I < Value.size (); I++) {
    std::string ItemPath = Checker::Element ("print_level", I);
    const json &Item     = Value[I];
    C.Object (Item, ItemPath, { "hob", "value" });
    std::string   Kind = C.String (C.Required (Item, ItemPath, "hob"), ItemPath + ".hob");
    PrintLevelHob Hob;
    if (Kind == "generic") {
      Hob.Kind  = PrintLevelHobKind::Generic;
      // The kind sets the range: a generic HOB holds 32 bits, the other one 64. This is why the
      // kind is read before the value.
      Hob.Value = C.Unsigned (C.Required (Item, ItemPath, "value"), ItemPath + ".value", UINT32_MAX);
    } else if (Kind == "print_error_level") {
      Hob.Kind  = PrintLevelHobKind::PrintErrorLevel;
      Hob.Value = C.Unsigned (C.Required (Item, ItemPath, "value"), ItemPath + ".value", UINT64_MAX);
    } else {
      C.Fail (ItemPath + ".hob", "\"" + Kind + "\" is not a print-level HOB; use \"generic\" (UINT32 level) or \"print_error_level\" (UINT64)");
    }
    D.PrintLevels.push_back (Hob);
  }
}

// Takes an object whose keys are the indexes, so they cannot be checked against a list of known
// names; each key is parsed as a number instead. JSON keys are strings, so a decimal index arrives
// as text too.
void
ReadCmos (const Checker &C, const json &Value, PlatformDescription &D)
{
  if (!Value.is_object ()) {
    C.Fail ("cmos", "expected an object of index -> value, got " + TypeName (Value));
  }
  if (Value.size () > MaxCmosEntries) {
    C.Fail ("cmos", std::to_string (Value.size ()) + " entries, at most 128 (indexes 0x0..0x7F)");
  }
  for (const auto &Item : Value.items ()) {
    std::string        ItemPath = Checker::Member ("cmos", Item.key ());
    uint64_t           Index    = 0;
    const std::string &Key      = Item.key ();
    if ((Key.size () > 2) && (Key[0] == '0') && ((Key[1] == 'x') || (Key[1] == 'X'))) {
      // ParseHex allows up to 64 bits here; the range check below cuts that to 0x7F.
      Index = C.ParseHex (Key, ItemPath);
    } else if (!Key.empty () && (Key.size () <= 3) && (Key.find_first_not_of ("0123456789") == std::string::npos)) {
      Index = std::stoul (Key);
    } else {
      C.Fail (ItemPath, "a CMOS index is a decimal or \"0x..\" number, got \"" + Key + "\"");
    }
    // Must come before the casts to uint8_t, which would turn 0x100 into index 0.
    if (Index > 0x7F) {
      C.Fail (ItemPath, "index " + Hex (Index) + " is out of range 0x0..0x7F (bit 7 of port 0x70 is the NMI mask)");
    }
    // Two different keys can mean the same index, such as "10" and "0x0A". The parser's check for
    // duplicate keys compares text and does not see that.
    if (D.Cmos.count (uint8_t (Index)) != 0) {
      C.Fail (ItemPath, "index " + Hex (Index) + " given twice");
    }
    D.Cmos[uint8_t (Index)] = uint8_t (C.Unsigned (Item.value (), ItemPath, UINT8_MAX));
  }
}

void
ReadCedtKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.Cedt = ReadCedt (C, Value, D.Warnings, D.File);
}

void
ReadSystemInfo (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.SystemInfo = C.Bool (Value, "system_info");
}

void
ReadStaticPointerTableKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.StaticPointerTable = ReadStaticPointerTable (C, Value);
}

void
ReadHostDataKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.HostDataSections = ReadHostData (C, Value);
}

// The seed stands for a whole block of HostDataBlockSize bytes; a length cannot be given.
void
ReadPreinstalledHostData (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.Object (Value, "host_data_preinstalled", { "pattern" });
  uint8_t Seed           = uint8_t (C.Unsigned (C.Required (Value, "host_data_preinstalled", "pattern"), "host_data_preinstalled.pattern", UINT8_MAX));
  D.PreinstalledHostData = PatternBytes (Seed, HostDataBlockSize);
}

void
ReadDebugSink (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.Object (Value, "debug_sink", { "mask" });
  D.DebugSinkMask = uint32_t (C.Unsigned (C.Required (Value, "debug_sink", "mask"), "debug_sink.mask", UINT32_MAX));
}

// Reads the devices whose figures are put to the driver. All four figures are required, so a
// forgotten one does not silently count as 0, and names must be unique because the report tells
// devices apart by them.
void
ReadMemoryDevices (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.List (Value, "memory_devices", MaxMemoryDevices, "memory devices", "one QTG query and one report line each");
  std::map<std::string, std::size_t> Names;
  for (std::size_t I = 0; I < Value.size (); I++) {
    std::string ItemPath = Checker::Element ("memory_devices", I);
    const json &Item     = Value[I];
    C.Object (Item, ItemPath, { "name", "read_latency", "write_latency", "read_bandwidth", "write_bandwidth" });
    MemoryDevice M;
    M.Name = C.String (C.Required (Item, ItemPath, "name"), ItemPath + ".name");
    if (M.Name.empty ()) {
      C.Fail (ItemPath + ".name", "empty; the report names each device");
    }
    // emplace leaves an existing entry alone, so Names still holds the index of the first device
    // with this name for the message.
    if (!Names.emplace (M.Name, I).second) {
      C.Fail (ItemPath + ".name", "\"" + M.Name + "\" is used by memory_devices[" + std::to_string (Names[M.Name]) + "] too");
    }
    M.ReadLatency    = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "read_latency"), ItemPath + ".read_latency", UINT32_MAX));
    M.WriteLatency   = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "write_latency"), ItemPath + ".write_latency", UINT32_MAX));
    M.ReadBandwidth  = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "read_bandwidth"), ItemPath + ".read_bandwidth", UINT32_MAX));
    M.WriteBandwidth = uint32_t (C.Unsigned (C.Required (Item, ItemPath, "write_bandwidth"), ItemPath + ".write_bandwidth", UINT32_MAX));
    D.MemoryDevices.push_back (M);
  }
}

// Each key is optional, and one that is left out keeps the default of D.Consumer.
void
ReadConsumer (const Checker &C, const json &Value, PlatformDescription &D)
{
  C.Object (Value, "consumer", { "load_twice", "set_debug_mask", "time_against_noop" });
  if (const json *Twice = Checker::Optional (Value, "load_twice")) {
    D.Consumer.LoadTwice = C.Bool (*Twice, "consumer.load_twice");
  }
  if (const json *Mask = Checker::Optional (Value, "set_debug_mask")) {
    D.Consumer.SetDebugMask = C.Unsigned (*Mask, "consumer.set_debug_mask", UINT64_MAX);
  }
  if (const json *Timing = Checker::Optional (Value, "time_against_noop")) {
    D.Consumer.TimeAgainstNoOp = C.Bool (*Timing, "consumer.time_against_noop");
  }
}

// QEMU's limits for a CXL topology: a window interleaves over at most 16
// host bridges, in one of the encodable way counts, at a granularity that
// is a power of two from 256 bytes to 16 KiB, and is a whole number of
// 256 MiB; devices have well-formed ids, bridges distinct bus numbers and
// root ports distinct chassis/slot pairs.
constexpr std::size_t MaxCxlDevices       = 64;
constexpr std::size_t MaxCxlWindows       = 64;
constexpr std::size_t MaxCxlWindowTargets = 16;
constexpr uint64_t    CxlSizeUnitMib      = 256;
constexpr uint64_t    MaxCxlSizeMib       = 1ull << 24;  // 16 TiB
// 4352 MiB, to which ReadCxl adds the windows' sizes one by one.
constexpr uint64_t    QemuWindowsBaseMib  = 4096 + 256;  // where QEMU puts the first window
// 1003520 MiB, which leaves 1003520 - 4352 = 999168 MiB for all windows together.
constexpr uint64_t    QemuWindowsLimitMib = 980 * 1024;  // where the last one must end

// A QEMU device id: a letter, then letters, digits, '-', '.' or '_'.
std::string
ReadCxlId (const Checker &C, const json &Item, const std::string &Path, const char *Key, std::map<std::string, std::string> &Ids)
{
  // Ids is shared by host bridges, root ports and devices, so a port cannot take a bridge's id
  // either. Its values are JSON paths, which lets the refusal point at the first use.
  std::string IdPath = Path + "." + Key;
  std::string Id     = C.String (C.Required (Item, Path, Key), IdPath);
  bool        Good   = !Id.empty () && std::isalpha (static_cast<unsigned char> (Id[0]));
  for (char Ch : Id) {
    Good = Good && (std::isalnum (static_cast<unsigned char> (Ch)) || (Ch == '-') || (Ch == '.') || (Ch == '_'));
  }
  if (!Good) {
    C.Fail (IdPath, "\"" + Id + "\" is not a QEMU id (a letter, then letters, digits, '-', '.' or '_')");
  }
  if (Ids.count (Id) != 0) {
    C.Fail (IdPath, "\"" + Id + "\" is the id of " + Ids[Id] + " too");
  }
  Ids[Id] = Path;
  return Id;
}

// A reference by id to an item of the list Kinds, by then read in full.
template <typename Item>
std::string
ReadCxlReference (const Checker &C, const json &Value, const std::string &Path, const std::vector<Item> &Items, const char *Kinds)
{
  std::string Id = C.String (Value, Path);
  for (const Item &I : Items) {
    if (I.Id == Id) {
      return Id;
    }
  }
  // Fail does not return, so no return statement is needed after it.
  C.Fail (Path, "\"" + Id + "\" is none of cxl." + Kinds);
}

uint64_t
ReadCxlSize (const Checker &C, const json &Item, const std::string &Path)
{
  std::string SizePath = Path + ".size_mib";
  // Between 256 MiB and 16 TiB, written as a number or as a hex string. The multiple of 256 is
  // checked separately so that each mistake gets its own message.
  uint64_t    Mib      = C.Ranged (C.Required (Item, Path, "size_mib"), SizePath, CxlSizeUnitMib, MaxCxlSizeMib);
  if (Mib % CxlSizeUnitMib != 0) {
    C.Fail (SizePath, std::to_string (Mib) + " MiB is not a multiple of 256 MiB");
  }
  return Mib;
}

// Reads host bridges, then root ports, then type-3 devices, then windows. The order matters: a
// reference is looked up in the list already filled, so ports need the bridges, devices the ports,
// and windows the bridges. Only the bridges are required, at least one.
CxlTopology
ReadCxl (const Checker &C, const json &Value)
{
  C.Object (Value, "cxl", { "host_bridges", "root_ports", "type3_devices", "windows" });
  CxlTopology                        T;
  std::map<std::string, std::string> Ids;  // id -> JSON path of its item

  const json &Bridges = C.List (C.Required (Value, "cxl", "host_bridges"), "cxl.host_bridges", MaxCxlDevices, "host bridges", "one pxb-cxl each");
  if (Bridges.empty ()) {
    C.Fail ("cxl.host_bridges", "empty; a CXL topology needs at least one host bridge");
  }
  std::map<uint64_t, std::string> BusNrs;
  for (std::size_t I = 0; I < Bridges.size (); I++) {
    std::string Path = Checker::Element ("cxl.host_bridges", I);
    C.Object (Bridges[I], Path, { "id", "bus_nr" });
    CxlHostBridge B;
    B.Id         = ReadCxlId (C, Bridges[I], Path, "id", Ids);
    // Bus 0 is refused, so a bridge's number is 1 to 255 and fits the uint8_t below.
    uint64_t Bus = C.Ranged (C.Required (Bridges[I], Path, "bus_nr"), Path + ".bus_nr", 1, 255);
    if (BusNrs.count (Bus) != 0) {
      C.Fail (Path + ".bus_nr", std::to_string (Bus) + " is the bus_nr of " + BusNrs[Bus] + " too");
    }
    BusNrs[Bus] = Path;
    B.BusNr     = uint8_t (Bus);
    T.HostBridges.push_back (B);
  }

  if (const json *Ports = Checker::Optional (Value, "root_ports")) {
    C.List (*Ports, "cxl.root_ports", MaxCxlDevices, "root ports", "one cxl-rp each");
    // A port number must be unique only under its own bridge, so two bridges may each have a port
    // 0. A chassis and slot pair must be unique in the whole topology, which is why the second
    // map's key has no bridge in it.
    std::map<std::pair<std::string, uint64_t>, std::string> PortNumbers;
    std::map<std::pair<uint64_t, uint64_t>, std::string>    Slots;
    for (std::size_t I = 0; I < Ports->size (); I++) {
      std::string Path = Checker::Element ("cxl.root_ports", I);
      const json &Item = (*Ports)[I];
      C.Object (Item, Path, { "id", "host_bridge", "port", "chassis", "slot" });
      CxlRootPort P;
      P.Id         = ReadCxlId (C, Item, Path, "id", Ids);
      P.HostBridge = ReadCxlReference (C, C.Required (Item, Path, "host_bridge"), Path + ".host_bridge", T.HostBridges, "host_bridges");
      P.Port       = uint8_t (C.Unsigned (C.Required (Item, Path, "port"), Path + ".port", UINT8_MAX));
      P.Chassis    = uint8_t (C.Unsigned (C.Required (Item, Path, "chassis"), Path + ".chassis", UINT8_MAX));
      P.Slot       = uint16_t (C.Unsigned (C.Required (Item, Path, "slot"), Path + ".slot", UINT16_MAX));
      auto Number  = std::make_pair (P.HostBridge, uint64_t (P.Port));
      if (PortNumbers.count (Number) != 0) {
        C.Fail (Path + ".port", "port " + std::to_string (P.Port) + " of \"" + P.HostBridge + "\" is " + PortNumbers[Number] + " too");
      }
      PortNumbers[Number] = Path;
      auto Slot           = std::make_pair (uint64_t (P.Chassis), uint64_t (P.Slot));
      if (Slots.count (Slot) != 0) {
        C.Fail (Path + ".slot", "chassis " + std::to_string (P.Chassis) + " slot " + std::to_string (P.Slot) + " is " + Slots[Slot] + "'s too");
      }
      Slots[Slot] = Path;
      T.RootPorts.push_back (P);
    }
  }

  if (const json *Devices = Checker::Optional (Value, "type3_devices")) {
    C.List (*Devices, "cxl.type3_devices", MaxCxlDevices, "type-3 devices", "each a file under the run directory");
    std::map<std::string, std::string> Taken;  // root port -> the device below it
    for (std::size_t I = 0; I < Devices->size (); I++) {
      std::string Path = Checker::Element ("cxl.type3_devices", I);
      const json &Item = (*Devices)[I];
      C.Object (Item, Path, { "id", "root_port", "size_mib" });
      CxlType3Device M;
      M.Id       = ReadCxlId (C, Item, Path, "id", Ids);
      // Without a root_ports key the list is empty, so a device is then refused for its reference.
      M.RootPort = ReadCxlReference (C, C.Required (Item, Path, "root_port"), Path + ".root_port", T.RootPorts, "root_ports");
      if (Taken.count (M.RootPort) != 0) {
        C.Fail (Path + ".root_port", "\"" + M.RootPort + "\" has " + Taken[M.RootPort] + " below it already (one device a port)");
      }
      Taken[M.RootPort] = Path;
      M.SizeMib         = ReadCxlSize (C, Item, Path);
      T.Type3Devices.push_back (M);
    }
  }

  if (const json *Windows = Checker::Optional (Value, "windows")) {
    C.List (*Windows, "cxl.windows", MaxCxlWindows, "windows", "one cxl-fmw each");
    for (std::size_t I = 0; I < Windows->size (); I++) {
      std::string Path = Checker::Element ("cxl.windows", I);
      const json &Item = (*Windows)[I];
      C.Object (Item, Path, { "size_mib", "granularity", "targets" });
      CxlFixedWindow W;
      W.SizeMib                   = ReadCxlSize (C, Item, Path);
      std::string GranularityPath = Path + ".granularity";
      W.Granularity               = C.Unsigned (C.Required (Item, Path, "granularity"), GranularityPath, UINT32_MAX);
      // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 1024 & 1023
      // is 0, while 768 & 767 is 512. The lower bound is tested first and keeps out 0, which would
      // pass the bit test.
      if ((W.Granularity < 256) || (W.Granularity > 16384) || ((W.Granularity & (W.Granularity - 1)) != 0)) {
        C.Fail (GranularityPath, std::to_string (W.Granularity) + " is not a power of two from 256 to 16384 bytes");
      }
      std::string TargetsPath = Path + ".targets";
      const json &Targets     = C.List (C.Required (Item, Path, "targets"), TargetsPath, MaxCxlWindowTargets, "targets", "QEMU's most");
      std::size_t Ways        = Targets.size ();
      // An empty list has 0 ways and is refused here too, so a window has at least one target.
      bool        Encodable   = (Ways == 1) || (Ways == 2) || (Ways == 4) || (Ways == 8) || (Ways == 16) || (Ways == 3) || (Ways == 6) || (Ways == 12);
      if (!Encodable) {
        C.Fail (TargetsPath, std::to_string (Ways) + " targets; an interleave has 1, 2, 3, 4, 6, 8, 12 or 16 ways");
      }
      for (std::size_t K = 0; K < Ways; K++) {
        W.Targets.push_back (ReadCxlReference (C, Targets[K], Checker::Element (TargetsPath, K), T.HostBridges, "host_bridges"));
        // Compares with the targets before K only, which finds each pair once; at 16 targets or
        // fewer this needs no map.
        for (std::size_t J = 0; J < K; J++) {
          if (W.Targets[J] == W.Targets[K]) {
            C.Fail (Checker::Element (TargetsPath, K), "host bridge \"" + W.Targets[K] + "\" is already target " + std::to_string (J) + " of this window; an interleave spreads over distinct host bridges");
          }
        }
      }
      T.Windows.push_back (W);
    }
  }

  // QEMU places the windows one after the other from 4 GiB + 256 MiB up; with
  // the guest's 40 physical address bits QEMU 7.2's q35 takes them up to
  // 980 GiB (measured: one more 256 MiB stops it, "phys-bits too low (40)").
  uint64_t EndMib = QemuWindowsBaseMib;
  // Checks the running end after each window, so the refusal names the first window that crosses
  // the limit, not just the last one. A single window of 256 MiB ends at 4352 + 256 = 4608 MiB.
  for (std::size_t I = 0; I < T.Windows.size (); I++) {
    EndMib += T.Windows[I].SizeMib;
    if (EndMib > QemuWindowsLimitMib) {
      C.Fail (Checker::Element ("cxl.windows", I) + ".size_mib", "the windows would end at " + std::to_string (EndMib) + " MiB, beyond the " + std::to_string (QemuWindowsLimitMib) + " MiB the guest's 40 physical address bits leave QEMU for them (" + std::to_string (QemuWindowsLimitMib - QemuWindowsBaseMib) + " MiB of windows in all)");
    }
  }
  return T;
}

// Also makes the checks that need both the topology and the CEDT's from_firmware. It relies on
// "cedt" standing before "cxl" in TopLevelKeys; with the order reversed D.Cedt would still be
// empty and these checks would be skipped.
void
ReadCxlKey (const Checker &C, const json &Value, PlatformDescription &D)
{
  D.Cxl = ReadCxl (C, Value);
  if (!D.Cedt || !D.Cedt->FromFirmware) {
    return;
  }
  // The windows QEMU's CEDT will hold must fit the HOB the consumer fills from it.
  const std::size_t Listed = D.Cedt->FromFirmware->WindowRecords.size ();
  // A shorter list is accepted; only records for windows that do not exist are refused.
  if (Listed > D.Cxl->Windows.size ()) {
    C.Fail ("cedt.from_firmware.window_records", std::to_string (Listed) + " records for the " + std::to_string (D.Cxl->Windows.size ()) + " windows of cxl.windows");
  }
  for (std::size_t K = 0; K < D.Cxl->Windows.size (); K++) {
    // A topology's window may have 16 targets, but a CEDT HOB slot holds 14. A 16-way window is
    // therefore fine by itself and refused only when the HOB is to be filled from it.
    if (D.Cxl->Windows[K].Targets.size () > MaxTargets) {
      C.Fail (Checker::Element ("cxl.windows", K) + ".targets", std::to_string (D.Cxl->Windows[K].Targets.size ()) + " targets; the CEDT HOB that cedt.from_firmware fills holds at most 14");
    }
  }
}

// Runs in place of ReadCxlKey when there is no cxl key, after "cedt" has been read. It has no
// Checker, so it builds the message in the same form from D.File.
void
RequireCxlForFromFirmware (PlatformDescription &D)
{
  if (D.Cedt && D.Cedt->FromFirmware) {
    throw DescriptionError (D.File + ": cedt.from_firmware: needs a cxl topology (without one the firmware has no CEDT)");
  }
}

// Windows are address ranges of the host: two that overlap map the same
// addresses twice, and an OS takes only one of them (Linux makes both root
// decoders but one "CXL Window"). Only a description that boots an OS is
// held to it; the driver itself passes any windows through. Sorted by base,
// a window overlaps an earlier one exactly when it starts before the
// furthest end seen so far.
void
RequireDistinctWindows (const Checker &C, const CedtDescription &Cedt)
{
  const std::string RecordsPath = "cedt.records";
  // End is the first byte after the window, so windows that merely touch do not overlap.
  struct Placed {
    uint64_t    Base, End;
    std::string Path;
  };
  std::vector<Placed> Ranges;
  for (std::size_t R = 0; R < RecordCount; R++) {
    for (std::size_t I = 0; I < Cedt.Records[R].size (); I++) {
      const CfmwsWindow &W = Cedt.Records[R][I];
      // A window of size 0 covers no address and cannot overlap anything.
      if (W.WindowSize != 0) {
        // Base and size count units of 256 MiB, hence the shift by 28: base_hpa 16 and window_size
        // 4 give 0x100000000 up to 0x140000000. The values are widened to 64 bits before the sum
        // and the shift, which would overflow 32 bits.
        Ranges.push_back ({ uint64_t (W.BaseHpa) << 28, (uint64_t (W.BaseHpa) + W.WindowSize) << 28, Checker::Element (Checker::Element (RecordsPath, R), I) });
      }
    }
  }
  // Stable, so of two windows with the same base the one written later is named as the overlapping
  // one.
  std::stable_sort (Ranges.begin (), Ranges.end (), [] (const Placed &A, const Placed &B) { return A.Base < B.Base; });
  // Furthest is the index of the window with the largest end so far, not simply the previous one.
  // Starting at 1 leaves nothing to do for an empty list or a single window.
  for (std::size_t K = 1, Furthest = 0; K < Ranges.size (); K++) {
    if (Ranges[K].Base < Ranges[Furthest].End) {
      C.Fail (Ranges[K].Path, "bytes " + Hex (Ranges[K].Base) + ".." + Hex (Ranges[K].End - 1) + " overlap " + Ranges[Furthest].Path + " (" + Hex (Ranges[Furthest].Base) + ".." + Hex (Ranges[Furthest].End - 1) + "): an OS maps only one of two windows over the same addresses");
    }
    if (Ranges[K].End > Ranges[Furthest].End) {
      Furthest = K;
    }
  }
}

// Linux's CXL driver finds root decoders only on QEMU's CXL machine, which
// the topology gives; read after "cxl", so that D.Cxl is known.
void
ReadLinux (const Checker &C, const json &Value, PlatformDescription &D)
{
  // With false nothing more is checked, so a description may say so explicitly without a topology.
  D.BootLinux = C.Bool (Value, "linux");
  if (D.BootLinux && !D.Cxl) {
    C.Fail ("linux", "needs a cxl topology (Linux's CXL driver needs QEMU's CXL machine)");
  }
  // With from_firmware the records are empty and this check finds nothing to compare.
  if (D.BootLinux && D.Cedt) {
    RequireDistinctWindows (C, *D.Cedt);
  }
}

// One row per top-level key. For each row ParsePlatformDescription calls Read when the key is
// present and otherwise Absent if there is one. The table also supplies the list of known keys, so
// a new key needs just its reader and a row, placed after the keys whose results it uses.
struct TopLevelKey {
  const char *Name;
  void (*Read) (const Checker &C, const json &Value, PlatformDescription &D);
  void (*Absent) (PlatformDescription &D);  ///< nullptr: nothing to do when the key is left out
};

// Read in this order, which is also the order the refusal of an unknown key lists them in.
const TopLevelKey TopLevelKeys[] = {
  { "summary", ReadSummary, nullptr },
  { "timer_frequency_hz", ReadTimerFrequency, WarnNoTimerFrequency },
  { "print_level", ReadPrintLevels, nullptr },
  { "cmos", ReadCmos, nullptr },
  { "cedt", ReadCedtKey, nullptr },
  { "system_info", ReadSystemInfo, nullptr },
  { "static_pointer_table", ReadStaticPointerTableKey, nullptr },
  { "host_data", ReadHostDataKey, nullptr },
  { "host_data_preinstalled", ReadPreinstalledHostData, nullptr },
  { "debug_sink", ReadDebugSink, nullptr },
  { "memory_devices", ReadMemoryDevices, nullptr },
  { "consumer", ReadConsumer, nullptr },
  { "cxl", ReadCxlKey, RequireCxlForFromFirmware },
  { "linux", ReadLinux, nullptr },
};

// The JSON value of the whole text, bounded in size and depth before anything walks it.
json
ReadText (const Checker &C, const std::string &Text)
{
  // Checked before parsing, so an oversized text is refused without building a JSON value from it.
  if (Text.size () > MaxDescriptionBytes) {
    C.Fail ("", std::to_string (Text.size ()) + " bytes, at most " + std::to_string (MaxDescriptionBytes) + " (16 MiB)");
  }
  BoundedJson Parsed = ParseBoundedJson (Text, MaxDepth);
  if (!Parsed.Value) {
    C.Fail (Parsed.Path, Parsed.Reason + (Parsed.TooDeep ? " (a description needs 6)" : ""));
  }
  // A JSON object keeps one value per key, so a repeated key would otherwise lose one of its
  // values without a word.
  if (Parsed.Duplicate) {
    C.Fail (*Parsed.Duplicate, "key given twice");
  }
  return std::move (*Parsed.Value);
}

}  // namespace

// Parses the text, refuses unknown top-level keys, then lets the table's readers fill D. The first
// problem throws a DescriptionError; a description that is returned has passed every check, though
// it may carry warnings. File is used only for names and messages and is not opened here.
PlatformDescription
ParsePlatformDescription (const std::string &Text, const std::string &File)
{
  Checker C (File);
  json    Root = ReadText (C, Text);

  PlatformDescription D;
  // Set before the readers run, since their warnings and RequireCxlForFromFirmware use it.
  D.File = File;
  // The file name without directory and last extension: "a/q35.json" gives "q35".
  D.Name = std::filesystem::path (File).stem ().string ();
  std::vector<const char *> Known;
  for (const TopLevelKey &Key : TopLevelKeys) {
    Known.push_back (Key.Name);
  }
  C.Object (Root, "", Known);

  // Follows the table and not the order of the text, so the keys may be written in any order while
  // "cxl" still sees "cedt" and "linux" sees both.
  for (const TopLevelKey &Key : TopLevelKeys) {
    if (const json *Value = Checker::Optional (Root, Key.Name)) {
      Key.Read (C, *Value, D);
    } else if (Key.Absent != nullptr) {
      Key.Absent (D);
    }
  }
  return D;
}

// Opens the file in binary mode so that the size counted is the size on disk, and turns a failure
// to read into the same exception type as a bad description.
PlatformDescription
LoadPlatformDescription (const std::string &Path)
{
  std::ifstream File (Path, std::ios::binary);
  if (!File) {
    throw DescriptionError (Path + ": cannot be read");
  }
  // Read no further than one byte past the limit: enough for the refusal by size.
  std::string Text;
  char        Chunk[64 * 1024];
  while (File && (Text.size () <= MaxDescriptionBytes)) {
    File.read (Chunk, sizeof (Chunk));
    // The last read usually comes up short and puts the stream in a failed state, which ends the
    // loop. gcount () still tells how much it delivered, so the file's tail is kept.
    Text.append (Chunk, std::size_t (File.gcount ()));
  }
  // Reaching the end of the file sets only the eof and fail bits; bad () means a real read error,
  // after which the text would be incomplete.
  if (File.bad ()) {
    throw DescriptionError (Path + ": cannot be read");
  }
  return ParsePlatformDescription (Text, Path);
}

}  // namespace CxlPlatformTool
