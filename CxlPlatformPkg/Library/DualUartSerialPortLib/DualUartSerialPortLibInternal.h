/** @file
  What the parts of DualUartSerialPortLib share: the 16550 register map,
  register access through the configured width and stride, the PCI path
  to the register base and the Super I/O set-up. C linkage, like every
  external name of an EDK II library.
**/
#ifndef DUAL_UART_SERIAL_PORT_LIB_INTERNAL_H_
#define DUAL_UART_SERIAL_PORT_LIB_INTERNAL_H_

extern "C" {
#include <Base.h>
}

//
// 16550 registers.
//
#define R_UART_TXBUF     0
#define R_UART_BAUD_LOW  0
#define R_UART_BAUD_HIGH 1
#define R_UART_IER       1
#define R_UART_IIR       2
#define R_UART_FCR       2
#define R_UART_LCR       3
#define R_UART_MCR       4
#define R_UART_LSR       5
#define R_UART_MSR       6

#define B_UART_IIR_FIFOS  0xC0  // 00: no FIFO, 11: FIFOs enabled
#define B_UART_FCR_FIFOE  BIT0
#define B_UART_FCR_FIFO64 BIT5
#define B_UART_FCR_SETUP  (B_UART_FCR_FIFOE | B_UART_FCR_FIFO64)
#define V_UART_FCR_RESET  0x07  // enable both FIFOs and clear them
#define B_UART_LCR_DLAB   BIT7
#define B_UART_LCR_FORMAT 0x3F  // data bits, stop bits, parity
#define B_UART_LSR_TXRDY  BIT5
#define B_UART_LSR_TEMT   BIT6
#define B_UART_LSR_IDLE   (B_UART_LSR_TXRDY | B_UART_LSR_TEMT)
#define B_UART_MSR_CTS    BIT4
#define B_UART_MSR_DSR    BIT5
#define B_UART_MSR_LINES  (B_UART_MSR_CTS | B_UART_MSR_DSR)

extern "C" {
UINT8 UartReadRegister (IN UINTN Base, IN UINTN Offset);
VOID  UartWriteRegister (IN UINTN Base, IN UINTN Offset, IN UINT8 Value);

/**
  Finds the UART's register base: the fixed base when the PCI device list
  is empty, else the BAR of the PCI UART at the end of the bridge path,
  after checking the path and enabling decoding along it.

  @return The register base, or 0 when the path or the UART is unusable.
**/
UINTN GetUartRegisterBase (VOID);

/**
  Enables both UARTs in the Super I/O chip unless one already is.
**/
VOID SuperIoUartSetup (VOID);
}

#endif  // DUAL_UART_SERIAL_PORT_LIB_INTERNAL_H_
