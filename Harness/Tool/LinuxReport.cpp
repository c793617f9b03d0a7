/** @file
  Linux's report: a reader with a handler per line kind, and a renderer
  that sets each root decoder against the protocol's record field by field,
  from a table of fields. Every value Linux prints is text; it is read into
  the form the comparison uses, and text that does not read is a damaged
  field, named with its line.
**/
#include "LinuxReport.h"

#include "BoundedJson.h"
#include "RunReport.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <set>

namespace CxlPlatformTool {

namespace {

using nlohmann::json;

// The report's lines are flat objects; a few thousand lines at most (a log
// line per CXL message, a decoder per window). Past these limits the text
// is not Linux's report, and reading stops instead of growing without end.
constexpr std::size_t MaxLineDepth = 4;
constexpr std::size_t MaxLineBytes = 1024 * 1024;  // the cedt line: two hex digits a byte of a table up to 512 KiB
constexpr std::size_t MaxLines     = 65536;
// Log lines past this number are still counted in LogLines but their text is dropped; the renderer
// prints the difference as "... and N more".
constexpr std::size_t MaxLogKept   = 200;

// Offsets in the CEDT and its CFMWS subtables.
constexpr std::size_t CedtHeaderBytes = 36;
// Counted from the start of the subtable, so the subtable's own offset must be added to it.
constexpr std::size_t CfmwsQtgAt      = 34;
// A CFMWS at least this long holds the whole two-byte QTG id, which ends at 34 + 2 = 36.
constexpr std::size_t CfmwsFixedBytes = 36;

// Gives no "0x" and no leading zeros; callers that need the prefix add it. The buffer has room for
// the 16 digits of a 64-bit value and the terminator.
std::string
LowerHex (uint64_t Value)
{
  char Text[24];
  std::snprintf (Text, sizeof (Text), "%" PRIx64, Value);
  return Text;
}

std::string
Quoted (const std::string &Text)
{
  return "\"" + ShownLine (Text) + "\"";
}

// A number as Linux prints it: hex with or without "0x", or decimal; at most 64 bits.
std::optional<uint64_t>
ReadNumber (const std::string &Text, bool Hex)
{
  std::string Digits = Text;
  // A bare "0x" is too short to be stripped; it then fails on its 'x', which is not a hex digit.
  if (Hex && (Digits.size () > 2) && (Digits[0] == '0') && ((Digits[1] == 'x') || (Digits[1] == 'X'))) {
    Digits = Digits.substr (2);
  }
  // Sixteen hex digits fill 64 bits exactly, so this limit alone keeps hex from overflowing.
  // Twenty decimal digits can still be too large, which the loop checks. Leading zeros count
  // towards the limit.
  if (Digits.empty () || (Digits.size () > (Hex ? 16u : 20u))) {
    return std::nullopt;
  }
  uint64_t Value = 0;
  for (char C : Digits) {
    bool Good = Hex ? (std::isxdigit (static_cast<unsigned char> (C)) != 0) : ((C >= '0') && (C <= '9'));
    if (!Good) {
      return std::nullopt;
    }
    unsigned Digit = ((C >= '0') && (C <= '9')) ? unsigned (C - '0') : unsigned (std::tolower (static_cast<unsigned char> (C)) - 'a' + 10);
    // Tests for overflow before it happens. With Value at 1844674407370955161, a digit of 5 gives
    // UINT64_MAX and passes, while a digit of 6 lowers the quotient to ...160 and is refused.
    if (!Hex && (Value > (UINT64_MAX - Digit) / 10)) {
      return std::nullopt;
    }
    Value = Value * (Hex ? 16 : 10) + Digit;
  }
  return Value;
}

// How a sysfs attribute reads: its value in one canonical text, so that
// the protocol's side can be written the same way and compared as text.
enum class ValueKind { Hex,
                       Decimal,
                       List,
                       Flag };

// Rewrites the text so that spelling no longer matters: "0x0010" and "10" both become "0x10" as
// Hex, and "007" becomes "7" as Decimal. A nullopt means the text does not read, which differs
// from the empty string that an empty list gives.
std::optional<std::string>
ReadValue (ValueKind Kind, const std::string &Text)
{
  switch (Kind) {
    case ValueKind::Hex: {
      auto V = ReadNumber (Text, true);
      return V ? std::optional<std::string> ("0x" + LowerHex (*V)) : std::nullopt;
    }
    case ValueKind::Decimal: {
      auto V = ReadNumber (Text, false);
      return V ? std::optional<std::string> (std::to_string (*V)) : std::nullopt;
    }
    case ValueKind::List: {
      // "12,222"; an empty list reads "".
      std::string List;
      for (std::size_t At = 0; At < Text.size ();) {
        std::size_t Comma = Text.find (',', At);
        std::size_t End   = (Comma == std::string::npos) ? Text.size () : Comma;
        auto        V     = ReadNumber (Text.substr (At, End - At), false);
        // The last test refuses a trailing comma: in "12," the comma is at 2 and the size is 3,
        // and without the test the loop would end there and accept the list. An empty element, as
        // in "1,,2", already fails in ReadNumber.
        if (!V || (*V > UINT32_MAX) || (End + 1 == Text.size ())) {
          return std::nullopt;
        }
        List += (List.empty () ? "" : ",") + std::to_string (*V);
        At = End + 1;
      }
      return List;
    }
    case ValueKind::Flag:
      return ((Text == "0") || (Text == "1")) ? std::optional<std::string> (Text) : std::nullopt;
  }
  return std::nullopt;
}

// The words complete the message "... is not ..." for a value that ReadValue refused.
const char *
KindWords (ValueKind Kind)
{
  switch (Kind) {
    case ValueKind::Hex:
      return "a hex number";
    case ValueKind::Decimal:
      return "a decimal number";
    case ValueKind::List:
      return "a list of decimal numbers";
    default:
      return "0 or 1";
  }
}

// Name serves twice: as the key looked up in the JSON line and as the key under which Decoder
// stores the value, where Attribute later finds it.
struct AttributeRow {
  const char *Name;
  ValueKind   Kind;
};

// A decoder line's attributes, in the order the init writes them.
const AttributeRow DecoderAttributes[] = {
  { "start", ValueKind::Hex },
  { "size", ValueKind::Hex },
  { "interleave_ways", ValueKind::Decimal },
  { "interleave_granularity", ValueKind::Decimal },
  { "target_list", ValueKind::List },
  { "cap_ram", ValueKind::Flag },
  { "cap_pmem", ValueKind::Flag },
  { "cap_type2", ValueKind::Flag },
  { "cap_type3", ValueKind::Flag },
  { "locked", ValueKind::Flag },
};

// "decoder0.12" -> 12; nullopt for any other name.
std::optional<uint64_t>
NumberAfter (const std::string &Text, const std::string &Prefix)
{
  // At most nine characters may follow the prefix, which keeps the index below 1000000000. A name
  // that ends at the prefix leaves an empty number, which ReadNumber refuses.
  if ((Text.compare (0, Prefix.size (), Prefix) != 0) || (Text.size () > Prefix.size () + 9)) {
    return std::nullopt;
  }
  return ReadNumber (Text.substr (Prefix.size ()), false);
}

// Collects one report into the LinuxReport it was given. Lines go to Read in their order, since
// duplicates and lines after `done` are judged by what came before, and Finish comes last, once
// the decoders are all in.
class Reader {
 public:
  explicit Reader (LinuxReport &Report)
      : mReport (Report) {}

