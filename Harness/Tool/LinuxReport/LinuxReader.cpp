/** @file
  Linux's report read with a handler per line kind. Every value Linux
  prints is text; it is read into the form the comparison uses, and text
  that does not read is a damaged field, named with its line.
**/
#include "LinuxCedtCompare.h"

#include "Common/BoundedJson.h"
#include "Common/ReportText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <set>

namespace CxlPlatformTool {

namespace Linux {

std::string
LowerHex (uint64_t Value)
{
  // The longest value, ffffffffffffffff, is 16 digits plus the terminator, so 24 bytes never cut
  // it short; 0 gives "0".
  char Text[24];
  std::snprintf (Text, sizeof (Text), "%" PRIx64, Value);
  return Text;
}

std::string
Quoted (const std::string &Text)
{
  return "\"" + ShownLine (Text) + "\"";
}

}  // namespace Linux

namespace {

using Linux::LowerHex;
using Linux::Quoted;
using nlohmann::json;

// The report's lines are flat objects; a few thousand lines at most (a log
// line per CXL message, a decoder per window). Past these limits the text
// is not Linux's report, and reading stops instead of growing without end.
constexpr std::size_t MaxLineDepth = 4;
constexpr std::size_t MaxLineBytes = 1024 * 1024;  // the cedt line: two hex digits a byte of a table up to 512 KiB
// Only lines that are not blank count toward this limit.
constexpr std::size_t MaxLines     = 65536;
// Past this many, texts are still counted but no longer kept; the parsed _DSM calls and the
// device-to-bridge map stop at the same size.
constexpr std::size_t MaxLogKept   = 200;

// A number as Linux prints it: hex with or without "0x", or decimal; at most 64 bits.
std::optional<uint64_t>
ReadNumber (const std::string &Text, bool Hex)
{
  std::string Digits = Text;
  // A bare "0x" is too short to be stripped, so its 'x' then fails the digit test and the text
  // does not read.
  if (Hex && (Digits.size () > 2) && (Digits[0] == '0') && ((Digits[1] == 'x') || (Digits[1] == 'X'))) {
    Digits = Digits.substr (2);
  }
  // Sixteen hex digits fill 64 bits exactly, so hex needs no overflow test below. Decimal may have
  // 20 digits, the length of 18446744073709551615, and is tested digit by digit. Leading zeros
  // count toward the length.
  if (Digits.empty () || (Digits.size () > (Hex ? 16u : 20u))) {
    return std::nullopt;
  }
  uint64_t Value = 0;
  for (char C : Digits) {
    // The cast matters: isxdigit and tolower are undefined for negative values, which a plain char
    // can hold for bytes above 127.
    bool Good = Hex ? (std::isxdigit (static_cast<unsigned char> (C)) != 0) : ((C >= '0') && (C <= '9'));
    if (!Good) {
      return std::nullopt;
    }
    unsigned Digit = ((C >= '0') && (C <= '9')) ? unsigned (C - '0') : unsigned (std::tolower (static_cast<unsigned char> (C)) - 'a' + 10);
    // Tests before multiplying, as unsigned arithmetic would wrap silently. With Value at
    // 1844674407370955161, digit 5 gives a bound of 1844674407370955161 and passes, while digit 6
    // gives 1844674407370955160 and is refused.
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

// Parses and prints again, so that spellings of one value become equal text: Hex turns "1F" and
// "0x001f" both into "0x1f", and Decimal turns "007" into "7". Nullopt means the text does not
// read as that kind.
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
      // For "12,222" the first turn reads bytes 0 to 2 and moves At to 3; the second finds no
      // comma, reads to the end and moves At to 7, past the size, which ends the loop.
      for (std::size_t At = 0; At < Text.size ();) {
        std::size_t Comma = Text.find (',', At);
        std::size_t End   = (Comma == std::string::npos) ? Text.size () : Comma;
        auto        V     = ReadNumber (Text.substr (At, End - At), false);
        // The last test catches a trailing comma: in "12," End is 2 and End + 1 is the size, 3.
        // Without it the loop would stop there and accept the text as "12". An empty item in the
        // middle, as in "1,,2", already fails in ReadNumber.
        if (!V || (*V > UINT32_MAX) || (End + 1 == Text.size ())) {
          return std::nullopt;
        }
        List += (List.empty () ? "" : ",") + std::to_string (*V);
        At = End + 1;
      }
      return List;
    }
    case ValueKind::Flag:
      // Compared as text, so "01" or "1 " is not a flag.
      return ((Text == "0") || (Text == "1")) ? std::optional<std::string> (Text) : std::nullopt;
  }
  return std::nullopt;
}

// The words complete a message of the form "... is not a hex number"; the default branch serves
// Flag.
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

// Name is both the key looked up in the JSON line and the key under which the value is stored in
// the decoder's Attributes.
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
  // At most nine digits may follow the prefix, so the number stays below 1000000000. A text that
  // is just the prefix fails in ReadNumber, which takes no empty text.
  if ((Text.compare (0, Prefix.size (), Prefix) != 0) || (Text.size () > Prefix.size () + 9)) {
    return std::nullopt;
  }
  return ReadNumber (Text.substr (Prefix.size ()), false);
}

