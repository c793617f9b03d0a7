/** @file
  The application's report: one JSON object per line on each report channel
  (ReportChannel.h; the third UART, I/O 0x3E8), written as it is built so no
  line length limit applies.
  64-bit values (statuses, addresses, handles, masks) are strings of 16 hex
  digits with a 0x prefix; counts, sizes and indices are JSON numbers.
**/
#ifndef CONSUMER_REPORT_H_
#define CONSUMER_REPORT_H_

extern "C" {
#include <Uefi.h>
}

/// Opens every report channel; before the first line.
VOID ReportInit (VOID);

/// Starts a line: {"event":"<Event>"
VOID ReportBegin (IN CONST CHAR8 *Event);

/// ,"<Key>":<decimal>
VOID ReportNumber (IN CONST CHAR8 *Key, IN UINT64 Value);

/// ,"<Key>":"0x<16 hex digits>"
VOID ReportHex64 (IN CONST CHAR8 *Key, IN UINT64 Value);

/// ,"<Key>":true|false
VOID ReportBool (IN CONST CHAR8 *Key, IN BOOLEAN Value);

/// ,"<Key>":"<Length bytes of Text, JSON-escaped>"
VOID ReportText (IN CONST CHAR8 *Key, IN CONST CHAR8 *Text, IN UINTN Length);

/// The same for a NUL-terminated string.
VOID ReportString (IN CONST CHAR8 *Key, IN CONST CHAR8 *Text);

/// ,"<Key>":"<lower-case hex of Length bytes>"
VOID ReportBytes (IN CONST CHAR8 *Key, IN CONST VOID *Data, IN UINTN Length);

/// ,"<Key>":[v0,v1,...]
VOID ReportNumberList (IN CONST CHAR8 *Key, IN CONST UINT16 *Values, IN UINTN Count);

/// Ends the line: }\n
VOID ReportEnd (VOID);

/// One whole error line.
VOID ReportError (IN CONST CHAR8 *Stage, IN EFI_STATUS Status, IN CONST CHAR8 *Message);

#endif  // CONSUMER_REPORT_H_
