/** @file
  GUIDs the consumer application uses, one definition each.
**/
extern "C" {
#include <Uefi.h>
#include <Guid/CxlCedtHob.h>
#include <Guid/HobList.h>
#include <Protocol/CxlPlatform.h>
#include <Guid/DebugMask.h>
#include <Protocol/DebugSink.h>
#include <Protocol/DevicePath.h>
}

#include "ConsumerProtocols.h"

// Gives storage to GUIDs that other sources name through extern declarations, so that calls such
// as LocateProtocol and CompareGuid can take their addresses. A second definition of one of these
// names in the program would break the link. They are not const because UEFI services take a plain
// EFI_GUID pointer.
EFI_GUID gEfiHobListGuid                       = HOB_LIST_GUID;
EFI_GUID gCxlCedtHobGuid                       = CXL_CEDT_HOB_GUID;
EFI_GUID gCxlPlatformProtocolGuid              = CXL_PLATFORM_PROTOCOL_GUID;
EFI_GUID gEfiDevicePathProtocolGuid            = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID gEfiDebugMaskProtocolGuid             = EFI_DEBUG_MASK_PROTOCOL_GUID;
EFI_GUID gDebugSinkProtocolGuid                = DEBUG_SINK_PROTOCOL_GUID;
EFI_GUID gConsumerLoadedImageProtocolGuid      = CONSUMER_LOADED_IMAGE_PROTOCOL_GUID;
EFI_GUID gConsumerSimpleFileSystemProtocolGuid = CONSUMER_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
EFI_GUID gConsumerDevicePathToTextProtocolGuid = CONSUMER_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID;
EFI_GUID gConsumerCpuArchProtocolGuid          = CONSUMER_CPU_ARCH_PROTOCOL_GUID;
EFI_GUID gConsumerSystemInfoProtocolGuid       = CONSUMER_SYSTEM_INFO_PROTOCOL_GUID;
// The value is spelled out here because ConsumerProtocols.h declares this object without an
// initializer macro.
EFI_GUID gConsumerLnkHostDataProtocolGuid      = { 0x76c8dfce, 0x9908, 0x4fc2, { 0x98, 0x2f, 0x6c, 0x03, 0x02, 0xdc, 0x2f, 0x6c } };
