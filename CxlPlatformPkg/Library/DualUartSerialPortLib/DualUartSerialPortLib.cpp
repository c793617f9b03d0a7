/** @file
  Polled serial output on two 16550-compatible UARTs at 0x3F8 and 0x2F8;
  every byte goes to both, 0x3F8 first.

  Set-up enables both UARTs in the Super I/O chip, then programs each UART
  for the CMOS-selected baud rate unless it already runs that way. Nothing
  is kept in memory: each call reads the state it needs from the hardware,
  so output works whether or not set-up has run.

  The register base (the legacy base, or a PCI UART behind a bridge path)
  gates both set-up and output and is where the FIFO state is checked;
  waits and byte writes always address the two fixed UARTs. When the base
  disappears in the middle of a write (a bridge on the path lost its bus
  numbers or window), the write fails and returns 0, like a failed FIFO
  check, although earlier passes have already sent bytes.

  Every wait for a UART is bounded: a UART that is wedged, or held by flow
  control with nothing attached, would otherwise stop every debug line and
  so the boot. A UART that misses a wait is left out for the rest of that
  call, the other still gets its bytes, and the call reports a failure.

  This file is the UART core; PciUartPath.cpp finds the register base
  behind a PCI bridge path, and SuperIoUart.cpp enables the UARTs in the
  Super I/O chip.
**/
extern "C" {
#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/SerialPortLib.h>
}

#include "DualUartSerialPortLibInternal.h"

//
// The two UARTs, in the order every byte reaches them.
//
#define UART_PRIMARY_BASE   0x3F8
#define UART_SECONDARY_BASE 0x2F8

//
// The UARTs a call still serves, as a set of bits.
//
#define UART_PRIMARY   BIT0
#define UART_SECONDARY BIT1
#define UART_BOTH      (UART_PRIMARY | UART_SECONDARY)

//
// How long a UART may stay unready, in time-stamp-counter ticks. At 9600
// baud a 64-byte FIFO drains in under 70 ms; 2^29 ticks are still 100 ms at
// 5 GHz. Only a wedged UART, or one held by a peer that never gets ready,
// misses it.
//
#define UART_WAIT_TSC_TICKS 0x20000000ULL

//
// Transmit burst of a 16550 FIFO without the 64-byte mode.
//
#define UART_FIFO_BURST 16

//
// Baud rate: bits 1-2 of a CMOS byte; the UART clock is 1.8432 MHz / 16.
//
#define CMOS_INDEX_PORT  0x70
#define CMOS_DATA_PORT   0x71
#define CMOS_BAUD_OFFSET 0x6F
#define CMOS_BAUD_MASK   0x06
#define UART_CLOCK_BAUD  115200

//
// Platform marker byte in the host bridge's configuration space; the value
// 4 asks for strict FIFO checking.
//
#define PLATFORM_MARKER_ADDRESS PCI_LIB_ADDRESS (0, 0, 0, 0xFC)
#define PLATFORM_MARKER_STRICT  4

UINT8
UartReadRegister (
  IN UINTN Base,
  IN UINTN Offset
)
{
  UINTN Address;

  Address = Base + Offset * PcdGet32 (PcdSerialRegisterStride);
  if (!PcdGetBool (PcdSerialUseMmio)) {
    return IoRead8 (Address);
  }

  if (PcdGet8 (PcdSerialRegisterAccessWidth) == 32) {
    return (UINT8)MmioRead32 (Address);
  }

  return MmioRead8 (Address);
}

VOID
UartWriteRegister (
  IN UINTN Base,
  IN UINTN Offset,
  IN UINT8 Value
)
{
  UINTN Address;

  Address = Base + Offset * PcdGet32 (PcdSerialRegisterStride);
  if (!PcdGetBool (PcdSerialUseMmio)) {
    IoWrite8 (Address, Value);
  } else if (PcdGet8 (PcdSerialRegisterAccessWidth) == 32) {
    MmioWrite32 (Address, (UINT32)Value);
  } else {
    MmioWrite8 (Address, Value);
  }
}

