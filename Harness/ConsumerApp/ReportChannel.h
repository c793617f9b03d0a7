/** @file
  Where the report's bytes go. The report writer (ConsumerReport.cpp) sends
  every byte to each channel of the table in ReportChannels.cpp, in table
  order; a channel is a pair of functions over its own settings, such as the
  I/O base of a port-based UART. Another destination is one more channel
  kind (a file with its two functions) and one more row.
**/
#ifndef REPORT_CHANNEL_H_
#define REPORT_CHANNEL_H_

extern "C" {
#include <Uefi.h>
}

struct REPORT_CHANNEL;

/// Makes the channel ready; called once, before the first byte.
typedef VOID (*REPORT_CHANNEL_OPEN) (IN CONST REPORT_CHANNEL &Channel);

/// Sends one byte. Must not block forever on a device that never drains.
typedef VOID (*REPORT_CHANNEL_PUT) (IN CONST REPORT_CHANNEL &Channel, IN UINT8 Byte);

struct REPORT_CHANNEL {
  CONST CHAR8        *Name;
  UINTN               Port;  ///< I/O base of a port-based channel
  REPORT_CHANNEL_OPEN Open;
  REPORT_CHANNEL_PUT  Put;
};

/// The report's channels (ReportChannels.cpp).
extern CONST REPORT_CHANNEL gReportChannels[];
extern CONST UINTN          gReportChannelCount;

//
// Uart16550Channel.cpp: a 16550 UART at Port, polled.
//
VOID Uart16550Open (IN CONST REPORT_CHANNEL &Channel);
VOID Uart16550Put (IN CONST REPORT_CHANNEL &Channel, IN UINT8 Byte);

#endif  // REPORT_CHANNEL_H_