// Fills a LinuxReport it does not own, which must outlive it. Read is called once per parsed line,
// in the order of the report, because duplicate checks and the `done` check depend on what came
// before; Finish comes last, for the checks that need the whole report. A problem never stops the
// reader: it is recorded through Damaged and the handlers keep what they can.
class Reader {
 public:
  explicit Reader (LinuxReport &Report)
      : mReport (Report) {}

  void Read (const json &E, std::size_t Line);
  void Finish ();

  // Unreadable is true when a whole line could not be taken, and the caller then passes its Text
  // too; it is false for a line that was parsed but has a field, name or position that does not
  // fit.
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
  void MemoryDevice (const json &E, std::size_t Line);
  void Port (const json &E, std::size_t Line);
  void TopologyDecoder (const json &E, std::size_t Line);
  void MemoryPlan (const json &E, std::size_t Line);
  void MemoryStep (const json &E, std::size_t Line);
  void MemoryRegion (const json &E, std::size_t Line);
  void MemoryRecords (const json &E, std::size_t Line);
  void MemoryQos (const json &E, std::size_t Line);
  void DecoderQos (const json &E, std::size_t Line);
  void AcpiDebug (const json &E, std::size_t Line);
  void QosLog (const json &E, std::size_t Line);
  void Unknown (const json &E, std::size_t Line);

 private:
  // A string field; a missing or other one is a damaged field.
  std::optional<std::string> Field (const json &E, std::size_t Line, const char *Key)
  {
    // An empty string is present and is returned as such; whether it is acceptable is for each
    // handler to decide.
    auto It = E.find (Key);
    if ((It == E.end ()) || !It->is_string ()) {
      Damaged (Line, false, mKind + "." + Key + ": " + ((It == E.end ()) ? "missing" : "not a string"));
      return std::nullopt;
    }
    return It->get<std::string> ();
  }

  std::optional<uint64_t> Count (const json &E, std::size_t Line, const char *Key)
  {
    auto It = E.find (Key);
    // Only a JSON number without sign or fraction passes; "5" in quotes, -1 and 1.5 are all
    // damaged fields.
    if ((It == E.end ()) || !It->is_number_unsigned ()) {
      Damaged (Line, false, mKind + "." + Key + ": " + ((It == E.end ()) ? "missing" : "not a number of 0 or more"));
      return std::nullopt;
    }
    return It->get<uint64_t> ();
  }

  LinuxReport            &mReport;
  std::string             mKind;  ///< of the line being read, for messages
  // Set only when a cedt line's hex was accepted, to name that line if a second one comes.
  std::size_t             mCedtLine = 0;
  std::size_t             mDoneLine = 0;
  // Stays empty when there is no `done` line or its count is damaged; Finish then skips the
  // comparison.
  std::optional<uint64_t> mDoneDecoders;
};

// Maps a kind to its handler. Two kinds may share one, and mKind then tells them apart in the
// messages.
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
  { "memdev", &Reader::MemoryDevice },
  { "port", &Reader::Port },
  { "endpoint-decoder", &Reader::TopologyDecoder },
  { "port-decoder", &Reader::TopologyDecoder },
  { "memory-plan", &Reader::MemoryPlan },
  { "memory-step", &Reader::MemoryStep },
  { "memory-region", &Reader::MemoryRegion },
  { "memory-records", &Reader::MemoryRecords },
  { "memdev-qos", &Reader::MemoryQos },
  { "decoder-qos", &Reader::DecoderQos },
  { "acpi-debug", &Reader::AcpiDebug },
  { "qos-log", &Reader::QosLog },
};