namespace {

//
// Baud rates selected by bits 1-2 of the CMOS byte.
//
CONST UINT32 mCmosBaudRate[] = { 115200, 57600, 19200, 9600 };

/**
  Whether the modem lines allow a byte to be sent.
**/
BOOLEAN
UartWritable (
  IN UINTN Base
)
{
  UINT8 Lines;

  if (!PcdGetBool (PcdSerialUseHardwareFlowControl)) {
    return TRUE;
  }

  Lines = (UINT8)(UartReadRegister (Base, R_UART_MSR) & B_UART_MSR_LINES);
  if (PcdGetBool (PcdSerialDetectCable)) {
    // A cable must be present (DSR) and the peer ready (CTS).
    return (BOOLEAN)(Lines == B_UART_MSR_LINES);
  }

  // Without a cable neither line is driven; hold back only when a peer is
  // present and not ready.
  return (BOOLEAN)(Lines != B_UART_MSR_DSR);
}

BOOLEAN
UartIdle (
  IN UINTN Base
)
{
  return (BOOLEAN)((UartReadRegister (Base, R_UART_LSR) & B_UART_LSR_IDLE) == B_UART_LSR_IDLE);
}

BOOLEAN
UartTransmitterEmpty (
  IN UINTN Base
)
{
  return (BOOLEAN)((UartReadRegister (Base, R_UART_LSR) & B_UART_LSR_TEMT) != 0);
}

//
// Whether one of the UARTs in Uarts may be sent a byte, 0x3F8 asked first.
//
BOOLEAN
UartAnyWritable (
  IN UINTN Uarts
)
{
  return (BOOLEAN)((((Uarts & UART_PRIMARY) != 0) && UartWritable (UART_PRIMARY_BASE)) || (((Uarts & UART_SECONDARY) != 0) && UartWritable (UART_SECONDARY_BASE)));
}

/**
  Polls Ready (Argument) until it holds or the wait budget is spent. The
  clock is read only once the first poll has failed.

  @return Whether Ready held in time.
**/
BOOLEAN
UartWaitUntil (
  IN       BOOLEAN (*Ready) (UINTN),
  IN UINTN Argument
)
{
  UINT64 Start;

  if (Ready (Argument)) {
    return TRUE;
  }

  Start = AsmReadTsc ();
  do {
    if (Ready (Argument)) {
      return TRUE;
    }
  } while (AsmReadTsc () - Start < UART_WAIT_TSC_TICKS);

  return FALSE;
}

/**
  Waits for Ready on each UART of Uarts in turn, 0x3F8 first.

  @return Uarts without those that missed the wait.
**/
UINTN
UartWaitEach (
  IN UINTN Uarts,
  IN       BOOLEAN (*Ready) (UINTN)
)
{
  if (((Uarts & UART_PRIMARY) != 0) && !UartWaitUntil (Ready, UART_PRIMARY_BASE)) {
    Uarts &= ~(UINTN)UART_PRIMARY;
  }

  if (((Uarts & UART_SECONDARY) != 0) && !UartWaitUntil (Ready, UART_SECONDARY_BASE)) {
    Uarts &= ~(UINTN)UART_SECONDARY;
  }

  return Uarts;
}

RETURN_STATUS
SerialPortPlatformHook (
  VOID
)
{
  SuperIoUartSetup ();
  return RETURN_SUCCESS;
}

/**
  Programs one UART for Divisor unless it already runs with the configured
  line control and that divisor; a UART left alone keeps its FIFO contents.

  @return FALSE when the UART needed programming and never got idle; it is
          then left as it was.
**/
BOOLEAN
UartSetup (
  IN UINTN  Base,
  IN UINT32 Divisor
)
{
  BOOLEAN Initialized;
  UINT32  CurrentDivisor;

  Initialized = (BOOLEAN)((UartReadRegister (Base, R_UART_LCR) & B_UART_LCR_FORMAT) == (PcdGet8 (PcdSerialLineControl) & B_UART_LCR_FORMAT));

  UartWriteRegister (Base, R_UART_LCR, (UINT8)(UartReadRegister (Base, R_UART_LCR) | B_UART_LCR_DLAB));
  CurrentDivisor = (UINT32)UartReadRegister (Base, R_UART_BAUD_HIGH) << 8;
  CurrentDivisor |= (UINT32)UartReadRegister (Base, R_UART_BAUD_LOW);
  UartWriteRegister (Base, R_UART_LCR, (UINT8)(UartReadRegister (Base, R_UART_LCR) & ~B_UART_LCR_DLAB));

  if (Initialized && (CurrentDivisor == Divisor)) {
    return TRUE;
  }

  // Reprogramming while a byte is on the line would garble it.
  if (!UartWaitUntil (UartIdle, Base)) {
    return FALSE;
  }

  UartWriteRegister (Base, R_UART_LCR, B_UART_LCR_DLAB);
  UartWriteRegister (Base, R_UART_BAUD_HIGH, (UINT8)(Divisor >> 8));
  UartWriteRegister (Base, R_UART_BAUD_LOW, (UINT8)(Divisor & 0xFF));
  UartWriteRegister (Base, R_UART_LCR, (UINT8)(PcdGet8 (PcdSerialLineControl) & B_UART_LCR_FORMAT));
  UartWriteRegister (Base, R_UART_FCR, 0x00);
  UartWriteRegister (Base, R_UART_FCR, (UINT8)(PcdGet8 (PcdSerialFifoControl) & B_UART_FCR_SETUP));
  // Output is polled: no UART interrupt, modem lines inactive.
  UartWriteRegister (Base, R_UART_IER, 0x00);
  UartWriteRegister (Base, R_UART_MCR, 0x00);
  return TRUE;
}

}  // namespace

