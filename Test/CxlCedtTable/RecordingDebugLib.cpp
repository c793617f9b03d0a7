/** @file
  DebugLib for the table builder's tests: every DEBUG line is kept with its
  level, formatted by the PrintLib the image links; a failed ASSERT fails
  the test that made it.
**/
#include "RecordingDebugLib.h"

#include <gtest/gtest.h>

extern "C" {
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
}

std::vector<RecordedLine> gDebugLines;

VOID EFIAPI
DebugPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...)
{
  CHAR8   Text[512];
  VA_LIST Marker;

  VA_START (Marker, Format);
  AsciiVSPrint (Text, sizeof (Text), Format, Marker);
  VA_END (Marker);
  gDebugLines.push_back ({ ErrorLevel, Text });
}

VOID EFIAPI
DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description)
{
  ADD_FAILURE () << "ASSERT " << FileName << "(" << LineNumber << "): " << Description;
}

BOOLEAN EFIAPI
DebugAssertEnabled (VOID)
{
  return TRUE;
}

BOOLEAN EFIAPI
DebugPrintEnabled (VOID)
{
  return TRUE;
}

BOOLEAN EFIAPI
DebugPrintLevelEnabled (IN CONST UINTN ErrorLevel)
{
  return TRUE;
}
