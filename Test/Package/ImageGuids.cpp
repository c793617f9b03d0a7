/** @file
  The image's GUID table: one row per definition of AutoGenGuid.cpp.
**/
#include "ImageGuids.h"

extern "C" {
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
}

// Name is used twice, as text and as an address, so a row's label always matches the symbol it
// points to: ROW (gEfiHobListGuid, "...") gives { "gEfiHobListGuid", &gEfiHobListGuid, "..." }.
// Taking the address makes the linker resolve the real definition.
#define ROW(Name, Value) \
  {                      \
#Name, &Name, Value  \
  }

// Each value is typed out by hand, not taken from a header macro, so the comparison with the
// linked bytes is independent. It must be the 36-character dashed form that ParseRegistryGuid
// accepts. Names and values must be unique, and the names also become test names.
const IMAGE_GUID_ROW gImageGuidRows[] = {
  ROW (gCxlCedtHobGuid, "58F943E7-BB51-445F-B981-F8BEBB0A301B"),
  ROW (gCxlPlatformProtocolGuid, "7708C163-DBE5-4C66-A1EF-7E9DC1EDC615"),
  ROW (gEfiDevicePathProtocolGuid, "09576E91-6D3F-11D2-8E39-00A0C969723B"),
  ROW (gEfiHobListGuid, "7739F24C-93D7-11D4-9A3A-0090273FC14D"),
  ROW (gEfiDxeServicesTableGuid, "05AD34BA-6F02-4214-952E-4DA0398E2BB9"),
  ROW (gEfiDebugMaskProtocolGuid, "4C8A2451-C207-405B-9694-99EA13251341"),
  ROW (gEfiGenericVariableGuid, "59D1C24F-50F1-401A-B101-F33E0DAED443"),
  ROW (gPrintErrorLevelHobGuid, "823A73E4-4D7E-4084-AFAD-E722C881B3A2"),
  ROW (gDebugSinkProtocolGuid, "ABD42415-C454-4718-BE06-4123E143685A"),
  ROW (gPerformanceCounterFrequencyHobGuid, "3FCA54F6-E1A2-4B20-BE76-926B4B48BFAA"),
  ROW (gSystemInfoProtocolGuid, "83E72B1E-6842-407C-96C3-6BDEE8255034"),
  ROW (gStaticPointerTableHobGuid, "A6A8D25B-FAB2-411A-9877-FE9FE407C7BA"),
  ROW (gLnkHostDataProtocolGuid, "76C8DFCE-9908-4FC2-982F-6C0302DC2F6C"),
  ROW (gLnkHostDataHob1Guid, "3C1526FF-D33E-4BA8-970D-4B9F289250A5"),
  ROW (gLnkHostDataHob2Guid, "7080648F-430E-430C-BC7A-6625D4583B74"),
  ROW (gLnkHostDataHob3Guid, "AC45D3D6-A36E-43A6-AD17-0A45BB47BED6"),
};

// Computed here because the header declares the array without a bound, so sizeof cannot work in
// other sources; it follows added rows by itself.
const std::size_t gImageGuidRowCount = sizeof (gImageGuidRows) / sizeof (gImageGuidRows[0]);
