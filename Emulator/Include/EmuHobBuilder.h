/** @file
  HOB lists for host tests as real bytes: the builder the machine installs
  lists from (Platform/HobListBuilder.cpp), and single HOBs and payloads put
  together byte by byte.
**/
#ifndef EMU_HOB_BUILDER_H_
#define EMU_HOB_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

extern "C" {
#include <PiDxe.h>
}

namespace Emu {

/// The bytes of a built list and the offset of its end: where the builder
/// put the end HOB, or the size of a list built without one. The machine
/// records that end in the PHIT HOB when it installs the list.
class BuiltHobList : public std::vector<uint8_t> {
 public:
  BuiltHobList (std::vector<uint8_t> Bytes, size_t End)
      : std::vector<uint8_t> (std::move (Bytes)), End (End) {}

  size_t End;
};

/// Builds a HOB list as real bytes: each HOB 8-byte aligned, HobLength the
/// padded size, ended by the end HOB (type 0xFFFF, length 8).
class HobListBuilder {
 public:
  /// Starts the list with a PHIT HOB (type 1, 56 bytes), as firmware does.
  HobListBuilder &AddHandoff ();
  /// GUID HOB: header, Name, then Data; HobLength = 24 + Size rounded up to 8.
  HobListBuilder &AddGuidHob (const EFI_GUID &Name, const void *Data, size_t Size);
  HobListBuilder &AddGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data);
  /// A HOB of any other type with Length bytes in all (zero body).
  HobListBuilder &AddHob (uint16_t Type, uint16_t Length);
  /// Raw bytes appended as they are (for malformed lists).
  HobListBuilder &AddRaw (const std::vector<uint8_t> &Bytes);
  /// The bytes, with the end HOB appended unless WithEnd is false; either
  /// way End is Build's own end, not one read back from the HOB lengths.
  BuiltHobList Build (bool WithEnd = true) const;

 private:
  std::vector<uint8_t> Bytes_;
};

//
// Single HOBs and payloads as bytes, for lists the builder would not make
// (unpadded, wrong lengths) and for payloads put together field by field.
//

/// A HOB header exactly as given (no padding, any HobLength), then Body.
std::vector<uint8_t> RawHob (uint16_t Type, uint16_t Length, const std::vector<uint8_t> &Body = {});
/// A GUID HOB whose HobLength says exactly 24 + Data.size (), unpadded;
/// append it with AddRaw.
std::vector<uint8_t> ExactGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data);
/// The Size low bytes of Value, least significant first.
std::vector<uint8_t> Le (uint64_t Value, size_t Size);
/// The parts one after the other.
std::vector<uint8_t> Cat (std::initializer_list<std::vector<uint8_t>> Parts);
/// The 16 bytes of Guid as it lies in memory.
std::vector<uint8_t> GuidBytes (const EFI_GUID &Guid);

}  // namespace Emu

#endif  // EMU_HOB_BUILDER_H_
