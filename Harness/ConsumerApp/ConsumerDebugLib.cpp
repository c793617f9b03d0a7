/** @file
  The application's DebugLib: the shared libraries' assertions become error
  lines in the report (and execution goes on); debug prints are dropped, as
  the report channels carry JSON only.
**/
extern "C" {
#include <Base.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
}

#include "ConsumerReport.h"

VOID EFIAPI
DebugPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8 *Format,
  ...
)
{
}

VOID EFIAPI
DebugVPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8 *Format,
  IN VA_LIST      VaListMarker
)
{
}

VOID EFIAPI
DebugBPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8 *Format,
  IN BASE_LIST    BaseListMarker
)
{
}

VOID EFIAPI
DebugAssert (
  IN CONST CHAR8 *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8 *Description
)
{
  CHAR8 Message[256];

  AsciiSPrint (Message, sizeof (Message), "%a(%lu): %a", FileName, (UINT64)LineNumber, Description);
  ReportError ("assert", RETURN_ABORTED, Message);
}

BOOLEAN
EFIAPI
DebugAssertEnabled (
  VOID
)
{
  return TRUE;
}

BOOLEAN
EFIAPI
DebugPrintEnabled (
  VOID
)
{
  return FALSE;
}

BOOLEAN
EFIAPI
DebugPrintLevelEnabled (
  IN CONST UINTN ErrorLevel
)
{
  return FALSE;
}
