/** @file
  The debug library's assertion half for the builder's tests: BaseLib's
  checks are on, and one that fires fails the test that made it fire.
**/
#include <gtest/gtest.h>

extern "C" {
#include <Library/DebugLib.h>
}

BOOLEAN EFIAPI
DebugAssertEnabled (VOID)
{
  return TRUE;
}

VOID EFIAPI
DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description)
{
  ADD_FAILURE () << "ASSERT " << FileName << "(" << LineNumber << "): " << Description;
}
