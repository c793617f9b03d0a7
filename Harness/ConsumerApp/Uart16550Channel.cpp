/** @file
  A port-based report channel: a 16550 UART at the channel's I/O base, set
  to 8 data bits, no parity, one stop bit, FIFOs on, and written by polling.
**/
extern "C" {
#include <Library/IoLib.h>
}

#include "ReportChannel.h"

namespace {

constexpr UINTN UART_THR      = 0;  // transmit holding (DLAB 0)
constexpr UINTN UART_DLL      = 0;  // divisor low (DLAB 1)
constexpr UINTN UART_IER      = 1;
constexpr UINTN UART_DLM      = 1;  // divisor high (DLAB 1)
constexpr UINTN UART_FCR      = 2;
constexpr UINTN UART_LCR      = 3;
constexpr UINTN UART_MCR      = 4;
constexpr UINTN UART_LSR      = 5;
constexpr UINT8 LSR_THR_EMPTY = 0x20;
// A missing or stuck UART must not hang the run: give up waiting and write.
constexpr UINTN UART_POLL_LIMIT = 1000000;

}  // namespace

VOID
Uart16550Open (
  IN CONST REPORT_CHANNEL &Channel
)
{
  IoWrite8 (Channel.Port + UART_IER, 0x00);
  IoWrite8 (Channel.Port + UART_LCR, 0x80);
  IoWrite8 (Channel.Port + UART_DLL, 0x01);
  IoWrite8 (Channel.Port + UART_DLM, 0x00);
  IoWrite8 (Channel.Port + UART_LCR, 0x03);
  IoWrite8 (Channel.Port + UART_FCR, 0x07);
  IoWrite8 (Channel.Port + UART_MCR, 0x03);
}

VOID
Uart16550Put (
  IN CONST REPORT_CHANNEL &Channel,
  IN UINT8                 Byte
)
{
  for (UINTN Poll = 0; Poll < UART_POLL_LIMIT; Poll++) {
    if ((IoRead8 (Channel.Port + UART_LSR) & LSR_THR_EMPTY) != 0) {
      break;
    }
  }

  IoWrite8 (Channel.Port + UART_THR, Byte);
}
