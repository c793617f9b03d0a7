/** @file
  GUIDs used by the CxlCedtTable image and its libraries, one definition
  each, and the module's name for assertion reports.

  Each value comes from its header's macro, so the literal is written once.
  C linkage, as an EDK II build's AutoGen.c defines them.
**/
extern "C" {
#include <Uefi.h>
#include <Guid/Acpi.h>
#include <Guid/EventGroup.h>
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>
#include <Guid/HobList.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Guid/DebugMask.h>
#include <Protocol/DebugSink.h>

#include <Protocol/CxlPlatform.h>

static CHAR8 mCallerBaseName[]  = "CxlCedtTable";
CHAR8       *gEfiCallerBaseName = mCallerBaseName;

EFI_GUID gCxlPlatformProtocolGuid  = CXL_PLATFORM_PROTOCOL_GUID;
EFI_GUID gEfiAcpi20TableGuid       = EFI_ACPI_TABLE_GUID;
EFI_GUID gEfiEventReadyToBootGuid  = EFI_EVENT_GROUP_READY_TO_BOOT;
EFI_GUID gEfiAcpiSdtProtocolGuid   = EFI_ACPI_SDT_PROTOCOL_GUID;
EFI_GUID gEfiAcpiTableProtocolGuid = EFI_ACPI_TABLE_PROTOCOL_GUID;

// The debug chain's, in the CMake build's image (see AutoGen.cpp).
EFI_GUID gEfiHobListGuid           = HOB_LIST_GUID;
EFI_GUID gEfiDebugMaskProtocolGuid = EFI_DEBUG_MASK_PROTOCOL_GUID;
EFI_GUID gEfiGenericVariableGuid   = PRINT_ERROR_LEVEL_GENERIC_VARIABLE_GUID;
EFI_GUID gPrintErrorLevelHobGuid   = PRINT_ERROR_LEVEL_HOB_GUID;
EFI_GUID gDebugSinkProtocolGuid    = DEBUG_SINK_PROTOCOL_GUID;
}
