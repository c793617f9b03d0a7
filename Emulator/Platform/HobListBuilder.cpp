/** @file
  The emulated platform's HOB list builder: HOB lists as real bytes, and
  single HOBs and payloads put together byte by byte.
**/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <EmuHobBuilder.h>

namespace Emu {

namespace {

// Appends HOBs to one growing byte vector and hands out a copy from Build. AddGuidHob and AddHob
// pad to 8 bytes so the next HOB stays aligned, while AddRaw and the free functions put out
// exactly the bytes asked for. Lengths that cannot fit the 16-bit header field end in Misuse,
// which aborts. HOBs appear in the order of the calls, so a handoff HOB meant to lead the list has
// to be added first.
constexpr size_t   kHobAlign       = 8;
constexpr uint32_t kHandoffVersion = 9;

[[noreturn]] void
Misuse (const char *What)
{
  std::fprintf (stderr, "HobListBuilder: %s\n", What);
  std::abort ();
}

size_t
AlignUp (size_t Value)
{
  // Rounds up to a multiple of 8 by clearing the low three bits: 13 becomes 20 and then 16, while
  // 16 becomes 23 and then 16 again.
  return (Value + kHobAlign - 1) & ~(kHobAlign - 1);
}

void
PutHeader (std::vector<uint8_t> &Out, size_t At, uint16_t Type, uint16_t Length)
{
  EFI_HOB_GENERIC_HEADER Header = {};
  Header.HobType                = Type;
  Header.HobLength              = Length;
  // Out must already reach past At by a full header, so callers resize first. The header's
  // reserved field stays zero.
  std::memcpy (Out.data () + At, &Header, sizeof (Header));
}

}  // namespace

HobListBuilder &
HobListBuilder::AddHandoff ()
{
  EFI_HOB_HANDOFF_INFO_TABLE Phit = {};
  Phit.Header.HobType             = EFI_HOB_TYPE_HANDOFF;
  Phit.Header.HobLength           = sizeof (Phit);
  Phit.Version                    = kHandoffVersion;
  const uint8_t *Raw              = reinterpret_cast<const uint8_t *> (&Phit);
  Bytes_.insert (Bytes_.end (), Raw, Raw + sizeof (Phit));
  return *this;
}

HobListBuilder &
HobListBuilder::AddGuidHob (const EFI_GUID &Name, const void *Data, size_t Size)
{
  const size_t Length = AlignUp (sizeof (EFI_HOB_GUID_TYPE) + Size);
  // 0xFFF8 is the largest multiple of 8 that fits in 16 bits. With 24 bytes of header and name,
  // that leaves at most 65504 bytes of data.
  if (Length > 0xFFF8) {
    Misuse ("GUID HOB data too large for a 16-bit HobLength");
  }

  const size_t At = Bytes_.size ();
  // The zero fill becomes the padding. Five data bytes need 24 + 5 = 29, so the HOB takes 32 and
  // ends in three zeros, which a reader going by HobLength sees as data.
  Bytes_.resize (At + Length, 0);
  PutHeader (Bytes_, At, EFI_HOB_TYPE_GUID_EXTENSION, static_cast<uint16_t> (Length));
  std::memcpy (Bytes_.data () + At + sizeof (EFI_HOB_GENERIC_HEADER), &Name, sizeof (Name));
  // An empty vector may hand over a null pointer, and memcpy must not be given one even for zero
  // bytes.
  if (Size != 0) {
    std::memcpy (Bytes_.data () + At + sizeof (EFI_HOB_GUID_TYPE), Data, Size);
  }

  return *this;
}

HobListBuilder &
HobListBuilder::AddGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data)
{
  return AddGuidHob (Name, Data.data (), Data.size ());
}

HobListBuilder &
HobListBuilder::AddHob (uint16_t Type, uint16_t Length)
{
  // Padded so the HOB after it stays aligned; a HOB is at least its header.
  size_t Padded = AlignUp (Length < sizeof (EFI_HOB_GENERIC_HEADER) ? sizeof (EFI_HOB_GENERIC_HEADER) : Length);
  if (Padded > 0xFFF8) {
    Misuse ("HOB length does not fit in 16 bits once aligned");
  }

  const size_t At = Bytes_.size ();
  Bytes_.resize (At + Padded, 0);
  PutHeader (Bytes_, At, Type, static_cast<uint16_t> (Padded));
  return *this;
}

HobListBuilder &
HobListBuilder::AddRaw (const std::vector<uint8_t> &Bytes)
{
  // Nothing is padded or checked, so the next HOB starts wherever these bytes end.
  Bytes_.insert (Bytes_.end (), Bytes.begin (), Bytes.end ());
  return *this;
}

// Length is written as given and not compared with Body, so the header can claim more or less than
// really follows. The four zero bytes are the reserved field.
std::vector<uint8_t>
RawHob (uint16_t Type, uint16_t Length, const std::vector<uint8_t> &Body)
{
  return Cat ({ Le (Type, 2), Le (Length, 2), Le (0, 4), Body });
}

std::vector<uint8_t>
ExactGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data)
{
  // The length is exact, not rounded: five data bytes give 29, where AddGuidHob would write 32.
  const size_t Length = sizeof (EFI_HOB_GUID_TYPE) + Data.size ();
  if (Length > 0xFFFF) {
    Misuse ("GUID HOB data too large for a 16-bit HobLength");
  }

  return RawHob (EFI_HOB_TYPE_GUID_EXTENSION, static_cast<uint16_t> (Length), Cat ({ GuidBytes (Name), Data }));
}

std::vector<uint8_t>
Le (uint64_t Value, size_t Size)
{
  std::vector<uint8_t> Out (Size);
  for (size_t Index = 0; Index < Size; Index++) {
    // Lowest byte first, so 0x1234 in two bytes gives 0x34, 0x12. Size must not exceed 8, as a
    // 64-bit value cannot be shifted by 64 or more.
    Out[Index] = static_cast<uint8_t> (Value >> (8 * Index));
  }

  return Out;
}

std::vector<uint8_t>
Cat (std::initializer_list<std::vector<uint8_t>> Parts)
{
  std::vector<uint8_t> Out;
  for (const std::vector<uint8_t> &Part : Parts) {
    Out.insert (Out.end (), Part.begin (), Part.end ());
  }

  return Out;
}

std::vector<uint8_t>
GuidBytes (const EFI_GUID &Guid)
{
  std::vector<uint8_t> Out (sizeof (Guid));
  std::memcpy (Out.data (), &Guid, sizeof (Guid));
  return Out;
}

// Works on a copy, so the builder can be built again or extended afterwards.
BuiltHobList
HobListBuilder::Build (bool WithEnd) const
{
  // The end HOB goes right after the last HOB added, so the offset of the
  // end is the same with or without it.
  BuiltHobList Out (Bytes_, Bytes_.size ());
  if (WithEnd) {
    const size_t At = Out.size ();
    Out.resize (At + sizeof (EFI_HOB_GENERIC_HEADER), 0);
    PutHeader (Out, At, EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER));
  }

  return Out;
}

}  // namespace Emu
