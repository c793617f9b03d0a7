/** @file
  The report writer: JSON lines, built as they are written and sent byte by
  byte to every report channel.
**/
#include "ConsumerReport.h"
#include "ReportChannel.h"

extern "C" {
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
}

namespace {

// Every byte of the report passes through here and goes out at once, so all channels get the same
// stream and a line cut short stays cut short.
VOID
PutByte (
  IN UINT8 Byte
)
{
  for (UINTN Index = 0; Index < gReportChannelCount; Index++) {
    gReportChannels[Index].Put (gReportChannels[Index], Byte);
  }
}

VOID
PutRaw (
  IN CONST CHAR8 *Text
)
{
  while (*Text != '\0') {
    PutByte ((UINT8)*Text++);
  }
}

// The leading comma relies on ReportBegin having written the "event" member first. Key goes out
// unescaped, so it must hold no quote, backslash or control character.
VOID
PutKey (
  IN CONST CHAR8 *Key
)
{
  PutRaw (",\"");
  PutRaw (Key);
  PutRaw ("\":");
}

CONST CHAR8 mHexDigits[] = "0123456789abcdef";

}  // namespace

VOID
ReportInit (
  VOID
)
{
  for (UINTN Index = 0; Index < gReportChannelCount; Index++) {
    gReportChannels[Index].Open (gReportChannels[Index]);
  }
}

// Leaves the object open until ReportEnd. Event is not escaped.
VOID
ReportBegin (
  IN CONST CHAR8 *Event
)
{
  PutRaw ("{\"event\":\"");
  PutRaw (Event);
  PutRaw ("\"");
}

VOID
ReportNumber (
  IN CONST CHAR8 *Key,
  IN UINT64       Value
)
{
  // The largest UINT64 has 20 digits, 21 bytes with the terminator.
  CHAR8 Buffer[24];

  PutKey (Key);
  AsciiSPrint (Buffer, sizeof (Buffer), "%lu", Value);
  PutRaw (Buffer);
}

VOID
ReportHex64 (
  IN CONST CHAR8 *Key,
  IN UINT64       Value
)
{
  // Two quotes, "0x" and 16 digits take 20 characters, plus the terminator.
  CHAR8 Buffer[24];

  PutKey (Key);
  AsciiSPrint (Buffer, sizeof (Buffer), "\"0x%016lx\"", Value);
  PutRaw (Buffer);
}

VOID
ReportBool (
  IN CONST CHAR8 *Key,
  IN BOOLEAN      Value
)
{
  PutKey (Key);
  PutRaw (Value ? "true" : "false");
}

VOID
ReportText (
  IN CONST CHAR8 *Key,
  IN CONST CHAR8 *Text,
  IN UINTN        Length
)
{
  PutKey (Key);
  PutByte ('"');
  for (UINTN Index = 0; Index < Length; Index++) {
    // Unsigned, since a negative CHAR8 would pass the range test wrongly and index outside
    // mHexDigits.
    UINT8 Byte = (UINT8)Text[Index];
    switch (Byte) {
      case '"':
        PutRaw ("\\\"");
        break;
      case '\\':
        PutRaw ("\\\\");
        break;
      case '\n':
        PutRaw ("\\n");
        break;
      case '\r':
        PutRaw ("\\r");
        break;
      case '\t':
        PutRaw ("\\t");
        break;
      default:
        // Bytes above 0x7E are escaped too, so the line stays valid UTF-8
        // whatever the driver wrote; each maps to the code point of its value.
        if ((Byte < 0x20) || (Byte > 0x7E)) {
          PutRaw ("\\u00");
          PutByte ((UINT8)mHexDigits[Byte >> 4]);
          PutByte ((UINT8)mHexDigits[Byte & 0xF]);
        } else {
          PutByte (Byte);
        }

        break;
    }
  }

  PutByte ('"');
}

VOID
ReportString (
  IN CONST CHAR8 *Key,
  IN CONST CHAR8 *Text
)
{
  ReportText (Key, Text, AsciiStrLen (Text));
}

// Bytes 0x0A 0xFF give "0aff". With Length zero Data is never read, so ReportHostData may pass
// nullptr.
VOID
ReportBytes (
  IN CONST CHAR8 *Key,
  IN CONST VOID  *Data,
  IN UINTN        Length
)
{
  CONST UINT8 *Bytes = (CONST UINT8 *)Data;

  PutKey (Key);
  PutByte ('"');
  for (UINTN Index = 0; Index < Length; Index++) {
    PutByte ((UINT8)mHexDigits[Bytes[Index] >> 4]);
    PutByte ((UINT8)mHexDigits[Bytes[Index] & 0xF]);
  }

  PutByte ('"');
}

VOID
ReportNumberList (
  IN CONST CHAR8  *Key,
  IN CONST UINT16 *Values,
  IN UINTN         Count
)
{
  // Holds one value at a time: 65535 needs 6 bytes with its terminator.
  CHAR8 Buffer[8];

  PutKey (Key);
  PutByte ('[');
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Index != 0) {
      PutByte (',');
    }

    AsciiSPrint (Buffer, sizeof (Buffer), "%u", (UINT32)Values[Index]);
    PutRaw (Buffer);
  }

  PutByte (']');
}

VOID
ReportEnd (
  VOID
)
{
  PutRaw ("}\n");
}

// Writes its own begin and end, so calling it while another line is open would break that line's
// JSON.
VOID
ReportError (
  IN CONST CHAR8 *Stage,
  IN EFI_STATUS   Status,
  IN CONST CHAR8 *Message
)
{
  ReportBegin ("error");
  ReportString ("stage", Stage);
  ReportHex64 ("status", Status);
  ReportString ("message", Message);
  ReportEnd ();
}
