/** @file
  GUID helpers for host tests and the GUIDs the emulated machine produces
  or consumes (Platform/Guid.cpp).
**/
#ifndef EMU_GUID_H_
#define EMU_GUID_H_

#include <cstdint>
#include <initializer_list>

extern "C" {
#include <PiDxe.h>
}

namespace Emu {

/// GUIDs the machine produces or consumes.
extern const EFI_GUID DevicePathProtocolGuid;   // 09576E91-6D3F-11D2-8E39-00A0C969723B
extern const EFI_GUID LoadedImageProtocolGuid;  // 5B1B31A1-9562-11D2-8E3F-00A0C969723B
extern const EFI_GUID HobListGuid;              // 7739F24C-93D7-11D4-9A3A-0090273FC14D
extern const EFI_GUID DxeServicesTableGuid;     // 05AD34BA-6F02-4214-952E-4DA0398E2BB9
extern const EFI_GUID DebugSinkGuid;            // ABD42415-C454-4718-BE06-4123E143685A

/// A GUID from the four parts of its text form (D4 takes exactly 8 bytes).
EFI_GUID MakeGuid (uint32_t D1, uint16_t D2, uint16_t D3, std::initializer_list<uint8_t> D4);
/// Whether A and B are the same 16 bytes.
bool GuidEqual (const EFI_GUID &A, const EFI_GUID &B);

}  // namespace Emu

#endif  // EMU_GUID_H_
