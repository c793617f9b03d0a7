/** @file
  The report's channels: the third UART (QEMU's third -serial), which the
  firmware leaves alone, so the report stays apart from the driver's lines
  on COM1 and COM2.
**/
#include "ReportChannel.h"

constinit CONST REPORT_CHANNEL gReportChannels[] = {
  { "com3", 0x3E8, Uart16550Open, Uart16550Put },
};

constinit CONST UINTN gReportChannelCount = ARRAY_SIZE (gReportChannels);