// E must have a "kind" string, which ParseLinuxReport checks first: operator[] on a const json
// object must not be given a missing key.
void
Reader::Read (const json &E, std::size_t Line)
{
  const std::string Kind = E["kind"].get<std::string> ();
  mKind                  = Kind;
  // `done` ends the report, so a later line is recorded as damage and not handled. Returning
  // before LastKind is set keeps it at "done".
  if (mReport.Done) {
    Damaged (Line, false, "a " + Quoted (Kind) + " line after `done` (line " + std::to_string (mDoneLine) + ")");
    return;
  }
  // Set before the handler runs, so it also names kinds that are unknown or whose line turns out
  // damaged.
  mReport.LastKind = Kind;
  for (const LineKind &K : LineKinds) {
    if (Kind == K.Name) {
      (this->*K.Read) (E, Line);
      return;
    }
  }
  Unknown (E, Line);
}

// The failure is recorded even when its fields are damaged, with "?" for the module, so a failed
// insmod is not lost to a bad field.
void
Reader::InsmodFailed (const json &E, std::size_t Line)
{
  auto Module  = Field (E, Line, "module");
  auto Message = Field (E, Line, "message");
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
  // The first line for a decoder wins. The test has to come before the operator[] below, which
  // would create the entry.
  if (mReport.Decoders.count (*K) != 0) {
    Damaged (Line, false, "name: " + *Name + " again (first on line " + std::to_string (mReport.Decoders[*K].Line) + ")");
    return;
  }
  // The entry exists from here on whatever its attributes hold, so a decoder with damaged
  // attributes still counts in Finish and still satisfies its decoder-qos line.
  LinuxDecoder &D = mReport.Decoders[*K];
  D.Line          = Line;
  D.Index         = *K;
  for (const AttributeRow &A : DecoderAttributes) {
    auto Text = Field (E, Line, A.Name);
    if (!Text) {
      continue;
    }
    // Keeps the raw text beside the canonical value. An unreadable attribute is stored with its
    // text and no value, while a missing one gets no entry in Attributes at all.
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
  // Counts each iomem line, including those refused below, so it can be larger than the number of
  // windows in Iomem.
  mReport.IomemLines++;
  // All three fields are read before the name is tested, so that one line reports each of its
  // missing fields.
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
  // Value refers into the stored entry, so the loop writes to the report directly. An end that is
  // missing or does not read stays empty, and the other is still kept.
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
    mReport.LogLines++;
    if (mReport.Log.size () < MaxLogKept) {
      mReport.Log.push_back (*Text);
    }
  }
}

void
Reader::Cedt (const json &E, std::size_t Line)
{
  // Tests for an accepted table, not for an earlier line: if the first cedt line had damaged hex,
  // a later good one is still taken.
  if (mReport.Cedt) {
    Damaged (Line, false, "a second cedt line (the first on line " + std::to_string (mCedtLine) + ")");
    return;
  }
  auto Hex = Field (E, Line, "hex");
  if (!Hex) {
    return;
  }
  // The text is checked before FromHex converts it, and nothing of the line is stored until it has
  // passed.
  if (auto Problem = HexProblem (*Hex)) {
    Damaged (Line, false, "hex: " + *Problem);
    return;
  }
  mCedtLine    = Line;
  mReport.Cedt = FromHex (*Hex);
  // How many CEDTs the XSDT listed; an older init does not say.
  if (E.contains ("tables")) {
    mReport.CedtTables = Count (E, Line, "tables");
  }
  // The kernel's "ACPI: CEDT <address> ..." line; an older init does not give it.
  if (E.contains ("address")) {
    auto Address = Field (E, Line, "address");
    if (!Address) {
      return;
    }
    mReport.CedtAddressText = *Address;
    // An empty address is no damage; it only leaves CedtAddress unset. The text is stored in
    // either case, also when it does not read as hex.
    if (!Address->empty ()) {
      mReport.CedtAddress = ReadNumber (*Address, true);
      if (!mReport.CedtAddress) {
        Damaged (Line, false, "address: " + Quoted (*Address) + " is not a hex number");
      }
    }
  }
}

