/** @file
  The report goes to COM3 (0x3E8), a UART the firmware leaves alone, so
  that its lines are whole and apart from the firmware's console.
**/
extern "C" {
#include <Library/IoLib.h>
#include <Library/PrintLib.h>
}

#include "HobProbe.h"

namespace {

constexpr UINTN  REPORT_PORT       = 0x3E8;
constexpr UINTN  LINE_STATUS       = 5;
constexpr UINT8  TRANSMITTER_EMPTY = 0x20;
constexpr UINTN  LINE_SIZE         = 256;
constexpr UINT32 MAX_STATUS_POLLS  = 100000;

constexpr CHAR8 PREFIX[] = "HobProbe: ";

VOID
WriteBytes (
  IN CONST CHAR8 *Text,
  IN UINTN        Length
)
{
  for (UINTN Index = 0; Index < Length; Index++) {
    // A UART that never empties (none there) costs a bounded wait, not a hang.
    for (UINT32 Poll = 0; Poll < MAX_STATUS_POLLS; Poll++) {
      if ((IoRead8 (REPORT_PORT + LINE_STATUS) & TRANSMITTER_EMPTY) != 0) {
        break;
      }
    }

    IoWrite8 (REPORT_PORT, (UINT8)Text[Index]);
  }
}

}  // namespace

VOID EFIAPI
Report (
  IN CONST CHAR8 *Format,
  ...
)
{
  CHAR8   Line[LINE_SIZE];
  VA_LIST Marker;

  VA_START (Marker, Format);
  UINTN Length = AsciiVSPrint (Line, sizeof (Line) - 1, Format, Marker);
  VA_END (Marker);
  Line[Length++] = '\n';
  WriteBytes (PREFIX, sizeof (PREFIX) - 1);
  WriteBytes (Line, Length);
}
