/** @file
  The start-up inputs of a description: the static pointer table and the
  three host-data sections, given as bytes or generated from a seed.
**/
#include "DescriptionReader.h"

namespace CxlPlatformTool {

namespace Description {

namespace {

// A host-data GUID HOB: 24-byte header, payload padded to 8 bytes.
std::size_t
PaddedHobLength (std::size_t Payload)
{
  // Adding 7 before the division rounds up to a multiple of 8: a 643-byte payload gives 667 with
  // its header and pads to 672, while 504 gives exactly 528.
  return (24 + Payload + 7) / 8 * 8;
}

// Settles the byte count first, from pattern or bytes, and then holds both forms to the same
// length checks. Index picks the required size from HostDataSectionSizes; messages number sections
// from 1.
std::optional<HostDataSection>
ReadHostDataSection (const Checker &C, const json &Value, const std::string &Path, std::size_t Index)
{
  if (Value.is_null ()) {
    return std::nullopt;
  }
  // Object below refuses non-objects too; checking here lets the message mention null as a choice.
  if (!Value.is_object ()) {
    C.Fail (Path, "expected an object, or null to leave the HOB out, got " + TypeName (Value));
  }
  C.Object (Value, Path, { "pattern", "bytes", "length", "short" });
  const std::size_t Size   = HostDataSectionSizes[Index];
  const json       *Seed   = Checker::Optional (Value, "pattern");
  const json       *Hex    = Checker::Optional (Value, "bytes");
  const json       *Length = Checker::Optional (Value, "length");
  // Equal when both keys are absent or both are given, so one test refuses either case.
  if ((Seed == nullptr) == (Hex == nullptr)) {
    C.Fail (Path, "give exactly one of pattern (a seed 0..255) or bytes (hex)");
  }

  HostDataSection Section;
  if (const json *Short = Checker::Optional (Value, "short")) {
    Section.Short = C.Bool (*Short, Path + ".short");
  }
  // Stays empty for a pattern without length. Count is then Size, and the one check that can still
  // fail, the one for short, names its own path.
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
  // Padding can bring a short payload back to full size. For the 643-byte section, 641 bytes pad
  // to a 672-byte HOB, which covers the 667 needed, so they are refused; 640 bytes make 664 and
  // pass, and Most comes out as 640.
  if (Section.Short && (PaddedHobLength (Count) >= 24 + Size)) {
    std::size_t Most = (24 + Size - 1) / 8 * 8 - 24;
    C.Fail (LengthPath, Bytes + " pad to a " + std::to_string (PaddedHobLength (Count)) + "-byte HOB, which still holds the " + std::to_string (Size) + "-byte section; a short one has at most " + std::to_string (Most));
  }
  // Generated only now, when Count is known to be no more than Size.
  if (Seed != nullptr) {
    Section.Bytes = PatternBytes (From, Count);
  }
  return Section;
}

}  // namespace

std::vector<uint8_t>
ReadStaticPointerTable (const Checker &C, const json &Value)
{
  const std::string Path = "static_pointer_table";
  C.Object (Value, Path, { "size", "bytes" });
  const json *Size  = Checker::Optional (Value, "size");
  const json *Bytes = Checker::Optional (Value, "bytes");
  if ((Size == nullptr) == (Bytes == nullptr)) {
    C.Fail (Path, "give exactly one of size (a generated payload) or bytes (hex)");
  }
  if (Size != nullptr) {
    uint64_t Count = C.Ranged (*Size, Path + ".size", StaticPointerTableMinSize, StaticPointerTableMaxSize);
    return PatternBytes (StaticPointerTableSeed, std::size_t (Count));
  }
  // Only the upper limit applies to explicit bytes; the minimum of 8 holds for size alone.
  return C.HexBytes (*Bytes, Path + ".bytes", StaticPointerTableMaxSize);
}

std::array<std::optional<HostDataSection>, 3>
ReadHostData (const Checker &C, const json &Value)
{
  C.Object (Value, "host_data", { "sections" });
  const std::string Path = "host_data.sections";
  const json       &List = C.Array (C.Required (Value, "host_data", "sections"), Path);
  // The loop below indexes List by the three sections, so the count must match first.
  if (List.size () != HostDataSectionSizes.size ()) {
    C.Fail (Path, std::to_string (List.size ()) + " sections, exactly 3 needed (null leaves that HOB out)");
  }
  std::array<std::optional<HostDataSection>, 3> Sections;
  for (std::size_t I = 0; I < Sections.size (); I++) {
    Sections[I] = ReadHostDataSection (C, List[I], Checker::Element (Path, I), I);
  }
  return Sections;
}

}  // namespace Description

std::vector<uint8_t>
PatternBytes (uint8_t Seed, std::size_t Count)
{
  std::vector<uint8_t> Bytes (Count);
  for (std::size_t I = 0; I < Count; I++) {
    Bytes[I] = uint8_t (Seed + 7 * I + I / 256);
  }
  return Bytes;
}

}  // namespace CxlPlatformTool