void
Reader::Done (const json &E, std::size_t Line)
{
  // Set before the fields are read, so a `done` line with damaged fields still closes the report.
  mReport.Done     = true;
  mDoneLine        = Line;
  mDoneDecoders    = Count (E, Line, "decoders");
  mReport.WaitedMs = Count (E, Line, "waited_ms");
  if (auto Settled = Field (E, Line, "settled")) {
    // Settled is stored only when it is one of these words; for other text it keeps its initial
    // state and the line is damaged.
    static const std::set<std::string> States = { "bound", "refused", "no-driver", "no-device", "timeout" };
    if (States.count (*Settled) == 0) {
      Damaged (Line, false, "done.settled: " + Quoted (*Settled) + " is not bound, refused, no-driver, no-device or timeout");
    } else {
      mReport.Settled = *Settled;
    }
  }
}

// The topology lines are compared with a reference boot's as they are; here
// only their names are read, and each device's host bridge (for its QoS
// class, which a window over that bridge must carry).
void
Reader::MemoryDevice (const json &E, std::size_t Line)
{
  auto Pci = Field (E, Line, "pci");
  if (!Pci) {
    return;
  }
  // Each line with a pci string counts, whether or not its host bridge below is usable.
  mReport.MemoryDevices++;
  auto It = E.find ("host_bridge");
  // A missing or odd host_bridge is passed over without a damage entry; the device then has no
  // entry in the map.
  if ((It == E.end ()) || !It->is_string () || (Pci->size () > 64) || (mReport.MemoryDeviceBridges.size () >= MaxLogKept)) {
    return;
  }
  // A UID in decimal, as the init reads it from sysfs; anything else is no bridge of ours.
  const std::string Uid = It->get<std::string> ();
  // The digit test refuses the signs and leading spaces that stoull would accept, and ten digits
  // always fit 64 bits, so stoull cannot throw here.
  if (!Uid.empty () && (Uid.size () <= 10) && (Uid.find_first_not_of ("0123456789") == std::string::npos)) {
    mReport.MemoryDeviceBridges[*Pci] = std::stoull (Uid);
  }
}

void
Reader::Port (const json &E, std::size_t Line)
{
  if (Field (E, Line, "uport")) {
    mReport.Ports++;
  }
}

// The result is dropped on purpose: the call is there for the damage entry Field makes when the
// index is missing or not a string.
void
Reader::TopologyDecoder (const json &E, std::size_t Line)
{
  Field (E, Line, "index");
}

// "0,2": the windows of this boot's memory step, each decimal.
void
Reader::MemoryPlan (const json &E, std::size_t Line)
{
  // MemoryPlan is set only from a list that read well, so a damaged first line does not block a
  // later one. A plan of no windows, "", counts as a plan.
  if (mReport.MemoryPlan) {
    Damaged (Line, false, "a second memory-plan line");
    return;
  }
  auto Windows = Field (E, Line, "windows");
  if (!Windows) {
    return;
  }
  auto List = ReadValue (ValueKind::List, *Windows);
  if (!List) {
    Damaged (Line, false, "memory-plan.windows: " + Quoted (*Windows) + " is not a list of decimal numbers");
    return;
  }
  mReport.MemoryPlan = *List;
  // Walks the canonical list, not the raw text, so each item is known to be digits of at most 32
  // bits and stoull needs no check: "0,2" gives windows 0 and 2.
  for (std::size_t At = 0; At < List->size ();) {
    std::size_t Comma = List->find (',', At);
    std::size_t End   = (Comma == std::string::npos) ? List->size () : Comma;
    mReport.MemoryWindows.push_back (std::size_t (std::stoull (List->substr (At, End - At))));
    At = End + 1;
  }
}

// A window field: a decimal number as text.
std::optional<uint64_t>
WindowOf (const std::optional<std::string> &Text)
{
  // Missing and unreadable text both become nullopt, so callers make one test. For a missing field
  // the caller's message then follows the one Field already recorded.
  return Text ? ReadNumber (*Text, false) : std::nullopt;
}

void
Reader::MemoryStep (const json &E, std::size_t Line)
{
  auto Window  = WindowOf (Field (E, Line, "window"));
  auto Step    = Field (E, Line, "step");
  auto Status  = Count (E, Line, "status");
  auto Message = Field (E, Line, "message");
  // Status is a JSON number while window is text. The message is not required: without it the step
  // is kept with an empty one.
  if (!Window || !Step || !Status) {
    Damaged (Line, false, "memory-step: no window, step or status");
    return;
  }
  // Steps are appended in report order with no duplicate test, since one window can have several.
  mReport.MemorySteps.push_back ({ Line, *Window, *Step, *Status, Message.value_or ("") });
}

