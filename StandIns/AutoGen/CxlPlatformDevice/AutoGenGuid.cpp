/** @file
  GUIDs used by the CxlPlatformDevice image and its libraries, one
  definition each, and the module's name for assertion reports.

  Each value comes from its header's macro, so the literal is written once.
  C linkage, as an EDK II build's AutoGen.c defines them: the objects of
  the module then name the same symbols that build links.
**/
extern "C" {
#include <Uefi.h>
#include <Guid/DxeServices.h>
#include <Guid/HobList.h>
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Guid/DebugMask.h>
#include <Guid/StaticPointerTableHob.h>
#include <Guid/LnkHostDataHob.h>
#include <Protocol/DebugSink.h>
#include <Protocol/SystemInfo.h>
#include <Protocol/LnkHostData.h>
#include <Protocol/DevicePath.h>

#include <Guid/CxlCedtHob.h>
#include <Protocol/CxlPlatform.h>


static CHAR8 mCallerBaseName[]  = "CxlPlatformDevice";
CHAR8       *gEfiCallerBaseName = mCallerBaseName;

EFI_GUID gCxlCedtHobGuid                     = CXL_CEDT_HOB_GUID;
EFI_GUID gCxlPlatformProtocolGuid            = CXL_PLATFORM_PROTOCOL_GUID;
EFI_GUID gEfiDevicePathProtocolGuid          = EFI_DEVICE_PATH_PROTOCOL_GUID;
EFI_GUID gEfiHobListGuid                     = HOB_LIST_GUID;
EFI_GUID gEfiDxeServicesTableGuid            = DXE_SERVICES_TABLE_GUID;
EFI_GUID gEfiDebugMaskProtocolGuid           = EFI_DEBUG_MASK_PROTOCOL_GUID;
EFI_GUID gEfiGenericVariableGuid             = PRINT_ERROR_LEVEL_GENERIC_VARIABLE_GUID;
EFI_GUID gPrintErrorLevelHobGuid             = PRINT_ERROR_LEVEL_HOB_GUID;
EFI_GUID gDebugSinkProtocolGuid              = DEBUG_SINK_PROTOCOL_GUID;
EFI_GUID gPerformanceCounterFrequencyHobGuid = PERFORMANCE_COUNTER_FREQUENCY_HOB_GUID;
EFI_GUID gSystemInfoProtocolGuid             = SYSTEM_INFO_PROTOCOL_GUID;
EFI_GUID gStaticPointerTableHobGuid          = STATIC_POINTER_TABLE_HOB_GUID;
EFI_GUID gLnkHostDataProtocolGuid            = LNK_HOST_DATA_PROTOCOL_GUID;
EFI_GUID gLnkHostDataHob1Guid                = LNK_HOST_DATA_HOB1_GUID;
EFI_GUID gLnkHostDataHob2Guid                = LNK_HOST_DATA_HOB2_GUID;
EFI_GUID gLnkHostDataHob3Guid                = LNK_HOST_DATA_HOB3_GUID;
}