  void Read (const json &E, std::size_t Line);
  void Finish ();

  // Unreadable marks a line that could not be taken as a report line at all; its Text is then
  // shown. Otherwise the line was understood but something in it is wrong, and Reason alone tells
  // what. The renderer words and counts the two apart.
  void Damaged (std::size_t Line, bool Unreadable, const std::string &Reason, const std::string &Text = "")
  {
    mReport.Damaged.push_back ({ Line, Unreadable, Reason, Text });
  }

  void InsmodFailed (const json &E, std::size_t Line);
  void Decoder (const json &E, std::size_t Line);
  void Iomem (const json &E, std::size_t Line);
  void Log (const json &E, std::size_t Line);
  void Cedt (const json &E, std::size_t Line);
  void Done (const json &E, std::size_t Line);
  void Unknown (const json &E, std::size_t Line);

 private:
  // A string field; a missing or other one is a damaged field.
  std::optional<std::string> Field (const json &E, std::size_t Line, const char *Key)
  {
    auto It = E.find (Key);
    if ((It == E.end ()) || !It->is_string ()) {
      Damaged (Line, false, mKind + "." + Key + ": " + ((It == E.end ()) ? "missing" : "not a string"));
      return std::nullopt;
    }
    return It->get<std::string> ();
  }

  // Like Field, it records the damage itself, so callers just handle the nullopt. A negative
  // number, a fraction or a number written as a string is refused.
  std::optional<uint64_t> Count (const json &E, std::size_t Line, const char *Key)
  {
    auto It = E.find (Key);
    if ((It == E.end ()) || !It->is_number_unsigned ()) {
      Damaged (Line, false, mKind + "." + Key + ": " + ((It == E.end ()) ? "missing" : "not a number of 0 or more"));
      return std::nullopt;
    }
    return It->get<uint64_t> ();
  }

