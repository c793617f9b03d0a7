/** @file
  The module's debug library: each line is offered to the platform's debug
  sink (under the sink's level mask) and then written to the serial output
  (under the module's print error level). The text is formatted at most once,
  into a 256-byte buffer on the stack.

  Assertion reports go to the serial output only, then end in a software
  breakpoint or a platform stop as the property mask selects.
**/
extern "C" {
#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/DebugSinkLib.h>
#include <Library/PcdLib.h>
#include <Library/PlatformFatalHaltLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

// The module's name, defined by the build's generated code.
extern "C" CHAR8 *gEfiCallerBaseName;

#define MAX_DEBUG_MESSAGE_LENGTH 0x100

namespace {

//
// Formats one line into Buffer from whichever argument list the caller had.
//
UINTN
FormatDebugMessage (
  OUT CHAR8      *Buffer,
  IN CONST CHAR8 *Format,
  IN VA_LIST      VaListMarker,
  IN BASE_LIST    BaseListMarker
)
{
  if (BaseListMarker != nullptr) {
    return AsciiBSPrint (Buffer, MAX_DEBUG_MESSAGE_LENGTH, Format, BaseListMarker);
  }

  return AsciiVSPrint (Buffer, MAX_DEBUG_MESSAGE_LENGTH, Format, VaListMarker);
}

VOID
DebugPrintCommon (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8 *Format,
  IN VA_LIST      VaListMarker,
  IN BASE_LIST    BaseListMarker
)
{
  CHAR8   Buffer[MAX_DEBUG_MESSAGE_LENGTH];
  BOOLEAN Formatted;
  UINTN   Length;
  UINT32  SinkMask;

  ASSERT (Format != C_NULL);
  // Once the assertion routine has returned, a NULL format prints nothing.
  if (Format == nullptr) {
    return;
  }

  Formatted = FALSE;
  SinkMask  = DebugSinkGetLevelMask (0);
  if ((ErrorLevel & SinkMask) != 0) {
    Length = FormatDebugMessage (Buffer, Format, VaListMarker, BaseListMarker);
    DebugSinkWrite (Buffer, Length);
    Formatted = TRUE;
  }

  if ((ErrorLevel & GetDebugPrintErrorLevel ()) == 0) {
    return;
  }

  if (!Formatted) {
    FormatDebugMessage (Buffer, Format, VaListMarker, BaseListMarker);
  }

  SerialPortWrite ((UINT8 *)Buffer, AsciiStrLen (Buffer));
}

}  // namespace

VOID EFIAPI
DebugPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8 *Format,
  ...
)
{
  VA_LIST Marker;

  VA_START (Marker, Format);
  DebugVPrint (ErrorLevel, Format, Marker);
  VA_END (Marker);
}

VOID EFIAPI
DebugVPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8 *Format,
  IN VA_LIST      VaListMarker
)
{
  DebugPrintCommon (ErrorLevel, Format, VaListMarker, nullptr);
}

VOID EFIAPI
DebugBPrint (
  IN UINTN        ErrorLevel,
  IN CONST CHAR8 *Format,
  IN BASE_LIST    BaseListMarker
)
{
  VA_LIST Unused = {};

  DebugPrintCommon (ErrorLevel, Format, Unused, BaseListMarker);
}

VOID EFIAPI
DebugAssert (
  IN CONST CHAR8 *FileName,
  IN UINTN        LineNumber,
  IN CONST CHAR8 *Description
)
{
  CHAR8 Buffer[MAX_DEBUG_MESSAGE_LENGTH];

  AsciiSPrint (Buffer, sizeof (Buffer), "ASSERT [%a] %a(%d): %a\n", gEfiCallerBaseName, FileName, (UINT32)LineNumber, Description);
  SerialPortWrite ((UINT8 *)Buffer, AsciiStrLen (Buffer));

  if ((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_ASSERT_BREAKPOINT_ENABLED) != 0) {
    CpuBreakpoint ();
  } else if ((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_ASSERT_DEADLOOP_ENABLED) != 0) {
    PlatformFatalHalt ();
  }
}

BOOLEAN
EFIAPI
DebugAssertEnabled (
  VOID
)
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED) != 0);
}

BOOLEAN
EFIAPI
DebugPrintEnabled (
  VOID
)
{
  return (BOOLEAN)((PcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_PRINT_ENABLED) != 0);
}

BOOLEAN
EFIAPI
DebugPrintLevelEnabled (
  IN CONST UINTN ErrorLevel
)
{
  return (BOOLEAN)((ErrorLevel & (UINTN)PcdGet32 (PcdFixedDebugPrintErrorLevel)) != 0);
}