RETURN_STATUS
EFIAPI
SerialPortInitialize (
  VOID
)
{
  RETURN_STATUS Status;
  UINT8         Cmos;
  UINT32        Divisor;
  BOOLEAN       Ready;

  Status = SerialPortPlatformHook ();
  if (RETURN_ERROR (Status)) {
    return Status;
  }

  if (GetUartRegisterBase () == 0) {
    return RETURN_DEVICE_ERROR;
  }

  IoWrite8 (CMOS_INDEX_PORT, CMOS_BAUD_OFFSET);
  Cmos    = IoRead8 (CMOS_DATA_PORT);
  Divisor = UART_CLOCK_BAUD / mCmosBaudRate[(Cmos & CMOS_BAUD_MASK) >> 1];

  // A wedged first UART must not keep the second one from being set up.
  Ready = UartSetup (UART_PRIMARY_BASE, Divisor);
  Ready = (BOOLEAN)(UartSetup (UART_SECONDARY_BASE, Divisor) && Ready);
  return Ready ? RETURN_SUCCESS : RETURN_DEVICE_ERROR;
}

UINTN
EFIAPI
SerialPortWrite (
  IN UINT8 *Buffer,
  IN UINTN  NumberOfBytes
)
{
  UINTN   RegisterBase;
  BOOLEAN Strict;
  UINTN   Result;
  UINTN   Burst;
  UINTN   Index;
  UINT8   Fifos;
  UINTN   Uarts;

  if (Buffer == nullptr) {
    return 0;
  }

  RegisterBase = GetUartRegisterBase ();
  if (RegisterBase == 0) {
    return 0;
  }

  Strict = (BOOLEAN)(PciRead8 (PLATFORM_MARKER_ADDRESS) == PLATFORM_MARKER_STRICT);

  Uarts = UART_BOTH;
  if (NumberOfBytes == 0) {
    // Flush: both transmitters drained and both peers ready.
    Uarts = UartWaitEach (Uarts, UartIdle);
    UartWaitEach (Uarts, UartWritable);
    return 0;
  }

  if ((PcdGet8 (PcdSerialFifoControl) & B_UART_FCR_FIFOE) == 0) {
    Burst = 1;
  } else if ((PcdGet8 (PcdSerialFifoControl) & B_UART_FCR_FIFO64) == 0) {
    Burst = UART_FIFO_BURST;
  } else {
    Burst = PcdGet32 (PcdSerialExtendedTxFifoSize);
  }

  if (Strict) {
    UartWriteRegister (RegisterBase, R_UART_FCR, V_UART_FCR_RESET);
  }

  Result = NumberOfBytes;
  while (NumberOfBytes != 0) {
    RegisterBase = GetUartRegisterBase ();
    if (RegisterBase == 0) {
      return 0;
    }

    // Without working FIFOs a burst would overrun the holding register.
    Fifos = (UINT8)(UartReadRegister (RegisterBase, R_UART_IIR) & B_UART_IIR_FIFOS);
    if ((Fifos == 0) || (Strict && (Fifos != B_UART_IIR_FIFOS))) {
      return 0;
    }

    // An empty transmitter takes a whole burst without status polling.
    Uarts = UartWaitEach (Uarts, UartTransmitterEmpty);

    for (Index = 0; (Index < Burst) && (NumberOfBytes != 0); Index++) {
      if ((Uarts == 0) || !UartWaitUntil (UartAnyWritable, Uarts)) {
        return 0;
      }

      if ((Uarts & UART_PRIMARY) != 0) {
        UartWriteRegister (UART_PRIMARY_BASE, R_UART_TXBUF, *Buffer);
      }

      if ((Uarts & UART_SECONDARY) != 0) {
        UartWriteRegister (UART_SECONDARY_BASE, R_UART_TXBUF, *Buffer);
      }

      Buffer++;
      NumberOfBytes--;
    }
  }

  // A UART left out has not received the whole buffer.
  return (Uarts == UART_BOTH) ? Result : 0;
}