void
Reader::MemoryRegion (const json &E, std::size_t Line)
{
  auto Window = WindowOf (Field (E, Line, "window"));
  if (!Window) {
    Damaged (Line, false, "memory-region.window: not a decimal number");
    return;
  }
  if (mReport.MemoryRegions.count (*Window) != 0) {
    Damaged (Line, false, "memory-region: window " + std::to_string (*Window) + " again");
    return;
  }
  // Built aside and stored at the end. Damaged fields leave their members empty, but the region is
  // stored all the same, so its window still shows as reported.
  LinuxMemoryRegion R;
  R.Line    = Line;
  R.Region  = Field (E, Line, "region").value_or ("");
  R.Targets = Field (E, Line, "targets").value_or ("");
  R.Device  = Field (E, Line, "device").value_or ("");
  const struct {
    const char              *Key;
    std::optional<uint64_t> &Value;
  } Hex[] = { { "start", R.Start }, { "size", R.Size }, { "namespace_start", R.NamespaceStart } };
  for (const auto &H : Hex) {
    if (auto Text = Field (E, Line, H.Key)) {
      H.Value = ReadNumber (*Text, true);
      if (!H.Value) {
        Damaged (Line, false, std::string ("memory-region.") + H.Key + ": " + Quoted (*Text) + " is not a hex number");
      }
    }
  }
  // These three are JSON numbers, unlike the addresses and sizes above, which come as hex text.
  R.First                        = Count (E, Line, "first");
  R.Stride                       = Count (E, Line, "stride");
  R.Records                      = Count (E, Line, "records");
  mReport.MemoryRegions[*Window] = R;
}

void
Reader::MemoryRecords (const json &E, std::size_t Line)
{
  auto Window = WindowOf (Field (E, Line, "window"));
  if (!Window) {
    Damaged (Line, false, "memory-records.window: not a decimal number");
    return;
  }
  LinuxMemoryRecords R;
  // As with a region, the entry is stored even when a count is damaged; that count is then empty,
  // not 0.
  R.Line                         = Line;
  R.Written                      = Count (E, Line, "written");
  R.ReadBack                     = Count (E, Line, "read_back");
  R.Message                      = Field (E, Line, "message").value_or ("");
  mReport.MemoryRecords[*Window] = R;
}

// A QoS class as Linux prints it: a decimal number (a QTG id is 16 bits in the CFMWS).
std::optional<uint64_t>
ReadQosClass (const std::string &Text)
{
  auto Value = ReadNumber (Text, false);
  // 65535 is the largest class accepted; 65536 reads as a number but gives nullopt.
  return (Value && (*Value <= UINT16_MAX)) ? Value : std::nullopt;
}

void
Reader::MemoryQos (const json &E, std::size_t Line)
{
  auto Pci = Field (E, Line, "pci");
  if (!Pci) {
    return;
  }
  // "0000:0d:00.0"; a path at most a few of those long.
  if (Pci->empty () || (Pci->size () > 64)) {
    Damaged (Line, false, "memdev-qos.pci: " + Quoted (*Pci) + " is no PCI path");
    return;
  }
  // Only a line that passes all the checks is stored, so a damaged line does not make a later good
  // one for the same device a duplicate.
  if (auto Seen = mReport.MemoryQos.find (*Pci); Seen != mReport.MemoryQos.end ()) {
    Damaged (Line, false, "memdev-qos: " + ShownLine (*Pci) + " again (first on line " + std::to_string (Seen->second.Line) + ")");
    return;
  }
  LinuxMemoryQos Qos;
  Qos.Line = Line;
  auto It  = E.find ("qos_class");
  if (It == E.end ()) {
    Damaged (Line, false, "memdev-qos.qos_class: missing");
    return;
  }
  // Null is a valid answer: the device is stored with QosClass unset. That differs from a missing
  // key, which is damage and stores nothing.
  if (!It->is_null ()) {
    if (!It->is_string ()) {
      Damaged (Line, false, "memdev-qos.qos_class: neither a string nor null");
      return;
    }
    Qos.QosClass = ReadQosClass (It->get<std::string> ());
    if (!Qos.QosClass) {
      Damaged (Line, false, "memdev-qos.qos_class: " + Quoted (It->get<std::string> ()) + " is not a decimal number of 16 bits");
      return;
    }
  }
  mReport.MemoryQos[*Pci] = Qos;
}

