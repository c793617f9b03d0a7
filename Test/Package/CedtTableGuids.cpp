/** @file
  The CxlCedtTable image's GUID table: one row per definition of its
  AutoGenGuid.cpp.
**/
#include "ImageGuids.h"

extern "C" {
#include <Guid/Acpi.h>
#include <Guid/EventGroup.h>
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>
#include <Protocol/CxlPlatform.h>
#include <Guid/HobList.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Guid/DebugMask.h>
#include <Protocol/DebugSink.h>
}

// Pairs each GUID's name and linked address with an independently written value, for the dump
// program and the GUID tests to walk; ImageGuids.cpp defines the same two symbols, so a program
// can link just one of these tables.
#define ROW(Name, Value) \
  {                      \
#Name, &Name, Value  \
  }

// Names and linked values must be unique, and each text exactly 36 characters, or the table tests
// fail.
const IMAGE_GUID_ROW gImageGuidRows[] = {
  ROW (gCxlPlatformProtocolGuid, "7708C163-DBE5-4C66-A1EF-7E9DC1EDC615"),
  ROW (gEfiAcpi20TableGuid, "8868E871-E4F1-11D3-BC22-0080C73C8881"),
  ROW (gEfiEventReadyToBootGuid, "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B"),
  ROW (gEfiAcpiSdtProtocolGuid, "EB97088E-CFDF-49C6-BE4B-D906A5B20E86"),
  ROW (gEfiAcpiTableProtocolGuid, "FFE06BDD-6107-46A6-7BB2-5A9C7EC5275C"),
  ROW (gEfiHobListGuid, "7739F24C-93D7-11D4-9A3A-0090273FC14D"),
  ROW (gEfiDebugMaskProtocolGuid, "4C8A2451-C207-405B-9694-99EA13251341"),
  ROW (gEfiGenericVariableGuid, "59D1C24F-50F1-401A-B101-F33E0DAED443"),
  ROW (gPrintErrorLevelHobGuid, "823A73E4-4D7E-4084-AFAD-E722C881B3A2"),
  ROW (gDebugSinkProtocolGuid, "ABD42415-C454-4718-BE06-4123E143685A"),
};

// Follows the table's length, so a new row is tested without further edits.
const std::size_t gImageGuidRowCount = sizeof (gImageGuidRows) / sizeof (gImageGuidRows[0]);
