/** @file
  Renders a run for people: what the consumer application saw, stage by
  stage, and the driver's own lines. A run that did not finish ends with
  a failure line naming why.
**/
#include "RunReport.h"

#include "BoundedJson.h"
#include "QemuArguments.h"
#include "RunPlan.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>

namespace CxlPlatformTool {

namespace {

using nlohmann::json;

// UEFI sets the top bit of a 64-bit status for an error, while warnings leave it clear.
// EfiStatusName ORs it with the error number, so EFI_BUFFER_TOO_SMALL is ErrorBit | 5, or
// 0x8000000000000005.
constexpr uint64_t ErrorBit = 0x8000000000000000ULL;

// Digits is the least number of hex digits, padded with zeros and not counting the "0x": Hex
// (0x1C, 4) gives "0x001C". The default of 0 asks for no padding. A longer value is never cut.
std::string
Hex (uint64_t Value, int Digits = 0)
{
  char Text[32];
  std::snprintf (Text, sizeof (Text), "0x%0*" PRIX64, Digits, Value);
  return Text;
}

// A quotient with two decimals, or "n/a" for a zero denominator.
std::string
Ratio (long double Numerator, long double Denominator)
{
  if (Denominator == 0) {
    return "n/a";
  }
  char Text[64];
  std::snprintf (Text, sizeof (Text), "%.2Lf", Numerator / Denominator);
  return Text;
}

// Field readers that tolerate an application that left a field out.
std::optional<uint64_t>
Number (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  // Only a JSON integer counts: a fraction, a boolean or a number written as a string reads as
  // absent, and the renderers then show "?".
  if ((It == Event.end ()) || !It->is_number_integer ()) {
    return std::nullopt;
  }
  return It->get<uint64_t> ();
}

// Takes the value either as a JSON integer or as a "0x" string, because a string carries all 64
// bits of an error status without relying on number handling. It reads other 64-bit values too,
// such as the host-data address.
std::optional<uint64_t>
Status (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  if (It == Event.end ()) {
    return std::nullopt;
  }
  if (It->is_number_integer ()) {
    return It->get<uint64_t> ();
  }
  if (It->is_string ()) {
    // ParseStatus throws on a malformed string. Turning that into nullopt makes a bad status look
    // like an absent one, so one bad field cannot stop the rendering.
    try {
      return ParseStatus (It->get<std::string> ());
    } catch (const std::invalid_argument &) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A missing field and one of another type both give an empty string. HexProblem accepts an empty
// string, so a missing byte field counts as zero bytes and not as damage.
std::string
Text (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  return ((It != Event.end ()) && It->is_string ()) ? It->get<std::string> () : std::string ();
}

// Only a JSON true counts; a missing field, a string or the number 1 gives false.
bool
Flag (const json &Event, const char *Key)
{
  auto It = Event.find (Key);
  return (It != Event.end ()) && It->is_boolean () && It->get<bool> ();
}

// Success is shown by name alone. Other values get the raw number too, for example "EFI_NOT_FOUND
// (0x800000000000000E)", so a code without a name can still be looked up.
std::string
ShowStatus (const std::optional<uint64_t> &Value)
{
  if (!Value) {
    return "(no status)";
  }
  return (*Value == 0) ? EfiStatusName (0) : EfiStatusName (*Value) + " (" + Hex (*Value, 16) + ")";
}

std::string
ShowNumber (const std::optional<uint64_t> &Value)
{
  return Value ? std::to_string (*Value) : std::string ("?");
}

// Groups of 4 bytes, 8 groups a line, so offsets can be counted by eye.
void
HexDump (std::ostream &Out, const std::string &Bytes, const std::string &Indent)
{
  // Bytes is hex text with two characters a byte, so 64 characters make a line of 32 bytes and 8
  // characters a group of 4. Halving Line gives the byte offset: the second line is labelled 0x20.
  // substr shortens an incomplete last group.
  for (std::size_t Line = 0; Line < Bytes.size (); Line += 64) {
    Out << Indent << Hex (Line / 2, 2) << ":";
    for (std::size_t Group = Line; (Group < Line + 64) && (Group < Bytes.size ()); Group += 8) {
      Out << " " << Bytes.substr (Group, 8);
    }
    Out << "\n";
  }
}

// The two events of one window index, gathered until FlushWindows prints them as one entry. Either
// may be missing, and RenderWindow says so or leaves that part out.
struct WindowView {
  std::optional<json> SizeEvent;
  std::optional<json> WindowEvent;
  std::size_t         WindowLine = 0;  ///< COM3 line of WindowEvent
};

// Where a described window sits in the CEDT HOB's records, kept so that a comparison can name the
// place in the description.
struct WindowPlace {
  std::size_t Record;
  std::size_t Slot;
  CfmwsWindow Window;
  bool        FromFirmware;  ///< what QEMU's CEDT gives for the topology
};

// Flattens the records in record and then slot order. The position in the result is the index
// RenderWindow looks up: with 2, 0, 1 and 0 windows in the four records, index 2 is record 2, slot
// 0. D.Cedt is read only when a record holds a window, so HobRecords must give none for a
// description without a CEDT.
std::vector<WindowPlace>
Places (const PlatformDescription &D)
{
  std::vector<WindowPlace>                      All;
  const std::array<std::vector<CfmwsWindow>, 4> Records = HobRecords (D);
  for (std::size_t R = 0; R < Records.size (); R++) {
    for (std::size_t S = 0; S < Records[R].size (); S++) {
      All.push_back ({ R, S, Records[R][S], D.Cedt->FromFirmware.has_value () });
    }
  }
  return All;
}

// Names the fields whose bytes differ from the description's window.
std::string
Differences (const std::vector<uint8_t> &B, const CfmwsWindow &W)
{
  std::string Diff;
  auto        Check = [&] (bool Same, const char *Name) {
    if (!Same) {
      Diff += (Diff.empty () ? "" : ", ");
      Diff += Name;
    }
  };
  // A record has 28 fixed bytes, 4 for each target and 4 more at the end, so two targets make 40
  // bytes.
  Check (B.size () == 32 + 4 * W.Targets.size (), "record size");
  // The description counts base and size in units of 256 MiB, the record in bytes. Widening to 64
  // bits before the shift keeps the high bits: a BaseHpa of 0x10 becomes 0x100000000.
  Check (ReadLe (B, 0, 8) == (uint64_t (W.BaseHpa) << 28), "base");
  Check (ReadLe (B, 8, 8) == (uint64_t (W.WindowSize) << 28), "size");
  Check (ReadLe (B, 16, 1) == W.Ways, "ways");
  Check (ReadLe (B, 17, 1) == W.Arithmetic, "arithmetic");
  Check (ReadLe (B, 20, 4) == W.Granularity, "granularity");
  Check (ReadLe (B, 24, 2) == W.Restrictions, "restrictions");
  Check (ReadLe (B, 26, 2) == W.QtgId, "QTG id");
  bool SameTargets = true;
  // ReadLe yields zero past the end, so a record that is too short cannot cause a read outside the
  // buffer here; its shortage is named as "record size" above.
  for (std::size_t T = 0; T < W.Targets.size (); T++) {
    SameTargets = SameTargets && (ReadLe (B, 28 + 4 * T, 4) == W.Targets[T]);
  }
  Check (SameTargets, "targets");
  return Diff;
}

// Prints one window as far as its events allow, and returns early when it was not fetched, when
// its bytes are damaged or when they are too short. The comparison with the description comes last
// and so needs a complete fixed part.
void
RenderWindow (std::ostream &Out, uint64_t Index, const WindowView &View, const std::vector<WindowPlace> &Described)
{
  Out << "  window " << Index << ":";
  // This leaves the line open on purpose; the fetch result or "not fetched" below ends it.
  if (View.SizeEvent) {
    Out << " size query " << ShowStatus (Status (*View.SizeEvent, "status")) << ", needs " << ShowNumber (Number (*View.SizeEvent, "size")) << " bytes;";
  }
  if (!View.WindowEvent) {
    Out << " not fetched\n";
    return;
  }
  const json &E = *View.WindowEvent;
  Out << " fetch " << ShowStatus (Status (E, "status")) << "\n";
  std::string Raw = Text (E, "bytes");
  // FromHex does not check its input, so this test has to come first. The line number stored with
  // the event leads the reader to the damaged report line.
  if (auto Problem = HexProblem (Raw)) {
    Out << "    (bytes damaged on report line " << View.WindowLine << ": " << *Problem << ")\n";
    return;
  }
  auto Bytes = FromHex (Raw);
  // The targets start at byte 28, so from here on every fixed field lies inside the buffer and no
  // value shown is a zero filled in by ReadLe.
  if (Bytes.size () < 28) {
    Out << "    (" << Bytes.size () << " bytes: too short for a window record)\n";
    HexDump (Out, Raw, "    ");
    return;
  }
  uint64_t Base  = ReadLe (Bytes, 0, 8);
  uint64_t Size  = ReadLe (Bytes, 8, 8);
  auto     Ways  = uint8_t (ReadLe (Bytes, 16, 1));
  auto     Gran  = uint32_t (ReadLe (Bytes, 20, 4));
  auto     Restr = uint16_t (ReadLe (Bytes, 24, 2));
  Out << "    base         " << Hex (Base, 16) << " (" << HumanBytes (Base) << ")\n";
  Out << "    size         " << Hex (Size, 16) << " (" << HumanBytes (Size) << ")\n";
  // Encoded 0 stands for one way, hence the singular. The cast to unsigned makes the stream print
  // a number, since it would print a uint8_t as a character.
  Out << "    interleave   " << DecodeWays (Ways) << " way" << ((Ways == 0) ? "" : "s") << " (encoded " << unsigned (Ways) << "), granularity "
      << DecodeGranularity (Gran) << " (encoded " << Gran << "), arithmetic " << DecodeArithmetic (uint8_t (ReadLe (Bytes, 17, 1))) << "\n";
  Out << "    restrictions " << Hex (Restr, 4) << ": " << DecodeRestrictions (Restr) << "\n";
  Out << "    QTG id       " << ReadLe (Bytes, 26, 2) << "\n";
  Out << "    targets     ";
  // The last 4 bytes of the record are not a target: 40 bytes hold (40 - 32) / 4 = 2. The guard
  // matters for 28 to 31 bytes, where the unsigned subtraction would wrap to a huge count.
  std::size_t Targets = (Bytes.size () >= 32) ? (Bytes.size () - 32) / 4 : 0;
  for (std::size_t T = 0; T < Targets; T++) {
    Out << " " << Hex (ReadLe (Bytes, 28 + 4 * T, 4), 8);
  }
  Out << ((Targets == 0) ? " none\n" : "\n");
  Out << "    record       " << Bytes.size () << " bytes (bytes 18-19 and the last 4 are not written by the driver):\n";
  HexDump (Out, Raw, "      ");
  // A window beyond those described has nothing to be compared with, so it gets no verdict line.
  if (Index < Described.size ()) {
    const WindowPlace &P     = Described[Index];
    std::string        Diff  = Differences (Bytes, P.Window);
    std::string        Where = "cedt.records[" + std::to_string (P.Record) + "][" + std::to_string (P.Slot) + "]";
    // When the windows come from the firmware's CEDT, the description has no record text to point
    // at, so the place is named by QEMU's window instead.
    if (P.FromFirmware) {
      Where = "QEMU's CFMWS for the topology, record " + std::to_string (P.Record) + " slot " + std::to_string (P.Slot);
    }
    Out << "    " << (Diff.empty () ? "as described by " + Where : "DIFFERS from " + Where + " in: " + Diff) << "\n";
  }
}

// The host-data block's size and the bytes of it the driver fills.
constexpr uint64_t HostDataBlockBytes = 0x3000;
// Used only as the total in the "bytes reported" text; it is below the block size of 0x3000, which
// is 12288.
constexpr uint64_t HostDataUsedBytes  = 11827;
constexpr uint64_t FourGiB            = 0x100000000ULL;

// Renders the block in up to three steps: where it is, what memory holds it, and its contents. A
// block that was not found ends after the first step, and a preinstalled one before the contents,
// since the driver built nothing.
void
RenderHostData (std::ostream &Out, const json &E, std::size_t Line)
{
  if (!Flag (E, "found")) {
    Out << "-- host-data block: not found (no image installed the host-data protocol)\n";
    return;
  }
  // Read with Status rather than Number so that an address written as a "0x" string is accepted as
  // well.
  std::optional<uint64_t> Address = Status (E, "address");
  Out << "-- host-data block: found at " << (Address ? Hex (*Address, 16) : std::string ("?"));
  if (Address) {
    // The end is exclusive, so a block at 0xFFFFD000 ends exactly at 4 GiB and still passes, its
    // last byte being 0xFFFFFFFF. Testing the start first also rules out addresses so high that
    // the sum would wrap to a small value and seem to fit.
    bool Below = (*Address < FourGiB) && (*Address + HostDataBlockBytes <= FourGiB);
    Out << ", its 0x3000 bytes end at " << Hex (*Address + HostDataBlockBytes - 1, 16) << ": below 4 GiB " << (Below ? "yes" : "NO");
  }
  Out << "\n";
  std::optional<uint64_t> Type = Number (E, "memory_type");
  if (Type) {
    Out << "  memory type " << DecodeMemoryType (*Type) << ", all 0x3000 bytes in that descriptor: " << (Flag (E, "in_one_descriptor") ? "yes" : "no") << "\n";
  } else {
    Out << "  memory type unknown: no memory-map descriptor holds the address\n";
  }
  if (Flag (E, "preinstalled")) {
    Out << "  the block the application installed, reused by the driver (nothing built)\n";
    return;
  }
  std::string Bytes = Text (E, "bytes");
  if (auto Problem = HexProblem (Bytes)) {
    Out << "  built by the driver from the host-data HOBs; bytes damaged on report line " << Line << ": " << *Problem << "\n";
    return;
  }
  Out << "  built by the driver from the host-data HOBs; " << (Bytes.size () / 2) << " of its " << HostDataUsedBytes << " filled bytes reported";
  if (!Bytes.empty ()) {
    Out << ", first ones:";
    for (std::size_t I = 0; (I < 32) && (I + 1 < Bytes.size ()); I += 2) {
      Out << " " << Bytes.substr (I, 2);
    }
  }
  Out << "\n";
}

}  // namespace

// Why Text is not a byte string of the report (two lower- or upper-case hex digits a byte); nullopt when it is one.
std::optional<std::string>
HexProblem (const std::string &Text)
{
  // Characters are checked before the length, so "12G" is reported as a bad character at position
  // 2, counted from 0, and not as an odd count. The empty string passes.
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

// Tests only for 0-9 and a-f and takes anything else as A-F, so the caller must already have ruled
// out other characters.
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
  // The first digit of a pair is the high half of the byte, so "1F" becomes 0x1F. The bound I + 1
  // keeps the second digit of the pair inside the string.
  for (std::size_t I = 0; I + 1 < Text.size (); I += 2) {
    Bytes.push_back (uint8_t ((HexDigit (Text[I]) << 4) | HexDigit (Text[I + 1])));
  }
  return Bytes;
}

// Replaces each byte outside printable ASCII with \x and two hex digits, so an escape byte in a
// damaged line appears as "\x1b" and does not act on the reader's terminal. Backslashes pass
// unchanged, so the result is for reading and not for converting back.
std::string
Printable (const std::string &Text)
{
  constexpr char Digits[] = "0123456789abcdef";
  std::string    Shown;
  for (char C : Text) {
    // char may be signed, and a byte of 0x80 or more would then be negative, which would break
    // both the range test and the index into Digits.
    auto Byte = static_cast<unsigned char> (C);
    if ((Byte < 0x20) || (Byte > 0x7E)) {
      Shown += std::string ("\\x") + Digits[Byte >> 4] + Digits[Byte & 0xF];
    } else {
      Shown += C;
    }
  }
  return Shown;
}

// The cut is made before escaping, so the limit counts bytes of the original line and no escape is
// split. A line of 250 bytes shows its first 200 and then "... (250 bytes)"; the shown text can be
// longer because an escape takes four characters.
std::string
ShownLine (const std::string &Line)
{
  // Enough of a damaged line to recognise it.
  constexpr std::size_t ShownLineBytes = 200;
  return (Line.size () <= ShownLineBytes) ? Printable (Line) : Printable (Line.substr (0, ShownLineBytes)) + "... (" + std::to_string (Line.size ()) + " bytes)";
}

// Reads Count bytes, lowest first in memory, by starting at the highest and shifting: the bytes 34
// 12 give 0x1234. Bytes past the end count as zero, so callers must check the size where a missing
// field has to differ from a zero one. Count may be at most 8.
uint64_t
ReadLe (const std::vector<uint8_t> &Bytes, std::size_t Offset, int Count)
{
  uint64_t Value = 0;
  for (int I = Count - 1; I >= 0; I--) {
    Value = (Value << 8) | ((Offset + I < Bytes.size ()) ? Bytes[Offset + I] : 0);
  }
  return Value;
}

std::string
DecodeMemoryType (uint64_t Type)
{
  // The position in the table is the UEFI memory type number, so the order must not change and a
  // new name belongs at the end. Conventional memory is at index 7 and is shown as
  // "EfiConventionalMemory (7)".
  static const char *Names[] = {
    "EfiReservedMemoryType",
    "EfiLoaderCode",
    "EfiLoaderData",
    "EfiBootServicesCode",
    "EfiBootServicesData",
    "EfiRuntimeServicesCode",
    "EfiRuntimeServicesData",
    "EfiConventionalMemory",
    "EfiUnusableMemory",
    "EfiACPIReclaimMemory",
    "EfiACPIMemoryNVS",
    "EfiMemoryMappedIO",
    "EfiMemoryMappedIOPortSpace",
    "EfiPalCode",
    "EfiPersistentMemory",
    "EfiUnacceptedMemoryType",
  };
  if (Type < sizeof (Names) / sizeof (Names[0])) {
    return std::string (Names[Type]) + " (" + std::to_string (Type) + ")";
  }
  return "type " + std::to_string (Type);
}

// Measuring the do-nothing driver on both sides evens out a steady drift: with 100 before, 300 for
// the driver and 200 after, the mean is 150 and the result "2.00". Two zero counts give "n/a".
std::string
TimingRatio (uint64_t NoOpBefore, uint64_t Driver, uint64_t NoOpAfter)
{
  // The mean is taken in long double so large counts cannot overflow it.
  return Ratio ((long double)Driver, ((long double)NoOpBefore + (long double)NoOpAfter) / 2);
}

std::string
EfiStatusName (uint64_t Value)
{
  // The error numbers have gaps at 29, 30 and 34. A lookup in a map lets such values fall through
  // to the plain hex form, where an array by index would need fillers.
  static const std::map<uint64_t, const char *> Names = {
    { 0, "EFI_SUCCESS" },
    { 1, "EFI_WARN_UNKNOWN_GLYPH" },
    { 2, "EFI_WARN_DELETE_FAILURE" },
    { 3, "EFI_WARN_WRITE_FAILURE" },
    { 4, "EFI_WARN_BUFFER_TOO_SMALL" },
    { 5, "EFI_WARN_STALE_DATA" },
    { 6, "EFI_WARN_FILE_SYSTEM" },
    { 7, "EFI_WARN_RESET_REQUIRED" },
    { ErrorBit | 1, "EFI_LOAD_ERROR" },
    { ErrorBit | 2, "EFI_INVALID_PARAMETER" },
    { ErrorBit | 3, "EFI_UNSUPPORTED" },
    { ErrorBit | 4, "EFI_BAD_BUFFER_SIZE" },
    { ErrorBit | 5, "EFI_BUFFER_TOO_SMALL" },
    { ErrorBit | 6, "EFI_NOT_READY" },
    { ErrorBit | 7, "EFI_DEVICE_ERROR" },
    { ErrorBit | 8, "EFI_WRITE_PROTECTED" },
    { ErrorBit | 9, "EFI_OUT_OF_RESOURCES" },
    { ErrorBit | 10, "EFI_VOLUME_CORRUPTED" },
    { ErrorBit | 11, "EFI_VOLUME_FULL" },
    { ErrorBit | 12, "EFI_NO_MEDIA" },
    { ErrorBit | 13, "EFI_MEDIA_CHANGED" },
    { ErrorBit | 14, "EFI_NOT_FOUND" },
    { ErrorBit | 15, "EFI_ACCESS_DENIED" },
    { ErrorBit | 16, "EFI_NO_RESPONSE" },
    { ErrorBit | 17, "EFI_NO_MAPPING" },
    { ErrorBit | 18, "EFI_TIMEOUT" },
    { ErrorBit | 19, "EFI_NOT_STARTED" },
    { ErrorBit | 20, "EFI_ALREADY_STARTED" },
    { ErrorBit | 21, "EFI_ABORTED" },
    { ErrorBit | 22, "EFI_ICMP_ERROR" },
    { ErrorBit | 23, "EFI_TFTP_ERROR" },
    { ErrorBit | 24, "EFI_PROTOCOL_ERROR" },
    { ErrorBit | 25, "EFI_INCOMPATIBLE_VERSION" },
    { ErrorBit | 26, "EFI_SECURITY_VIOLATION" },
    { ErrorBit | 27, "EFI_CRC_ERROR" },
    { ErrorBit | 28, "EFI_END_OF_MEDIA" },
    { ErrorBit | 31, "EFI_END_OF_FILE" },
    { ErrorBit | 32, "EFI_INVALID_LANGUAGE" },
    { ErrorBit | 33, "EFI_COMPROMISED_DATA" },
    { ErrorBit | 35, "EFI_HTTP_ERROR" },
  };
  auto It = Names.find (Value);
  return (It != Names.end ()) ? It->second : "status " + Hex (Value, 16);
}

// Accepts "0x" or "0X" and 1 to 16 hex digits, and throws std::invalid_argument for anything else.
// Signs, spaces and bare decimal numbers are refused.
uint64_t
ParseStatus (const std::string &Text)
{
  // The size is tested first, so the indexing that follows stays inside the string. The upper
  // limit of 18 characters keeps the value within 64 bits, so std::stoull cannot throw
  // out_of_range, which Status does not catch.
  if ((Text.size () < 3) || (Text.size () > 18) || (Text[0] != '0') || ((Text[1] != 'x') && (Text[1] != 'X')) || (Text.find_first_not_of ("0123456789abcdefABCDEF", 2) != std::string::npos)) {
    throw std::invalid_argument ("not a status: \"" + Text + "\"");
  }
  return std::stoull (Text.substr (2), nullptr, 16);
}

// A final newline adds no empty line at the end, but blank lines in between are kept, which lets
// RenderRunReport number lines by position: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string>
SplitLines (const std::string &Text)
{
  std::vector<std::string> Lines;
  std::size_t              Start = 0;
  while (Start < Text.size ()) {
    std::size_t End  = Text.find ('\n', Start);
    std::string Line = Text.substr (Start, (End == std::string::npos) ? std::string::npos : End - Start);
    // One carriage return is dropped so that serial output with CR LF endings compares and prints
    // like plain text.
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

// The firmware's own console text comes first on this port. Lines are dropped until one looks like
// an image's debug output; from then on each line that is not empty is kept, whatever its start,
// so continuation lines are not lost.
std::vector<std::string>
ImageLinesOnCom2 (const std::string &Com2)
{
  std::vector<std::string> Lines;
  for (std::string Line : SplitLines (Com2)) {
    // Terminal control sequences (ESC [ ... letter) of the firmware's console.
    std::string Plain;
    for (std::size_t I = 0; I < Line.size (); I++) {
      if ((Line[I] == '\x1b') && (I + 1 < Line.size ()) && (Line[I + 1] == '[')) {
        // Steps over ESC and "[", then up to the closing letter, which the loop's own increment
        // passes: ESC "[2JHi" leaves "Hi". A sequence without a letter uses up the rest of the
        // line.
        I += 2;
        while ((I < Line.size ()) && !std::isalpha (static_cast<unsigned char> (Line[I]))) {
          I++;
        }
        continue;
      }
      Plain += Line[I];
    }
    // Tested on the cleaned text, because a control sequence at the start of the line would
    // otherwise hide the "[" or "ASSERT".
    bool ImageFormat = (Plain.rfind ("[", 0) == 0) || (Plain.rfind ("ASSERT", 0) == 0);
    if (!Plain.empty () && (!Lines.empty () || ImageFormat)) {
      Lines.push_back (Plain);
    }
  }
  return Lines;
}

std::string
HumanBytes (uint64_t Bytes)
{
  static const struct {
    uint64_t    Unit;
    const char *Name;
  } Units[] = {
    { 1ULL << 50, "PiB" },
    { 1ULL << 40, "TiB" },
    { 1ULL << 30, "GiB" },
    { 1ULL << 20, "MiB" },
    { 1ULL << 10, "KiB" },
  };
  // Units run from largest to smallest, so the first that fits is the right one. The fraction is
  // cut, not rounded, and its remainder is below 2^50, so multiplying by 100 stays within 64 bits.
  for (const auto &U : Units) {
    if (Bytes >= U.Unit) {
      // Two decimals at most, trailing zeros dropped: "1.25 TiB", "64 GiB".
      uint64_t    Hundredths = (Bytes % U.Unit) * 100 / U.Unit;
      std::string Text       = std::to_string (Bytes / U.Unit);
      if (Hundredths != 0) {
        char Fraction[8];
        std::snprintf (Fraction, sizeof (Fraction), ".%02" PRIu64, Hundredths);
        std::string F = Fraction;
        // Hundredths is not zero here, so the loop meets a non-zero digit before it could reach
        // the point: ".50" becomes ".5", and ".05" stays.
        while (F.back () == '0') {
          F.pop_back ();
        }
        Text += F;
      }
      return Text + " " + U.Name;
    }
  }
  return std::to_string (Bytes) + " B";
}

// Encodings 0 to 4 are powers of two, from 1 to 16 ways. Encodings 8 to 10 are three times a power
// of two: 3, 6 and 12. Everything else is shown as reserved with its number.
std::string
DecodeWays (uint8_t Encoded)
{
  if (Encoded <= 4) {
    return std::to_string (1u << Encoded);
  }
  if ((Encoded >= 8) && (Encoded <= 10)) {
    return std::to_string (3u << (Encoded - 8));
  }
  return "reserved (" + std::to_string (Encoded) + ")";
}

std::string
DecodeGranularity (uint32_t Encoded)
{
  // Refusing larger values first keeps the shift below small. Encoded 0 is 256 B, 2 is 1 KiB and 6
  // is 16 KiB.
  if (Encoded > 6) {
    return "reserved (" + std::to_string (Encoded) + ")";
  }
  uint32_t Bytes = 256u << Encoded;
  return (Bytes < 1024) ? std::to_string (Bytes) + " B" : std::to_string (Bytes / 1024) + " KiB";
}

std::string
DecodeArithmetic (uint8_t Encoded)
{
  switch (Encoded) {
    case 0:
      return "modulo";
    case 1:
      return "XOR";
    default:
      return "reserved (" + std::to_string (Encoded) + ")";
  }
}

// Lists the set bits from the lowest up. Bits without a name are shown by number and not dropped:
// 0x26 gives "host-only-coherent (Type 3), volatile, bit 5".
std::string
DecodeRestrictions (uint16_t Restrictions)
{
  static const char *Names[] = {
    "device-coherent (Type 2)",
    "host-only-coherent (Type 3)",
    "volatile",
    "persistent",
    "fixed-device-config",
  };
  std::string Text;
  for (unsigned Bit = 0; Bit < 16; Bit++) {
    if ((Restrictions & (1u << Bit)) != 0) {
      Text += (Text.empty () ? "" : ", ");
      Text += (Bit < 5) ? std::string (Names[Bit]) : "bit " + std::to_string (Bit);
    }
  }
  return Text.empty () ? "none" : Text;
}

namespace {

// Events are flat: an object, at most a list in it. Deeper lines are damage,
// and bounding them keeps the generic rendering's dump from recursing.
constexpr std::size_t MaxEventDepth = 8;

// Blocks of events gathered and shown together, where their first event arrives.
enum class Block { None,
                   Windows,
                   Qtg,
                   Sink };

// A COM3 line that is not what the report format says, by line number.
struct DamagedLine {
  // Counted from 1, blank lines included, so that it matches an editor's line number in the COM3
  // log.
  std::size_t Number;
  bool        Unreadable;  ///< not a JSON event at all (else an event with a damaged field)
  std::string Reason;
  std::string Text;
};

// Holds the state of one rendering. RenderRunReport passes each event to Event and each unreadable
// line to Damaged, then calls Finish once. Handlers either print at once or store their event for
// a later Flush, and some also keep facts from which Finish decides whether the run failed.
class Renderer {
 public:
  Renderer (const PlatformDescription &D, std::ostream &Out)
      : mD (D), mOut (Out), mDescribed (Places (D)) {}

  void Event (const json &E, std::size_t Line);
  void Damaged (std::size_t Line, bool Unreadable, const std::string &Reason, const std::string &Text)
  {
    mDamaged.push_back ({ Line, Unreadable, Reason, Text });
  }
  void         Flush (Block Keep);
  RenderResult Finish (const std::string &Com2, std::size_t Events, const std::string &LastKind);

  void App (const json &E, std::size_t);
  void Plan (const json &E, std::size_t);
  void HobList (const json &E, std::size_t);
  void Load (const json &E, std::size_t);
  void Start (const json &E, std::size_t);
  void Protocol (const json &E, std::size_t);
  void Count (const json &E, std::size_t);
  void Size (const json &E, std::size_t);
  void Window (const json &E, std::size_t Line);
  void Beyond (const json &E, std::size_t);
  void Qtg (const json &E, std::size_t);
  void DevicePath (const json &E, std::size_t);
  void DebugMask (const json &E, std::size_t);
  void SetMask (const json &E, std::size_t);
  void Sink (const json &E, std::size_t);
  void Breakpoints (const json &E, std::size_t);
  void Restored (const json &E, std::size_t);
  void Error (const json &E, std::size_t);
  void Done (const json &E, std::size_t);
  void Timing (const json &E, std::size_t);
  void HostData (const json &E, std::size_t Line);
  void FirmwareCedt (const json &E, std::size_t);
  void FirmwareCfmws (const json &E, std::size_t Line);
  void CedtTable (const json &E, std::size_t);
  void Linux (const json &E, std::size_t);
  void LinuxReturned (const json &E, std::size_t);
  void Unknown (const json &E, std::size_t);

  /// What the consumer handed Linux, for the "-- Linux" section.
  const ProtocolTables &Tables () const { return mTables; }

 private:
  void FlushWindows ();
  void FlushQtg ();
  void FlushSink ();

  // The description and the stream are only referenced, so both must outlive the renderer.
  const PlatformDescription     &mD;
  std::ostream                  &mOut;
  std::vector<WindowPlace>       mDescribed;
  // An ordered map, so windows print by index whatever order their events came in, and a size
  // event and a window event with the same index meet in one entry.
  std::map<uint64_t, WindowView> mWindows;
  std::vector<json>              mBeyond;
  std::vector<json>              mQtg;
  std::vector<std::string>       mSink;
  std::vector<DamagedLine>       mDamaged;
  // The first error only, since later ones may follow from it. An empty string means none, as with
  // the two strings below.
  std::string                    mErrorMessage;
  std::string                    mLoadRefused;
  std::string                    mKernelFailure;  ///< the kernel was refused or came back
  bool                           mDone = false;
  // Stays empty until a "breakpoints" event arrives with a count; Finish compares it with the
  // assertions only then.
  std::optional<uint64_t>        mBreakpoints;
  ProtocolTables                 mTables;
};

// One row of the dispatch table. Because the table holds member pointers of a single type, every
// handler takes the line number, even those that do not use it.
struct EventKind {
  const char *Name;
  Block       Gathered;
  const char *HexField;  ///< a byte-string field checked before rendering, or nullptr
  void (Renderer::*Render) (const json &E, std::size_t Line);
};

// Every event of Harness/Formats/REPORT.md; others are shown as they are.
const EventKind EventKinds[] = {
  { "app", Block::None, nullptr, &Renderer::App },
  { "plan", Block::None, nullptr, &Renderer::Plan },
  { "hoblist", Block::None, nullptr, &Renderer::HobList },
  { "load", Block::None, nullptr, &Renderer::Load },
  { "start", Block::None, nullptr, &Renderer::Start },
  { "protocol", Block::None, nullptr, &Renderer::Protocol },
  { "count", Block::None, nullptr, &Renderer::Count },
  { "size", Block::Windows, nullptr, &Renderer::Size },
  { "window", Block::Windows, "bytes", &Renderer::Window },
  { "beyond", Block::Windows, nullptr, &Renderer::Beyond },
  { "qtg", Block::Qtg, nullptr, &Renderer::Qtg },
  { "devicepath", Block::None, nullptr, &Renderer::DevicePath },
  { "debugmask", Block::None, nullptr, &Renderer::DebugMask },
  { "setmask", Block::None, nullptr, &Renderer::SetMask },
  { "sink", Block::Sink, nullptr, &Renderer::Sink },
  { "breakpoints", Block::None, nullptr, &Renderer::Breakpoints },
  { "restored", Block::None, nullptr, &Renderer::Restored },
  { "error", Block::None, nullptr, &Renderer::Error },
  { "done", Block::None, nullptr, &Renderer::Done },
  { "timing", Block::None, nullptr, &Renderer::Timing },
  { "hostdata", Block::None, "bytes", &Renderer::HostData },
  { "firmware-cedt", Block::None, nullptr, &Renderer::FirmwareCedt },
  { "firmware-cfmws", Block::None, "bytes", &Renderer::FirmwareCfmws },
  { "cedt-table", Block::None, "bytes", &Renderer::CedtTable },
  { "linux", Block::None, nullptr, &Renderer::Linux },
  { "linux-returned", Block::None, nullptr, &Renderer::LinuxReturned },
};

// Gathers nothing, so an unknown event first flushes all pending blocks and the output keeps the
// report's order.
const EventKind UnknownKind = { "", Block::None, nullptr, &Renderer::Unknown };

void
Renderer::Event (const json &E, std::size_t Line)
{
  // The caller must have made sure that "event" exists and is a string; operator[] on a const
  // object has no defined result for a missing key.
  const std::string Kind = E["event"].get<std::string> ();
  const EventKind  *Row  = &UnknownKind;
  for (const EventKind &K : EventKinds) {
    if (Kind == K.Name) {
      Row = &K;
      break;
    }
  }
  // Must run before the handler, so that blocks gathered from earlier events are printed ahead of
  // this event's own lines. A run of size, window and beyond events stays together, and the first
  // "qtg" after it prints the windows.
  Flush (Row->Gathered);
  if (Row->HexField != nullptr) {
    // Damage is recorded for Finish and the handler still runs, so the undamaged fields of the
    // event are shown. The line's text is left empty because a damaged field is reported by number
    // and reason only.
    if (auto Problem = HexProblem (Text (E, Row->HexField))) {
      Damaged (Line, false, std::string (Row->HexField) + ": " + *Problem, "");
    }
  }
  (this->*Row->Render) (E, Line);
}

// Shows the gathered blocks other than Keep.
void
Renderer::Flush (Block Keep)
{
  // Block::None equals none of the three, so passing it flushes everything.
  if (Keep != Block::Windows) {
    FlushWindows ();
  }
  if (Keep != Block::Qtg) {
    FlushQtg ();
  }
  if (Keep != Block::Sink) {
    FlushSink ();
  }
}

void
Renderer::FlushWindows ()
{
  for (const auto &[Index, View] : mWindows) {
    RenderWindow (mOut, Index, View, mDescribed);
  }
  for (const json &E : mBeyond) {
    mOut << "  beyond the count: index " << ShowNumber (Number (E, "index")) << " refused with " << ShowStatus (Status (E, "status"))
         << " (size after the call " << ShowNumber (Number (E, "size")) << ")\n";
  }
  // Without clearing, the next flush would print the same windows again, and results from a later
  // load would mix with earlier ones.
  mWindows.clear ();
  mBeyond.clear ();
}

void
Renderer::FlushQtg ()
{
  if (mQtg.empty ()) {
    return;
  }
  mOut << "-- QTG answers\n";
  for (std::size_t I = 0; I < mQtg.size (); I++) {
    const json &E    = mQtg[I];
    // An answer carries no device name; it is matched by its place in the block, which works
    // because the plan puts its queries in device order. Extra answers are numbered.
    std::string Name = (I < mD.MemoryDevices.size ()) ? mD.MemoryDevices[I].Name : "query " + std::to_string (I);
    mOut << "  " << Name << " (RL " << ShowNumber (Number (E, "rl")) << ", WL " << ShowNumber (Number (E, "wl")) << ", RB "
         << ShowNumber (Number (E, "rb")) << ", WB " << ShowNumber (Number (E, "wb")) << "): ";
    auto Final = Status (E, "status");
    // The list and the best id are shown only for a status known to be success. A missing status
    // goes to the other branch and shows as "(no status)".
    if (Final && (*Final == 0)) {
      auto        List   = E.find ("list");
      bool        IsList = (List != E.end ()) && List->is_array ();
      std::string Ids;
      if (IsList) {
        for (const json &Id : *List) {
          Ids += (Ids.empty () ? " " : ", ") + Id.dump ();
        }
      }
      mOut << "QTG" << ((List != E.end ()) && (List->size () == 1) ? "" : "s") << Ids << " (best " << ShowNumber (Number (E, "id")) << ")";
    } else {
      mOut << "no QTG: " << ShowStatus (Final) << ", count " << ShowNumber (Number (E, "count"));
    }
    mOut << "; first call with room for 1: " << ShowStatus (Status (E, "first_status")) << ", count " << ShowNumber (Number (E, "first_count"))
         << "\n";
  }
  mQtg.clear ();
}

void
Renderer::FlushSink ()
{
  if (mSink.empty ()) {
    return;
  }
  // The heading counts the texts received, while the loop below prints lines, so the two numbers
  // can differ.
  mOut << "-- the debug sink received " << mSink.size () << " text" << ((mSink.size () == 1) ? "" : "s") << "\n";
  // A text may span lines (an assertion's starts with one); show each line once.
  for (const std::string &Texts : mSink) {
    for (const std::string &Line : SplitLines (Texts)) {
      if (!Line.empty ()) {
        mOut << "  " << Line << "\n";
      }
    }
  }
  mSink.clear ();
}

void
Renderer::App (const json &E, std::size_t)
{
  mOut << "-- consumer application started (report version " << ShowNumber (Number (E, "version")) << ")\n";
}

void
Renderer::Plan (const json &E, std::size_t)
{
  PlanCounts Built   = CountRunPlan (mD);
  auto       Records = Number (E, "records");
  mOut << "-- plan read: " << ShowNumber (Records) << " records, " << ShowNumber (Number (E, "hobs")) << " HOBs, "
       << ShowNumber (Number (E, "cmos")) << " CMOS bytes";
  // An empty optional never equals a number, so a field the application left out counts as a
  // difference. The difference is only shown here; it does not make the run fail.
  bool Same = (Records == Built.Records) && (Number (E, "hobs") == Built.Hobs) && (Number (E, "cmos") == Built.Cmos);
  mOut << (Same ? " (as built from the description)\n" : " (the description gives " + std::to_string (Built.Records) + " records, " + std::to_string (Built.Hobs) + " HOBs, " + std::to_string (Built.Cmos) + " CMOS bytes)\n");
}

void
Renderer::HobList (const json &E, std::size_t)
{
  mOut << "-- HOB list: firmware's at " << Text (E, "original") << ", new list at " << Text (E, "installed") << " ("
       << ShowNumber (Number (E, "bytes")) << " bytes)\n";
}

void
Renderer::Load (const json &E, std::size_t)
{
  auto S = Status (E, "status");
  mOut << "-- pass " << ShowNumber (Number (E, "pass")) << ": LoadImage " << ShowStatus (S) << "\n";
  // Keeps the first refusal, which Finish ranks above the other failures of a run with events. An
  // event without a status is not taken as a refusal.
  if (S && (*S != 0) && mLoadRefused.empty ()) {
    mLoadRefused = "LoadImage refused the image (pass " + ShowNumber (Number (E, "pass")) + "): " + ShowStatus (S);
  }
}

void
Renderer::Start (const json &E, std::size_t)
{
  mOut << "-- pass " << ShowNumber (Number (E, "pass")) << ": the image's entry point returned " << ShowStatus (Status (E, "status")) << "\n";
}

void
Renderer::Protocol (const json &E, std::size_t)
{
  if (Flag (E, "found")) {
    mOut << "-- CxlPlatformProtocol found: revision " << Hex (Number (E, "revision").value_or (0)) << ", handle " << Text (E, "handle") << "\n";
  } else {
    mOut << "-- CxlPlatformProtocol not found\n";
  }
}

void
Renderer::Count (const json &E, std::size_t)
{
  mOut << "-- CFMWS count " << ShowNumber (Number (E, "count")) << " (" << ShowStatus (Status (E, "status")) << ")\n";
}

void
Renderer::Size (const json &E, std::size_t)
{
  // operator[] creates the entry if the window event has not come yet. A second size event for the
  // same index before the flush replaces the first, and a missing index counts as 0.
  mWindows[Number (E, "index").value_or (0)].SizeEvent = E;
}

void
Renderer::Window (const json &E, std::size_t Line)
{
  WindowView &View = mWindows[Number (E, "index").value_or (0)];
  View.WindowEvent = E;
  View.WindowLine  = Line;
  // The record as the consumer put it into its CEDT: a fetch that succeeded, with readable bytes.
  auto Index = Number (E, "index");
  auto S     = Status (E, "status");
  // Stricter than the display: an event without an index is shown as window 0 but never stored as
  // a record here, so the tables compared with Linux's report hold no guessed entry.
  if (Index && S && (*S == 0) && !HexProblem (Text (E, "bytes"))) {
    mTables.Records[*Index] = FromHex (Text (E, "bytes"));
  }
}

void
Renderer::Beyond (const json &E, std::size_t)
{
  mBeyond.push_back (E);
}

void
Renderer::Qtg (const json &E, std::size_t)
{
  mQtg.push_back (E);
}

void
Renderer::DevicePath (const json &E, std::size_t)
{
  std::string PathText = Text (E, "text");
  mOut << "-- device path on the protocol's handle: " << Text (E, "bytes") << "\n";
  mOut << "  as text: " << (PathText.empty () ? "(no text: the firmware has no device-path-to-text protocol)" : PathText) << "\n";
}

void
Renderer::DebugMask (const json &E, std::size_t)
{
  if (Flag (E, "present")) {
    mOut << "-- Debug Mask protocol on the image handle: mask " << Text (E, "mask") << " (" << ShowStatus (Status (E, "status")) << ")\n";
  } else {
    mOut << "-- Debug Mask protocol: not on the image handle\n";
  }
}

void
Renderer::SetMask (const json &E, std::size_t)
{
  mOut << "-- SetDebugMask " << Text (E, "mask") << ": " << ShowStatus (Status (E, "status")) << "\n";
}

void
Renderer::Sink (const json &E, std::size_t)
{
  mSink.push_back (Text (E, "text"));
}

void
Renderer::Breakpoints (const json &E, std::size_t)
{
  // Stored as an optional, so that "not reported" stays apart from a reported zero.
  mBreakpoints = Number (E, "count");
  mOut << "-- breakpoints caught and returned from: " << ShowNumber (mBreakpoints) << "\n";
}

void
Renderer::Restored (const json &E, std::size_t)
{
  mOut << "-- firmware's HOB list restored: " << ShowStatus (Status (E, "status")) << "\n";
}

void
Renderer::Error (const json &E, std::size_t)
{
  mOut << "-- ERROR at stage " << Text (E, "stage") << ": " << ShowStatus (Status (E, "status")) << ": " << Text (E, "message") << "\n";
  if (mErrorMessage.empty ()) {
    mErrorMessage = "the consumer application failed at stage " + Text (E, "stage") + ": " + ShowStatus (Status (E, "status")) + ": " +
                    Text (E, "message");
  }
}

void
Renderer::Done (const json &, std::size_t)
{
  // Finish treats a report without this as an unfinished run, whatever else it contains.
  mDone = true;
  mOut << "-- done\n";
}

void
Renderer::Timing (const json &E, std::size_t)
{
  mOut << "-- start-up time in time-stamp counter ticks: do-nothing driver " << ShowNumber (Number (E, "noop_before")) << ", this driver "
       << ShowNumber (Number (E, "driver")) << ", do-nothing driver again " << ShowNumber (Number (E, "noop_after")) << "\n";
  auto Before = Number (E, "noop_before");
  auto Driver = Number (E, "driver");
  auto After  = Number (E, "noop_after");
  // The ratio needs all three counts; a missing one gives "n/a" rather than a mean over a single
  // run.
  mOut << "  this driver / mean of the do-nothing runs: "
       << ((Before && Driver && After) ? TimingRatio (*Before, *Driver, *After) : std::string ("n/a")) << "\n";
  // Later consumers also time an image making only the driver's firmware
  // calls, and LoadImage alone.
  if (auto Work = Number (E, "firmware_work")) {
    mOut << "  firmware-work driver (the driver's firmware calls only): " << *Work << " ticks; / mean of the do-nothing runs: "
         << ((Before && After) ? TimingRatio (*Before, *Work, *After) : std::string ("n/a"))
         << "; this driver / firmware-work driver: " << (Driver ? Ratio ((long double)*Driver, (long double)*Work) : std::string ("n/a")) << "\n";
    mOut << "  LoadImage alone: do-nothing driver " << ShowNumber (Number (E, "noop_before_load")) << ", this driver "
         << ShowNumber (Number (E, "driver_load")) << ", firmware-work driver " << ShowNumber (Number (E, "firmware_work_load"))
         << ", do-nothing driver again " << ShowNumber (Number (E, "noop_after_load")) << "\n";
  }
}

void
Renderer::HostData (const json &E, std::size_t Line)
{
  RenderHostData (mOut, E, Line);
}

// Events of later report versions: shown as they are.
void
Renderer::FirmwareCedt (const json &E, std::size_t)
{
  mOut << "-- firmware's CEDT at " << Text (E, "address") << ": " << ShowNumber (Number (E, "length")) << " bytes, " << ShowNumber (Number (E, "chbs"))
       << " CHBS, " << ShowNumber (Number (E, "cfmws")) << " CFMWS; the CEDT HOB's windows are taken from it\n";
}

// A CFMWS subtable as the consumer took it into the HOB (layout: Harness/Formats/REPORT.md).
void
Renderer::FirmwareCfmws (const json &E, std::size_t)
{
  mOut << "  firmware CFMWS " << ShowNumber (Number (E, "index")) << " -> record " << ShowNumber (Number (E, "record")) << " slot "
       << ShowNumber (Number (E, "slot")) << ":";
  auto B = FromHex (Text (E, "bytes"));
  // A CFMWS has 36 fixed bytes, 8 more than the protocol's window record because a header comes
  // first. Base is therefore at 8 instead of 0, and the targets start at 36 instead of 28.
  if (B.size () < 36) {
    mOut << " (" << B.size () << " bytes: too short for a CFMWS)\n";
    return;
  }
  mOut << " base " << Hex (ReadLe (B, 8, 8), 16) << ", size " << Hex (ReadLe (B, 16, 8), 16) << " (" << HumanBytes (ReadLe (B, 16, 8)) << "), "
       << DecodeWays (uint8_t (ReadLe (B, 24, 1))) << " way(s), granularity " << DecodeGranularity (uint32_t (ReadLe (B, 28, 4))) << ", restrictions "
       << Hex (ReadLe (B, 32, 2), 4) << ", QTG id " << ReadLe (B, 34, 2) << ", targets";
  // Targets run to the end of the subtable with no trailing bytes, so 44 bytes give two. The bound
  // skips an incomplete last entry.
  for (std::size_t At = 36; At + 4 <= B.size (); At += 4) {
    mOut << " " << Hex (ReadLe (B, At, 4), 8);
  }
  mOut << "\n";
}

// The CEDT built from the protocol's answers, and whether it replaced the firmware's.
void
Renderer::CedtTable (const json &E, std::size_t)
{
  // Compared as hex text, so the two fields must use the same letter case to match. Both strings
  // are also kept in mTables for the Linux section.
  bool Same             = Text (E, "installed") == Text (E, "bytes");
  mTables.CedtTable     = true;
  mTables.CedtBuilt     = Text (E, "bytes");
  mTables.CedtInstalled = Text (E, "installed");
  mOut << "-- platform CEDT built from the protocol: " << ShowNumber (Number (E, "cfmws")) << " CFMWS, " << ShowNumber (Number (E, "length"))
       << " bytes; firmware's uninstalled " << ShowStatus (Status (E, "uninstall")) << ", ours installed " << ShowStatus (Status (E, "install")) << "; "
       << (Same ? "the installed CEDT is ours" : "the installed CEDT is NOT the one built") << ":\n";
  HexDump (mOut, Text (E, "bytes"), "    ");
}

// The kernel loaded (or not) with its command line, just before `done`.
void
Renderer::Linux (const json &E, std::size_t)
{
  auto        S       = Status (E, "status");
  std::string Path    = Text (E, "path");
  std::string Options = Text (E, "options");
  mOut << "-- Linux kernel " << Path << ": LoadImage " << ShowStatus (S) << "\n";
  // The options are compared whole with the constant used for the plan, so even a changed space is
  // pointed out. A difference is shown but does not count as a failure.
  mOut << "  load options: " << Options << ((Options == LinuxCommandLine) ? " (the plan's command line)" : " (NOT the plan's command line)") << "\n";
  // Unlike in Load, a missing status counts as a refusal here, because nothing then shows that the
  // kernel was loaded.
  if ((!S || (*S != 0)) && mKernelFailure.empty ()) {
    mKernelFailure = "LoadImage refused the kernel " + Path + ": " + ShowStatus (S);
  }
}

// After `done`: the kernel's StartImage came back, so Linux never took over.
void
Renderer::LinuxReturned (const json &E, std::size_t)
{
  std::string Returned = "the kernel returned to the application: " + ShowStatus (Status (E, "status"));
  mOut << "-- " << Returned << "\n";
  // An earlier refusal to load the kernel is the more basic cause, so it is kept.
  if (mKernelFailure.empty ()) {
    mKernelFailure = Returned;
  }
}

void
Renderer::Unknown (const json &E, std::size_t)
{
  mOut << "-- " << E["event"].get<std::string> () << ":";
  for (const auto &Item : E.items ()) {
    if (Item.key () != "event") {
      // Strings are printed without JSON quotes; other values go through dump, which also covers
      // lists and nested objects.
      mOut << " " << Item.key () << "=" << (Item.value ().is_string () ? Item.value ().get<std::string> () : Item.value ().dump ());
    }
  }
  mOut << "\n";
}

RenderResult
Renderer::Finish (const std::string &Com2, std::size_t Events, const std::string &LastKind)
{
  // The report may end inside a gathered block, for instance when the run stops after a few
  // windows. Without this those events would never be shown.
  Flush (Block::None);

  std::vector<std::string> DriverLines = ImageLinesOnCom2 (Com2);
  mOut << "-- lines the images wrote to COM2: " << DriverLines.size () << "\n";
  std::size_t Asserts = 0;
  for (const std::string &Line : DriverLines) {
    mOut << "  " << Line << "\n";
    // Narrower than the test in ImageLinesOnCom2: only a line starting with "ASSERT [" counts as
    // an assertion report, so other lines that start with "ASSERT" are shown but not counted.
    Asserts += (Line.rfind ("ASSERT [", 0) == 0) ? 1 : 0;
  }
  if (mBreakpoints) {
    // Each assertion report ends in a breakpoint; a mismatch means one of them went astray.
    mOut << "-- assertion reports on COM2: " << Asserts << ", breakpoints caught: " << *mBreakpoints
         << ((Asserts == *mBreakpoints) ? "" : " (they differ)") << "\n";
  }
  std::size_t Unreadable = 0;
  for (const DamagedLine &L : mDamaged) {
    if (L.Unreadable) {
      Unreadable++;
      mOut << "-- report line " << L.Number << " is not a JSON event (" << Printable (L.Reason) << "): " << ShownLine (L.Text) << "\n";
    } else {
      mOut << "-- report line " << L.Number << " has a damaged field: " << Printable (L.Reason) << "\n";
    }
  }

  RenderResult Result;
  // The order runs from cause to consequence, and only the first match is reported. A refused
  // image may also leave the report without `done`, so the refusal is tested earlier. Damaged
  // lines come last, as they matter only when the run itself went well.
  if (Events == 0) {
    Result.Failure = "the report is empty: the consumer application never wrote to COM3 (see com1.log)";
  } else if (!mLoadRefused.empty ()) {
    Result.Failure = mLoadRefused;
  } else if (!mErrorMessage.empty ()) {
    Result.Failure = mErrorMessage;
  } else if (!mDone) {
    Result.Failure = "the report ends before `done` (last event: " + LastKind + "): the run did not finish (see com1.log)";
  } else if (!mKernelFailure.empty ()) {
    Result.Failure = mKernelFailure;
  } else if (!mDamaged.empty ()) {
    // The two kinds are counted apart: 3 damaged entries of which 1 is unreadable give "1 report
    // line(s) are not JSON events; 2 report line(s) have a damaged field".
    std::string Parts;
    if (Unreadable != 0) {
      Parts = std::to_string (Unreadable) + " report line(s) are not JSON events";
    }
    if (Unreadable != mDamaged.size ()) {
      Parts += (Parts.empty () ? "" : "; ") + std::to_string (mDamaged.size () - Unreadable) + " report line(s) have a damaged field";
    }
    Result.Failure = Parts;
  }
  Result.Complete = Result.Failure.empty ();
  return Result;
}

}  // namespace

// Renders the COM3 report line by line, then the COM2 lines and the verdict, and last the Linux
// section if a report file is given. A damaged line is noted and skipped, so the events after it
// are still shown.
RenderResult
RenderRunReport (const PlatformDescription &D, const std::string &Com3, const std::string &Com2, std::ostream &Out, const std::optional<LinuxReportFile> &Linux)
{
  Out << "CXL platform run: " << D.Name << " (" << D.File << ")\n";
  if (!D.Summary.empty ()) {
    Out << "  " << D.Summary << "\n";
  }

  Renderer                 R (D, Out);
  std::size_t              Events = 0;
  std::string              LastKind;
  std::vector<std::string> Lines = SplitLines (Com3);
  for (std::size_t I = 0; I < Lines.size (); I++) {
    const std::string &Line   = Lines[I];
    const std::size_t  Number = I + 1;
    // Blank lines are no damage, but they still count in Number.
    if (Line.find_first_not_of (" \t") == std::string::npos) {
      continue;
    }
    BoundedJson Parsed = ParseBoundedJson (Line, MaxEventDepth);
    if (!Parsed.Value) {
      R.Damaged (Number, true, Parsed.Reason, Line);
      continue;
    }
    const json &E    = *Parsed.Value;
    auto        Kind = E.find ("event");  // end () for anything but an object
    if ((Kind == E.end ()) || !Kind->is_string ()) {
      R.Damaged (Number, true, "no \"event\" string", Line);
      continue;
    }
    // Counted only after the checks, so Events and LastKind describe readable events; Finish uses
    // them to tell an empty report from one that broke off.
    Events++;
    LastKind = Kind->get<std::string> ();
    R.Event (E, Number);
  }
  RenderResult Result = R.Finish (Com2, Events, LastKind);
  if (Linux) {
    // Comes after the event loop because the tables are filled by the window and CEDT events. The
    // Linux result can turn Complete to false but never back to true, and it leaves Failure as
    // Finish set it.
    Result.LinuxFailure = RenderLinuxReport (R.Tables (), Linux->Name, Linux->Text, Out);
    Result.Complete     = Result.Complete && Result.LinuxFailure.empty ();
  }
  return Result;
}

}  // namespace CxlPlatformTool