void
Reader::DecoderQos (const json &E, std::size_t Line)
{
  auto Name = Field (E, Line, "name");
  auto Text = Field (E, Line, "qos_class");
  if (!Name || !Text) {
    return;
  }
  auto K = NumberAfter (*Name, "decoder0.");
  if (!K) {
    Damaged (Line, false, "decoder-qos.name: " + Quoted (*Name) + " is not decoder0.K");
    return;
  }
  // Whether decoder K itself is in the report is not asked here, as its line may still follow;
  // Finish checks that.
  if (auto Seen = mReport.DecoderQos.find (*K); Seen != mReport.DecoderQos.end ()) {
    Damaged (Line, false, "decoder-qos: " + *Name + " again (first on line " + std::to_string (Seen->second.Line) + ")");
    return;
  }
  auto Qos = ReadQosClass (*Text);
  if (!Qos) {
    Damaged (Line, false, "decoder-qos.qos_class: " + Quoted (*Text) + " is not a decimal number of 16 bits");
    return;
  }
  mReport.DecoderQos[*K] = { Line, *Qos };
}

// The QTG _DSM's line, a string the kernel shows in double quotes:
// "CXLM _DSM RL <ps> WL <ps> RB <MB/s> WB <MB/s> ids <id>...", ids larger
// first (none when no QTG passed). Nullopt with the reason for other text.
constexpr std::size_t MaxDsmIds = 256;  // a QTG table holds 255

// Cuts the quoted text into words, holds the first 11 against a fixed pattern and reads the rest
// as ids. So "CXLM _DSM RL 100 WL 200 RB 300 WB 400 ids 2 1", with its quotes, gives latencies 100
// and 200, bandwidths 300 and 400, and ids 2 and 1 in the order of the text. Problem is set only
// when the result is nullopt.
std::optional<LinuxDsmCall>
ReadDsmLine (const std::string &Text, std::string &Problem)
{
  // The size test comes first because front and back need a non-empty string, and because a single
  // quote would otherwise count as both the opening and the closing one.
  if ((Text.size () < 2) || (Text.front () != '"') || (Text.back () != '"')) {
    Problem = "not a string in double quotes";
    return std::nullopt;
  }
  std::vector<std::string> Words;
  for (std::size_t At = 1; At < Text.size () - 1;) {
    // When no space is left, find gives npos and min turns that into the position of the closing
    // quote, which ends the last word.
    std::size_t Space = std::min (Text.find (' ', At), Text.size () - 1);
    // Two spaces in a row give an empty stretch, which is skipped and makes no word.
    if (Space > At) {
      // Tested before the push, so Words never grows past the 11 fixed words and 256 ids, however
      // long the text is.
      if (Words.size () == 11 + MaxDsmIds) {
        Problem = "more than " + std::to_string (MaxDsmIds) + " ids";
        return std::nullopt;
      }
      Words.push_back (Text.substr (At, Space - At));
    }
    At = Space + 1;
  }
  // A nullptr marks a place where a number stands; the name just before it is its label in
  // messages.
  static const char *const Names[] = { "CXLM", "_DSM", "RL", nullptr, "WL", nullptr, "RB", nullptr, "WB", nullptr, "ids" };
  LinuxDsmCall             Call;
  // In the order of the pattern. The numbers stand at words 3, 5, 7 and 9 counted from 0, and I /
  // 2 - 1 turns these into 0, 1, 2 and 3, so a change to Names must keep this spacing.
  uint64_t *const          Input[] = { &Call.ReadLatency, &Call.WriteLatency, &Call.ReadBandwidth, &Call.WriteBandwidth };
  for (std::size_t I = 0; I < 11; I++) {
    if (I >= Words.size ()) {
      Problem = "it ends before " + std::string (Names[I] ? Names[I] : "a number");
      return std::nullopt;
    }
    if (Names[I] != nullptr) {
      if (Words[I] != Names[I]) {
        Problem = "word " + std::to_string (I + 1) + " is " + Quoted (Words[I]) + ", not " + Names[I];
        return std::nullopt;
      }
      continue;
    }
    auto Value = ReadNumber (Words[I], false);
    if (!Value) {
      Problem = std::string (Names[I - 1]) + " " + Quoted (Words[I]) + " is not a decimal number";
      return std::nullopt;
    }
    *Input[I / 2 - 1] = *Value;
  }
  for (std::size_t I = 11; I < Words.size (); I++) {
    auto Id = ReadQosClass (Words[I]);
    if (!Id) {
      Problem = "id " + Quoted (Words[I]) + " is not a decimal number of 16 bits";
      return std::nullopt;
    }
    Call.Ids.push_back (*Id);
  }
  return Call;
}