  LinuxReport            &mReport;
  std::string             mKind;  ///< of the line being read, for messages
  // Set when a table is accepted, so that a second cedt line can name the first.
  std::size_t             mCedtLine = 0;
  std::size_t             mDoneLine = 0;
  // Stays empty without a `done` line or with a damaged count; Finish then has nothing to compare.
  std::optional<uint64_t> mDoneDecoders;
};

// Pairs a kind with its member function, so a new kind needs a handler and a row in the table
// below.
struct LineKind {
  const char *Name;
  void (Reader::*Read) (const json &E, std::size_t Line);
};

// Every kind of Harness/Linux/LINUX-REPORT.md; others are shown as they are.
const LineKind LineKinds[] = {
  { "insmod-failed", &Reader::InsmodFailed },
  { "decoder", &Reader::Decoder },
  { "iomem", &Reader::Iomem },
  { "log", &Reader::Log },
  { "cedt", &Reader::Cedt },
  { "done", &Reader::Done },
};

void
Reader::Read (const json &E, std::size_t Line)
{
  // E is const, so this lookup must find the key: nlohmann's const operator[] does not insert a
  // missing one. ParseLinuxReport has checked that "kind" exists and is a string.
  const std::string Kind = E["kind"].get<std::string> ();
  mKind                  = Kind;
  // A late line changes nothing but the damage list: it is refused before LastKind is set and
  // before a handler runs.
  if (mReport.Done) {
    Damaged (Line, false, "a " + Quoted (Kind) + " line after `done` (line " + std::to_string (mDoneLine) + ")");
    return;
  }
  // Set before the handler runs, so a damaged or unknown line counts too; a report cut short can
  // then name the last line that arrived.
  mReport.LastKind = Kind;
  for (const LineKind &K : LineKinds) {
    if (Kind == K.Name) {
      (this->*K.Read) (E, Line);
      return;
    }
  }
  Unknown (E, Line);
}

void
Reader::InsmodFailed (const json &E, std::size_t Line)
{
  auto Module  = Field (E, Line, "module");
  auto Message = Field (E, Line, "message");
  // The failure is kept even when its fields are damaged. A module shown as "?" does not match the
  // cxl_acpi lookup made later.
  mReport.InsmodFailed.push_back ({ Module.value_or ("?"), Message.value_or ("") });
}

void
Reader::Decoder (const json &E, std::size_t Line)
{
  auto Name = Field (E, Line, "name");
  if (!Name) {
    return;
  }
  auto K = NumberAfter (*Name, "decoder0.");
  if (!K) {
    Damaged (Line, false, "name: " + Quoted (*Name) + " is not decoder0.K");
    return;
  }
  // The test uses count because operator[] would create an entry. The first line for an index
  // wins, and a later one is recorded as damage without changing it.
  if (mReport.Decoders.count (*K) != 0) {
    Damaged (Line, false, "name: " + *Name + " again (first on line " + std::to_string (mReport.Decoders[*K].Line) + ")");
    return;
  }
  // The entry exists from here on, so a decoder with bad attributes still counts as one that Linux
  // made.
  LinuxDecoder &D = mReport.Decoders[*K];
  D.Line          = Line;
  D.Index         = *K;
  for (const AttributeRow &A : DecoderAttributes) {
    auto Text = Field (E, Line, A.Name);
    if (!Text) {
      continue;
    }
    // The original text is kept beside the canonical value. An attribute that does not read is
    // stored without a value and shown as unreadable, while a missing one gets no entry at all.
    LinuxValue Value = { *Text, ReadValue (A.Kind, *Text) };
    if (!Value.Value) {
      Damaged (Line, false, *Name + " " + A.Name + ": " + Quoted (*Text) + " is not " + KindWords (A.Kind));
    }
    D.Attributes[A.Name] = Value;
  }
}

void
Reader::Iomem (const json &E, std::size_t Line)
{
  // Counted before any check, so the total in the header includes damaged and repeated lines.
  mReport.IomemLines++;
  // The three fields are read before the name is judged, so each missing one is reported even if
  // the line is then dropped.
  auto Name  = Field (E, Line, "name");
  auto Start = Field (E, Line, "start");
  auto End   = Field (E, Line, "end");
  if (!Name) {
    return;
  }
  auto K = NumberAfter (*Name, "CXL Window ");
  if (!K) {
    Damaged (Line, false, "name: " + Quoted (*Name) + " is not CXL Window K");
    return;
  }
  if (mReport.Iomem.count (*K) != 0) {
    Damaged (Line, false, "name: " + *Name + " again (first on line " + std::to_string (mReport.Iomem[*K].Line) + ")");
    return;
  }
  LinuxIomem &I = mReport.Iomem[*K];
  I.Line        = Line;
  // Each row holds references: Text to a local read above, Value to the field in the report entry.
  // Assigning Part.Value below therefore fills I.Start or I.End directly.
  const struct {
    const char                       *Key;
    const std::optional<std::string> &Text;
    std::optional<uint64_t>          &Value;
  } Ends[] = { { "start", Start, I.Start }, { "end", End, I.End } };
  for (const auto &Part : Ends) {
    if (!Part.Text) {
      continue;
    }
    Part.Value = ReadNumber (*Part.Text, true);
    if (!Part.Value) {
      Damaged (Line, false, *Name + " " + Part.Key + ": " + Quoted (*Part.Text) + " is not a hex number");
    }
  }
}

void
Reader::Log (const json &E, std::size_t Line)
{
  auto Text = Field (E, Line, "text");
  if (Text) {
    // The count goes on past the limit on kept text, so the total stays right for a long log.
    mReport.LogLines++;
    if (mReport.Log.size () < MaxLogKept) {
      mReport.Log.push_back (*Text);
    }
  }
}

void
Reader::Cedt (const json &E, std::size_t Line)
{
  // Only an accepted table blocks a later one: after a line with missing or bad hex, mReport.Cedt
  // is still empty and the next cedt line can fill it.
  if (mReport.Cedt) {
    Damaged (Line, false, "a second cedt line (the first on line " + std::to_string (mCedtLine) + ")");
    return;
  }
  auto Hex = Field (E, Line, "hex");
  if (!Hex) {
    return;
  }
  if (auto Problem = HexProblem (*Hex)) {
    Damaged (Line, false, "hex: " + *Problem);
    return;
  }
  mCedtLine    = Line;
  // An empty table is still a value here. Later code takes that as Linux having no CEDT, and a
  // missing value as the report having no cedt line.
  mReport.Cedt = FromHex (*Hex);
}

void
Reader::Done (const json &E, std::size_t Line)
{
  // Set even when the counts below are damaged: the line itself shows that the init reached its
  // end.
  mReport.Done     = true;
  mDoneLine        = Line;
  mDoneDecoders    = Count (E, Line, "decoders");
  mReport.WaitedMs = Count (E, Line, "waited_ms");
}

void
Reader::Unknown (const json &E, std::size_t)
{
  // Strings are shown bare and other values as JSON, so a line of kind "x" with a = "b" and n = 3
  // becomes "x: a=b n=3".
  std::string Text = E["kind"].get<std::string> () + ":";
  for (const auto &Item : E.items ()) {
    if (Item.key () != "kind") {
      Text += " " + Item.key () + "=" + (Item.value ().is_string () ? Item.value ().get<std::string> () : Item.value ().dump ());
    }
  }
  mReport.Unknown.push_back (ShownLine (Text));
}

// The count `done` gives is the init's own count of the decoders: a line lost on the way shows here.
void
Reader::Finish ()
{
  // Decoders holds one entry per index, so a repeated or misnamed decoder line also leaves the two
  // counts apart.
  if (mDoneDecoders && (*mDoneDecoders != mReport.Decoders.size ())) {
    Damaged (mDoneLine, false, "done.decoders: " + std::to_string (*mDoneDecoders) + ", but the report has " + std::to_string (mReport.Decoders.size ()) + " decoder lines");
  }
}

// The raw CEDT as far as it walks: its subtables by type, and where and why a walk stopped.
struct RawCedt {
  // The length the header claims, which can be more than the bytes there are.
  std::size_t                                      Length = 0;
  std::size_t                                      Chbs   = 0;
  std::vector<std::pair<std::size_t, std::size_t>> Cfmws;  ///< offset and length of each
  // Empty when the walk went through. A length beyond the bytes and a subtable that does not fit
  // can both be noted, joined by "; ".
  std::string                                      Problem;
};

RawCedt
WalkCedt (const std::vector<uint8_t> &T)
{
  RawCedt Raw;
  // Must come first: the signature and the length field are read below without another size check.
  if (T.size () < CedtHeaderBytes) {
    Raw.Problem = "shorter than the 36-byte header";
    return Raw;
  }
  if (std::string (T.begin (), T.begin () + 4) != "CEDT") {
    Raw.Problem = "no \"CEDT\" signature";
    return Raw;
  }
  Raw.Length      = std::size_t (ReadLe (T, 4, 4));
  std::size_t End = Raw.Length;
  // The walk goes on over the bytes that exist, so the subtables that did arrive are still
  // counted. Bytes past a shorter claimed length are not looked at.
  if (End > T.size ()) {
    Raw.Problem = "its length " + std::to_string (Raw.Length) + " is beyond its " + std::to_string (T.size ()) + " bytes";
    End         = T.size ();
  }
  // Every subtable is at least 4 bytes long, so the walk ends.
  for (std::size_t At = CedtHeaderBytes; At < End;) {
    std::size_t Length = std::size_t (ReadLe (T, At + 2, 2));
    // A length below 4 would stall the walk at 0 or step into the subtable's own header. A
    // subtable of 32 bytes at 36 with End at 60 would reach 68, so the walk stops there and keeps
    // what it found before.
    if ((At + 4 > End) || (Length < 4) || (At + Length > End)) {
      Raw.Problem += (Raw.Problem.empty () ? "" : "; ") + std::string ("the subtable at byte ") + std::to_string (At) + " does not fit (length " + std::to_string (Length) + ")";
      break;
    }
    // Type 0 is a CHBS and type 1 a CFMWS. Other types are stepped over by their length and not
    // counted.
    if (T[At] == 0) {
      Raw.Chbs++;
    } else if (T[At] == 1) {
      Raw.Cfmws.push_back ({ At, Length });
    }
    At += Length;
  }
  return Raw;
}

// The protocol's record (CXL_CFMWS_DATA) as Linux should show it.
struct Record {
  uint64_t              Base         = 0;
  uint64_t              Size         = 0;
  // Held in its encoded form, as is Granularity; DecodeWays and ExpectedGranularity turn them into
  // what Linux prints.
  uint8_t               Ways         = 0;
  uint32_t              Granularity  = 0;
  uint16_t              Restrictions = 0;
  uint16_t              QtgId        = 0;
  std::vector<uint32_t> Targets;
};

// A record of n targets is 32 + 4 n bytes; a shorter one cannot be compared.
std::optional<Record>
ReadRecord (const std::vector<uint8_t> &B)
{
  if (B.size () < 32) {
    return std::nullopt;
  }
  Record R;
  R.Base         = ReadLe (B, 0, 8);
  R.Size         = ReadLe (B, 8, 8);
  R.Ways         = uint8_t (ReadLe (B, 16, 1));
  // Bytes 17 to 19, between the one-byte ways and this field, are not read.
  R.Granularity  = uint32_t (ReadLe (B, 20, 4));
  R.Restrictions = uint16_t (ReadLe (B, 24, 2));
  R.QtgId        = uint16_t (ReadLe (B, 26, 2));
  // Targets start at byte 28, yet the count is taken from the size less 32, so the last four bytes
  // are left out. A 40-byte record gives (40 - 32) / 4 = 2 targets, at 28 and 32, and a 32-byte
  // one gives none.
  for (std::size_t T = 0; T < (B.size () - 32) / 4; T++) {
    R.Targets.push_back (uint32_t (ReadLe (B, 28 + 4 * T, 4)));
  }
  return R;
}

// One side of a row: the text shown, and the value compared (nullopt: none to compare).
struct Side {
  std::string                Shown;
  std::optional<std::string> Value;
};

// What the field functions need for one window. It holds references and a pointer and owns none of
// the data, so the record, the report and the table must outlive it.
struct Window {
  uint64_t                    K;
  const Record               &Protocol;
  const LinuxDecoder         &Decoder;
  const LinuxIomem           *Iomem;  ///< "CXL Window K", nullptr when there is none
  const std::vector<uint8_t> &Table;  ///< Linux's raw CEDT
  const RawCedt              &Raw;
};

// For a field whose shown text is also the text compared.
Side
Same (const std::string &Value)
{
  return { Value, Value };
}

// Both ends are inclusive and without "0x", and both sides of the iomem row are written by this
// function, so equal ranges give equal text.
std::string
Range (uint64_t Start, uint64_t End)
{
  return LowerHex (Start) + "-" + LowerHex (End);
}

// Must give the same form as ReadValue does for a list, commas without spaces, because the two are
// compared as text. No targets gives "", which equals an empty target_list.
std::string
TargetList (const Record &R)
{
  std::string List;
  for (uint32_t T : R.Targets) {
    List += (List.empty () ? "" : ",") + std::to_string (T);
  }
  return List;
}

// Linux's granularity: 256 for every 1-way window, else 256 << the encoding.
Side
ExpectedGranularity (const Record &R)
{
  std::string Encoded = "encoded " + std::to_string (R.Granularity);
  // The encoding is ignored for a 1-way window but still shown, so a reader can see why a record
  // with another encoding is expected to read 256.
  if (DecodeWays (R.Ways) == "1") {
    return { "256 (1 way; " + Encoded + ")", "256" };
  }
  // The largest encoding accepted, 6, gives 256 << 6 = 16384. Above it the value is a phrase,
  // which cannot equal a decimal number from Linux, so the row differs. The test also keeps the
  // shift below in range.
  if (R.Granularity > 6) {
    return Same ("reserved (" + std::to_string (R.Granularity) + ")");
  }
  // An encoding of 2 gives 256 << 2 = 1024, shown as "1024 (encoded 2)" and compared as "1024".
  std::string Value = std::to_string (256u << R.Granularity);
  return { Value + " (" + Encoded + ")", Value };
}

Side
RestrictionBit (const Record &R, unsigned Bit)
{
  // Restrictions of 0x0006 give "1" for bits 1 and 2 and "0" for the others, the same text as the
  // flag Linux prints.
  std::string Value = std::to_string ((R.Restrictions >> Bit) & 1);
  char        Restrictions[8];
  std::snprintf (Restrictions, sizeof (Restrictions), "0x%04X", unsigned (R.Restrictions));
  return { Value + " (restrictions " + Restrictions + " bit " + std::to_string (Bit) + ")", Value };
}

Side
ExpectedIomem (const Record &R)
{
  // An empty window has no last byte, and Base + Size - 1 would fall below Base, so it expects
  // "none", the value IomemLine gives when there is no line. A base of 0x1000 with a size of
  // 0x1000 gives "1000-1fff".
  return (R.Size == 0) ? Same ("none") : Same (Range (R.Base, R.Base + R.Size - 1));
}

// A missing or unreadable attribute has no value to compare, so CompareWindow marks its row as
// different instead of passing over it.
Side
Attribute (const Window &W, const char *Name)
{
  auto It = W.Decoder.Attributes.find (Name);
  if (It == W.Decoder.Attributes.end ()) {
    return { "(missing)", std::nullopt };
  }
  const LinuxValue &V = It->second;
  return { V.Value ? V.Text : Quoted (V.Text) + " (unreadable)", V.Value };
}

// The QTG id is in the raw table only: CFMWS K of the CEDT Linux read.
Side
RawQtgId (const Window &W)
{
  std::string Which = "its CEDT's CFMWS " + std::to_string (W.K);
  // The CFMWS is matched by its position in the table, counted from 0. Both tests guard the read
  // below: the walk has to have reached that many, and the subtable must be long enough to hold
  // the id.
  if ((W.K >= W.Raw.Cfmws.size ()) || (W.Raw.Cfmws[W.K].second < CfmwsFixedBytes)) {
    return { "(no " + Which + ")", std::nullopt };
  }
  std::string Value = std::to_string (ReadLe (W.Table, W.Raw.Cfmws[W.K].first + CfmwsQtgAt, 2));
  return { Value + " (" + Which + ")", Value };
}

Side
IomemLine (const Window &W)
{
  std::string Name = "CXL Window " + std::to_string (W.K);
  // Absence is a real answer, so it has the value "none" and matches a window of size 0. A line
  // with an unreadable end has no value and matches nothing.
  if (W.Iomem == nullptr) {
    return { "(no " + Name + " line)", "none" };
  }
  if (!W.Iomem->Start || !W.Iomem->End) {
    return { "(unreadable " + Name + " line)", std::nullopt };
  }
  return { Range (*W.Iomem->Start, *W.Iomem->End) + " (" + Name + ")", Range (*W.Iomem->Start, *W.Iomem->End) };
}

// One row of the comparison: how to get the expected text from the record and the actual text from
// Linux's side. The lambdas in the table capture nothing, which lets them convert to these plain
// function pointers.
struct FieldRow {
  const char *Name;
  Side (*Protocol) (const Record &R);
  Side (*Linux) (const Window &W);
};

// What Linux 6.1 makes of each field of a CFMWS, and where it shows it.
const FieldRow FieldRows[] = {
  { "start", [] (const Record &R) { return Same ("0x" + LowerHex (R.Base)); }, [] (const Window &W) { return Attribute (W, "start"); } },
  { "size", [] (const Record &R) { return Side{ "0x" + LowerHex (R.Size) + " (" + HumanBytes (R.Size) + ")", "0x" + LowerHex (R.Size) }; }, [] (const Window &W) { return Attribute (W, "size"); } },
  { "ways", [] (const Record &R) { return Side{ DecodeWays (R.Ways) + " (encoded " + std::to_string (R.Ways) + ")", DecodeWays (R.Ways) }; }, [] (const Window &W) { return Attribute (W, "interleave_ways"); } },
  { "granularity", ExpectedGranularity, [] (const Window &W) { return Attribute (W, "interleave_granularity"); } },
  { "targets", [] (const Record &R) { return Same (TargetList (R)); }, [] (const Window &W) { return Attribute (W, "target_list"); } },
  { "cap_type2", [] (const Record &R) { return RestrictionBit (R, 0); }, [] (const Window &W) { return Attribute (W, "cap_type2"); } },
  { "cap_type3", [] (const Record &R) { return RestrictionBit (R, 1); }, [] (const Window &W) { return Attribute (W, "cap_type3"); } },
  { "cap_ram", [] (const Record &R) { return RestrictionBit (R, 2); }, [] (const Window &W) { return Attribute (W, "cap_ram"); } },
  { "cap_pmem", [] (const Record &R) { return RestrictionBit (R, 3); }, [] (const Window &W) { return Attribute (W, "cap_pmem"); } },
  { "locked", [] (const Record &R) { return RestrictionBit (R, 4); }, [] (const Window &W) { return Attribute (W, "locked"); } },
  { "QTG id", [] (const Record &R) { return Same (std::to_string (R.QtgId)); }, RawQtgId },
  { "iomem", ExpectedIomem, IomemLine },
};

// Text that fills or overruns its column still gets one space, so it does not run into the next
// column.
std::string
Padded (const std::string &Text, std::size_t Width)
{
  return (Text.size () < Width) ? Text + std::string (Width - Text.size (), ' ') : Text + " ";
}

constexpr std::size_t NameColumn     = 14;
constexpr std::size_t ProtocolColumn = 40;

// Shows window K side by side; returns the names of the fields that differ.
std::string
CompareWindow (std::ostream &Out, const Window &W)
{
  std::string K = std::to_string (W.K);
  // The heading is indented by two and the rows by four, so the extra 2 in its width lines up the
  // protocol column.
  Out << "  " << Padded ("window " + K, NameColumn + 2) << Padded ("protocol's record " + K, ProtocolColumn) << "Linux's decoder0." << K << "\n";
  std::string Differ;
  for (const FieldRow &Row : FieldRows) {
    Side P    = Row.Protocol (W.Protocol);
    Side L    = Row.Linux (W);
    // Both sides need a value: two that cannot be read do not count as equal. Only Value is
    // compared, so the notes in Shown have no effect.
    bool Same = P.Value && L.Value && (*P.Value == *L.Value);
    Out << "    " << Padded (Row.Name, NameColumn) << Padded (P.Shown, ProtocolColumn) << L.Shown << (Same ? "" : "   <- differs") << "\n";
    if (!Same) {
      Differ += (Differ.empty () ? "" : ", ") + std::string (Row.Name);
    }
  }
  return Differ;
}

std::string
Plural (std::size_t N, const std::string &One, const std::string &Many)
{
  return std::to_string (N) + " " + ((N == 1) ? One : Many);
}

// What Linux said when it refused windows: the log lines that report a
// failure ("Failed to add decode range", a probe that failed, an invalid
// window), in its own words. Names such as "CXLProtocolErrorReporting" are
// capabilities, not errors, so "error" counts only as a word.
std::string
Complaints (const LinuxReport &Report)
{
  std::string Said;
  for (const std::string &Line : Report.Log) {
    // Turning everything but letters and digits into spaces, with a space at each end, makes "
    // error " match a whole word wherever it stands. "cxl: error -22" matches, while
    // "CXLProtocolErrorReporting" becomes one long word and does not. "fail" and "invalid" match
    // inside words too, as in "failed".
    std::string Lower = " ";
    for (char C : Line) {
      Lower += std::isalnum (static_cast<unsigned char> (C)) ? char (std::tolower (static_cast<unsigned char> (C))) : ' ';
    }
    Lower += " ";
    bool Failure = (Lower.find ("fail") != std::string::npos) || (Lower.find ("invalid") != std::string::npos) || (Lower.find (" error ") != std::string::npos);
    if (Failure) {
      Said += (Said.empty () ? "" : " | ") + ShownLine (Line);
    }
  }
  return Said.empty () ? "it said nothing of it in its log" : "it said: " + Said;
}

// Returns the first match as a pointer into Report, so it must not outlive it; nullptr means no
// such failure was reported.
const LinuxInsmodFailure *
FailedModule (const LinuxReport &Report, const std::string &Module)
{
  for (const LinuxInsmodFailure &F : Report.InsmodFailed) {
    if (F.Module == Module) {
      return &F;
    }
  }
  return nullptr;
}

// The order of the tests matters: a missing line, a driver that did not load and an empty table
// are ruled out first, since each would otherwise look like a refusal. What remains is judged by
// the counts alone; whether the contents match is left to CompareWindows.
std::string
Verdict (const LinuxReport &Report, const RawCedt &Raw)
{
  const std::size_t Decoders = Report.Decoders.size ();
  const std::string Made     = (Decoders == 0) ? "no root decoder" : "yet " + Plural (Decoders, "root decoder", "root decoders");
  if (!Report.Cedt) {
    return "not known: the report has no cedt line";
  }
  if (const LinuxInsmodFailure *F = FailedModule (Report, "cxl_acpi")) {
    return "none: cxl_acpi did not load (" + F->Message + ")";
  }
  if (Report.Cedt->empty ()) {
    return "no CEDT, " + Made;
  }
  // A walk that stopped before the first CFMWS also ends here, as does a table with a bad header.
  if (Raw.Cfmws.empty ()) {
    return "no CFMWS in the table, " + Made;
  }
  std::string From = Plural (Decoders, "root decoder", "root decoders") + " from " + std::to_string (Raw.Cfmws.size ()) + " CFMWS";
  if (Decoders == 0) {
    return "refused the whole table (no root decoder); " + Complaints (Report);
  }
  if (Decoders == Raw.Cfmws.size ()) {
    return "accepted the table, " + From;
  }
  return "accepted part of the table, " + From + "; " + Complaints (Report);
}

// Whether Linux read the very table the consumer installed; Differs when it
// read another one, which leaves every other check of the section moot.
struct TableCheck {
  // Differs is set only after a real comparison of bytes. A table that was not built or cannot be
  // read as hex gives a line to print but no failure.
  std::string Line;
  bool        Differs = false;
};

TableCheck
SameTable (const ProtocolTables &Protocol, const std::vector<uint8_t> &Linux)
{
  if (!Protocol.CedtTable) {
    return { "the consumer built no CEDT (its report has no cedt-table line)" };
  }
  if (HexProblem (Protocol.CedtInstalled)) {
    return { "the consumer's installed CEDT is not readable hex" };
  }
  std::vector<uint8_t> Installed = FromHex (Protocol.CedtInstalled);
  // The installed hex is compared with the built hex as text, so a change of the table between
  // building and installing is noted even when Linux's copy matches the installed one.
  std::string          Built     = (Protocol.CedtInstalled == Protocol.CedtBuilt) ? "" : " (which is not the one it built)";
  if (Linux == Installed) {
    return { "Linux's CEDT is byte for byte the table the consumer installed" + Built };
  }
  std::size_t At = 0;
  // Stops at the end of the shorter table when it is a prefix of the longer one: 100 bytes against
  // 120 with no earlier difference reports byte 100.
  while ((At < Linux.size ()) && (At < Installed.size ()) && (Linux[At] == Installed[At])) {
    At++;
  }
  return { "Linux's CEDT is NOT the table the consumer installed: " + std::to_string (Linux.size ()) + " bytes against " + std::to_string (Installed.size ()) +
             ", the first difference at byte " + std::to_string (At) + Built,
           true };
}

std::string
Header (const LinuxReport &Report, const RawCedt &Raw)
{
  std::string Text = "-- Linux: " + Plural (Report.Decoders.size (), "root decoder", "root decoders");
  // The "?" stands for a `done` line whose waited_ms was missing or damaged.
  Text += Report.Done ? " (settled after " + (Report.WaitedMs ? std::to_string (*Report.WaitedMs) : std::string ("?")) + " ms)" : " (no done line)";
  if (!Report.Cedt) {
    Text += "; no cedt line";
  } else if (Report.Cedt->empty ()) {
    // Walking an empty table leaves a Problem about its header; this branch keeps that out of the
    // text, as there was no table to walk.
    Text += "; no CEDT";
  } else {
    Text += "; its CEDT: " + Plural (Report.Cedt->size (), "byte", "bytes") + ", " + std::to_string (Raw.Chbs) + " CHBS, " + std::to_string (Raw.Cfmws.size ()) + " CFMWS";
    if (!Raw.Problem.empty ()) {
      Text += " (" + Raw.Problem + ")";
    }
  }
  return Text + "; " + Plural (Report.IomemLines, "\"CXL Window\" line", "\"CXL Window\" lines") + " in /proc/iomem; " +
         Plural (Report.LogLines, "log line", "log lines") + " about CXL";
}

// Window by window, wherever Linux made root decoders: each record K beside
// decoder0.K, and any decoder without a record. Returns the verdict lines of
// the windows that fail.
std::vector<std::string>
CompareWindows (std::ostream &Out, const ProtocolTables &Protocol, const LinuxReport &Report, const std::vector<uint8_t> &Table, const RawCedt &Raw)
{
  std::vector<std::string> Failing;
  // Prints the line where it belongs in the output and keeps the same text, so the final failure
  // can quote it.
  auto                     Fail = [&] (const std::string &Line) {
    Out << "  " << Line << "\n";
    Failing.push_back (Line);
  };
  // With no decoder at all there is nothing to set side by side, and Verdict explains why instead
  // of one line per window doing so.
  if (Report.Decoders.empty ()) {
    return Failing;
  }
  // The union of the indexes of both sides, so a window known to just one of them is still
  // visited, once and in rising order.
  std::set<uint64_t> Indexes;
  for (const auto &[K, Bytes] : Protocol.Records) {
    Indexes.insert (K);
  }
  for (const auto &[K, D] : Report.Decoders) {
    Indexes.insert (K);
  }
  for (uint64_t K : Indexes) {
    const std::string Which   = "window " + std::to_string (K) + ": ";
    const std::string Decoder = "Linux's decoder0." + std::to_string (K);
    auto              Found   = Protocol.Records.find (K);
    auto              D       = Report.Decoders.find (K);
    if (D == Report.Decoders.end ()) {
      // Not accepted: part of Linux's verdict on the table, not a difference.
      Out << "  " << Which << "Linux made no decoder0." << K << " of the protocol's record\n";
      // Printed but not added to Failing: a window that Linux refused does not make the run fail
      // here.
      continue;
    }
    if (Found == Protocol.Records.end ()) {
      Fail (Which + Decoder + " has no protocol record to compare with");
      continue;
    }
    std::optional<Record> R = ReadRecord (Found->second);
    if (!R) {
      Fail (Which + "the protocol's record is " + std::to_string (Found->second.size ()) + " bytes, too short to compare with " + Decoder);
      continue;
    }
    auto        Iomem  = Report.Iomem.find (K);
    // W refers to R, which lives for this pass of the loop, so it is used at once and not kept.
    Window      W      = { K, *R, D->second, (Iomem == Report.Iomem.end ()) ? nullptr : &Iomem->second, Table, Raw };
    std::string Differ = CompareWindow (Out, W);
    if (Differ.empty ()) {
      Out << "  " << Which << Decoder << " matches the protocol's record\n";
    } else {
      Fail (Which + Decoder + " DIFFERS from the protocol's record in: " + Differ);
    }
  }
  return Failing;
}

void
ShowLogAndDamage (std::ostream &Out, const LinuxReport &Report)
{
  if (Report.LogLines != 0) {
    Out << "-- Linux's log about CXL: " << Plural (Report.LogLines, "line", "lines") << "\n";
    for (const std::string &Line : Report.Log) {
      Out << "  " << ShownLine (Line) << "\n";
    }
    // True when the log went past MaxLogKept, after which lines were counted but not stored.
    if (Report.LogLines > Report.Log.size ()) {
      Out << "  ... and " << (Report.LogLines - Report.Log.size ()) << " more\n";
    }
  }
  // These lines went through ShownLine when they were stored, so they are printed as they are.
  for (const std::string &Line : Report.Unknown) {
    Out << "-- Linux: " << Line << "\n";
  }
  for (const LinuxDamage &D : Report.Damaged) {
    if (D.Unreadable) {
      Out << "-- Linux report line " << D.Line << " is not a JSON line of the report (" << Printable (D.Reason) << "): " << ShownLine (D.Text) << "\n";
    } else {
      Out << "-- Linux report line " << D.Line << " has a damaged field: " << Printable (D.Reason) << "\n";
    }
  }
}

// Why Linux's report does not let the run pass, before its windows are compared.
std::string
ReportFailure (const LinuxReport &Report)
{
  // Lines counts the lines that are not blank, so a report of blank lines is empty too.
  if (Report.Lines == 0) {
    return "Linux's report is empty: its init never wrote to ttyS3 (see the console log)";
  }
  // Comes before the damage check, as a report cut short often ends in a damaged line and the
  // missing end is the more useful cause.
  if (!Report.Done) {
    return "Linux's report ends before `done` (last line: " + (Report.LastKind.empty () ? std::string ("none readable") : Report.LastKind) +
           "): its init did not finish (see the console log)";
  }
  if (!Report.Damaged.empty ()) {
    std::size_t Unreadable = 0;
    for (const LinuxDamage &D : Report.Damaged) {
      Unreadable += D.Unreadable ? 1 : 0;
    }
    std::string Parts = (Unreadable == 0) ? "" : std::to_string (Unreadable) + " line(s) of Linux's report are not JSON lines of it";
    // The entries that are not unreadable are damaged fields. Three entries with one unreadable
    // give both parts, "1 line(s)" and "2 line(s)", joined by "; ".
    if (Unreadable != Report.Damaged.size ()) {
      Parts += (Parts.empty () ? "" : "; ") + std::to_string (Report.Damaged.size () - Unreadable) + " line(s) of Linux's report have a damaged field";
    }
    return Parts;
  }
  if (!Report.Cedt) {
    return "Linux's report has no cedt line";
  }
  if (const LinuxInsmodFailure *F = FailedModule (Report, "cxl_acpi")) {
    return "Linux's CXL driver did not load: cxl_acpi: " + F->Message;
  }
  // An empty string means the report itself gives no reason to fail.
  return "";
}

}  // namespace

// Turns the text into a LinuxReport without giving up on a bad line: the line is recorded as
// damage and reading goes on with the next. Only too many lines end it early.
LinuxReport
ParseLinuxReport (const std::string &Text)
{
  LinuxReport              Report;
  Reader                   R (Report);
  std::vector<std::string> Lines = SplitLines (Text);
  for (std::size_t I = 0; I < Lines.size (); I++) {
    const std::string &Line   = Lines[I];
    // Numbers start at 1 and include blank lines, so they match what an editor shows.
    const std::size_t  Number = I + 1;
    if (Line.find_first_not_of (" \t") == std::string::npos) {
      continue;
    }
    if (++Report.Lines > MaxLines) {
      R.Damaged (Number, true, "more than " + std::to_string (MaxLines) + " lines: the rest is not read", Line);
      break;
    }
    // Checked before parsing, so an oversized line costs no JSON work.
    if (Line.size () > MaxLineBytes) {
      R.Damaged (Number, true, std::to_string (Line.size ()) + " bytes, longer than any line of the report", Line);
      continue;
    }
    BoundedJson Parsed = ParseBoundedJson (Line, MaxLineDepth);
    if (!Parsed.Value) {
      R.Damaged (Number, true, Parsed.Reason, Line);
      continue;
    }
    const json &E    = *Parsed.Value;
    auto        Kind = E.find ("kind");  // end () for anything but an object
    if ((Kind == E.end ()) || !Kind->is_string ()) {
      R.Damaged (Number, true, "no \"kind\" string", Line);
      continue;
    }
    R.Read (E, Number);
  }
  // Runs after an early stop as well, so decoders lost with the unread rest show up if a `done`
  // line was read.
  R.Finish ();
  return Report;
}

// Writes the whole Linux section to Out and returns why the run fails, or "" when it passes. The
// section is printed in full before the failure is chosen, so a damaged report still shows what
// could be read.
std::string
RenderLinuxReport (const ProtocolTables &Protocol, const std::string &Name, const std::optional<std::string> &Text, std::ostream &Out)
{
  if (!Text) {
    Out << "-- Linux: no report: " << Name << " cannot be read\n";
    return "Linux's report " + Name + " cannot be read: Linux never wrote one (see the console log)";
  }
  const LinuxReport          Report = ParseLinuxReport (*Text);
  // A report without a cedt line gives an empty table, so the walk and the comparisons need no
  // special case. Report.Cedt still tells the two apart where it matters.
  const std::vector<uint8_t> Table  = Report.Cedt.value_or (std::vector<uint8_t> ());
  const RawCedt              Raw    = WalkCedt (Table);

  Out << Header (Report, Raw) << "\n";
  for (const LinuxInsmodFailure &F : Report.InsmodFailed) {
    Out << "  insmod " << F.Module << " failed: " << F.Message << "\n";
  }

  std::vector<std::string> Differing = CompareWindows (Out, Protocol, Report, Table, Raw);

  Out << "  Linux's verdict: " << Verdict (Report, Raw) << "\n";
  TableCheck Same = {};
  // Without bytes from Linux there is nothing to compare, and Same.Differs stays false.
  if (Report.Cedt && !Report.Cedt->empty ()) {
    Same = SameTable (Protocol, *Report.Cedt);
    Out << "  " << Same.Line << "\n";
  }

  ShowLogAndDamage (Out, Report);

  std::string Failure = ReportFailure (Report);
  // Causes are ranked: a fault in the report comes first, since a comparison built on it proves
  // little, then differing windows, then a different table. Just the first window is quoted, and
  // the others are given as a number.
  if (Failure.empty () && !Differing.empty ()) {
    Failure = Differing[0] + ((Differing.size () > 1) ? " (and " + Plural (Differing.size () - 1, "more window", "more windows") + ")" : "");
  }
  if (Failure.empty () && Same.Differs) {
    Failure = "Linux read a CEDT other than the one the consumer installed";
  }
  return Failure;
}

}  // namespace CxlPlatformTool
