/** @file
  GUID helpers and the GUIDs the emulated platform produces or consumes.
**/
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <EmuGuid.h>

namespace Emu {

// Builds GUIDs from their parts, compares them byte by byte and defines the constants, such as the
// device path, loaded image and debug sink GUIDs, that the platform's other code uses as protocol
// keys.
EFI_GUID
MakeGuid (uint32_t D1, uint16_t D2, uint16_t D3, std::initializer_list<uint8_t> D4)
{
  // The list's length is only checked at run time. Fewer than 8 bytes would leave zeros at the end
  // of Data4, and more would write past it.
  if (D4.size () != 8) {
    std::fprintf (stderr, "MakeGuid: the last part needs exactly 8 bytes, got %zu\n", D4.size ());
    std::abort ();
  }

  EFI_GUID Guid = {};
  Guid.Data1    = D1;
  Guid.Data2    = D2;
  Guid.Data3    = D3;
  size_t Index  = 0;
  for (uint8_t Byte : D4) {
    Guid.Data4[Index++] = Byte;
  }

  return Guid;
}

bool
GuidEqual (const EFI_GUID &A, const EFI_GUID &B)
{
  // Comparing raw bytes works because the fields take 4 + 2 + 2 + 8 = 16 bytes with no padding
  // between them.
  return std::memcmp (&A, &B, sizeof (EFI_GUID)) == 0;
}

const EFI_GUID DevicePathProtocolGuid  = { 0x09576E91, 0x6D3F, 0x11D2, { 0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } };
const EFI_GUID LoadedImageProtocolGuid = { 0x5B1B31A1, 0x9562, 0x11D2, { 0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B } };
const EFI_GUID HobListGuid             = { 0x7739F24C, 0x93D7, 0x11D4, { 0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D } };
const EFI_GUID DxeServicesTableGuid    = { 0x05AD34BA, 0x6F02, 0x4214, { 0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9 } };
const EFI_GUID DebugSinkGuid           = { 0xABD42415, 0xC454, 0x4718, { 0xBE, 0x06, 0x41, 0x23, 0xE1, 0x43, 0x68, 0x5A } };

}  // namespace Emu