void
Reader::AcpiDebug (const json &E, std::size_t Line)
{
  auto Text = Field (E, Line, "text");
  if (!Text) {
    return;
  }
  mReport.AcpiDebugLines++;
  if (mReport.AcpiDebug.size () < MaxLogKept) {
    mReport.AcpiDebug.push_back (*Text);
  }
  // Other AML may store into Debug too: the _DSM's lines are those it begins.
  const std::string Begins = "\"CXLM _DSM";
  // Text that does not begin this way is not damage: it is counted and kept above, and left at
  // that.
  if (Text->compare (0, Begins.size (), Begins) != 0) {
    return;
  }
  std::string Problem;
  auto        Call = ReadDsmLine (*Text, Problem);
  if (!Call) {
    Damaged (Line, false, "acpi-debug.text: " + Quoted (*Text) + " is not the QTG _DSM's line: " + Problem);
    return;
  }
  // ReadDsmLine sees only the text, so the line number is filled in here.
  Call->Line = Line;
  // The text is parsed even when the lists are full, so a malformed _DSM line is still reported
  // after the first 200.
  if (mReport.DsmCalls.size () < MaxLogKept) {
    mReport.DsmCalls.push_back (*Call);
  }
}

void
Reader::QosLog (const json &E, std::size_t Line)
{
  auto Text = Field (E, Line, "text");
  if (!Text) {
    return;
  }
  mReport.QosLogLines++;
  if (mReport.QosLog.size () < MaxLogKept) {
    mReport.QosLog.push_back (*Text);
  }
}

void
Reader::Unknown (const json &E, std::size_t)
{
  // Makes one line of text from any object: kind "x" with n 3 and s "a" becomes "x: n=3 s=a".
  // Strings go in bare, other values as their JSON text, and the keys come in sorted order because
  // json keeps its objects sorted. An unknown kind is not damage.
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
  // A root decoder's QoS class is one of a decoder the report has.
  for (const auto &[K, Qos] : mReport.DecoderQos) {
    if (mReport.Decoders.count (K) == 0) {
      Damaged (Qos.Line, false, "decoder-qos: decoder0." + std::to_string (K) + " has no decoder line");
    }
  }
  // Decoders holds only accepted lines, so a decoder line refused for its name or as a repeat also
  // shows up as a difference here.
  if (mDoneDecoders && (*mDoneDecoders != mReport.Decoders.size ())) {
    Damaged (mDoneLine, false, "done.decoders: " + std::to_string (*mDoneDecoders) + ", but the report has " + std::to_string (mReport.Decoders.size ()) + " decoder lines");
  }
}

}  // namespace

// Takes the report line by line and always returns a LinuxReport: what could not be read is listed
// in Damaged, with line numbers counted from 1 and blank lines included in the numbering.
LinuxReport
ParseLinuxReport (const std::string &Text)
{
  LinuxReport              Report;
  Reader                   R (Report);
  std::vector<std::string> Lines = SplitLines (Text);
  for (std::size_t I = 0; I < Lines.size (); I++) {
    const std::string &Line   = Lines[I];
    const std::size_t  Number = I + 1;
    if (Line.find_first_not_of (" \t") == std::string::npos) {
      continue;
    }
    // The line that passes the limit is itself counted, so Lines ends at 65537 in that case. The
    // loop stops but Finish still runs on what was read.
    if (++Report.Lines > MaxLines) {
      R.Damaged (Number, true, "more than " + std::to_string (MaxLines) + " lines: the rest is not read", Line);
      break;
    }
    // Tested before parsing, so an oversized line costs no JSON work; only that line is skipped.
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
    // This is what lets Reader::Read take the kind without a check of its own.
    if ((Kind == E.end ()) || !Kind->is_string ()) {
      R.Damaged (Number, true, "no \"kind\" string", Line);
      continue;
    }
    R.Read (E, Number);
  }
  // Has to follow the last line, since decoder and decoder-qos lines may come in either order and
  // the decoder count is final only now.
  R.Finish ();
  return Report;
}

}  // namespace CxlPlatformTool
