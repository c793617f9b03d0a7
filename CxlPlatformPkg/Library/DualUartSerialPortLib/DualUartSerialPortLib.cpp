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
**/
extern "C" {
#include <Base.h>
#include <Library/BaseLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/SerialPortLib.h>
}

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
// Super I/O configuration ports and registers.
//
#define SIO_INDEX_PORT 0x4E
#define SIO_DATA_PORT  0x4F
#define SIO_LDN_SELECT 0x07
#define SIO_ACTIVATE   0x30
#define SIO_ACTIVE     0x01
#define SIO_LDN_UART_A 0x03
#define SIO_LDN_UART_B 0x02

//
// Platform marker byte in the host bridge's configuration space; the value
// 4 asks for strict FIFO checking.
//
#define PLATFORM_MARKER_ADDRESS PCI_LIB_ADDRESS (0, 0, 0, 0xFC)
#define PLATFORM_MARKER_STRICT  4

//
// PCI configuration registers used on the path to a PCI UART.
//
#define PCI_COMMAND_OFFSET         0x04
#define PCI_BAR_FIRST              0x10
#define PCI_BAR_LAST               0x24
#define PCI_BRIDGE_SECONDARY_BUS   0x19
#define PCI_BRIDGE_SUBORDINATE_BUS 0x1A
#define PCI_BRIDGE_IO_BASE         0x1C
#define PCI_BRIDGE_IO_LIMIT        0x1D
#define PCI_BRIDGE_MEMORY_BASE     0x20
#define PCI_BRIDGE_MEMORY_LIMIT    0x22
#define PCI_BRIDGE_IO_BASE_UPPER   0x30
#define PCI_BRIDGE_IO_LIMIT_UPPER  0x32
#define PCI_IO_32_BIT              BIT0
#define PCI_MEMORY_WINDOW_MASK     0xFFF0
#define PCI_BAR_IO_SPACE           BIT0
#define PCI_BAR_MEMORY_MASK        0xFFFFFFF0
#define PCI_BAR_IO_MASK            0xFFFFFFF8
#define PCI_COMMAND_IO_SPACE       BIT0
#define PCI_COMMAND_MEMORY_SPACE   BIT1
#define PCI_PM_STATE_MASK          0x0003
#define PCI_PM_STATE_D0            0xFFFC

//
// Entries of the PCI device list are 4 bytes: device, function and the
// 16-bit offset of the power-management control register (0: none). A
// device byte of 0xFF ends the list.
//
#define PCI_DEVICE_INFO_SIZE 4
#define PCI_DEVICE_INFO_END  0xFF

namespace {

struct SUPER_IO_PAIR {
  UINT8 Index;
  UINT8 Value;
};

//
// Places logical device 3 at 0x3F8 (IRQ 4) and logical device 2 at 0x2F8
// (IRQ 3) and activates both.
//
CONST SUPER_IO_PAIR mSuperIoUartTable[] = {
  { SIO_LDN_SELECT, SIO_LDN_UART_A },
  { 0x60, 0x03 },
  { 0x61, 0xF8 },
  { 0x70, 0x04 },
  { SIO_ACTIVATE, SIO_ACTIVE },
  { SIO_LDN_SELECT, SIO_LDN_UART_B },
  { 0x60, 0x02 },
  { 0x61, 0xF8 },
  { 0x70, 0x03 },
  { SIO_ACTIVATE, SIO_ACTIVE },
};

//
// Baud rates selected by bits 1-2 of the CMOS byte.
//
CONST UINT32 mCmosBaudRate[] = { 115200, 57600, 19200, 9600 };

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

UINT8
PciDeviceInfoDevice (
  IN UINTN Index
)
{
  return ((CONST UINT8 *)PcdGetPtr (PcdSerialPciDeviceInfo))[Index * PCI_DEVICE_INFO_SIZE];
}

UINT8
PciDeviceInfoFunction (
  IN UINTN Index
)
{
  return ((CONST UINT8 *)PcdGetPtr (PcdSerialPciDeviceInfo))[Index * PCI_DEVICE_INFO_SIZE + 1];
}

UINT16
PciDeviceInfoPowerManagement (
  IN UINTN Index
)
{
  CONST UINT8 *Entry;

  // Read byte by byte: the list is a byte array with no alignment.
  Entry = &((CONST UINT8 *)PcdGetPtr (PcdSerialPciDeviceInfo))[Index * PCI_DEVICE_INFO_SIZE];
  return (UINT16)(Entry[2] | (Entry[3] << 8));
}

//
// A bridge is every entry that another real entry follows.
//
BOOLEAN
PciDeviceInfoIsBridge (
  IN UINTN Index
)
{
  return (BOOLEAN)(PciDeviceInfoDevice (Index + 1) != PCI_DEVICE_INFO_END);
}

UINTN
PciDeviceInfoAddress (
  IN UINTN Bus,
  IN UINTN Index
)
{
  return PCI_LIB_ADDRESS (Bus, PciDeviceInfoDevice (Index), PciDeviceInfoFunction (Index), 0);
}

/**
  Brings a function to power state D0 when its entry names a
  power-management register and the function is in another state.

  @return TRUE when the state was changed.
**/
BOOLEAN
PciDeviceToD0 (
  IN UINTN PciAddress,
  IN UINTN Index
)
{
  UINT16 PowerManagement;

  PowerManagement = PciDeviceInfoPowerManagement (Index);
  if (PowerManagement == 0) {
    return FALSE;
  }

  if ((PciRead16 (PciAddress + PowerManagement) & PCI_PM_STATE_MASK) == 0) {
    return FALSE;
  }

  PciAnd16 (PciAddress + PowerManagement, PCI_PM_STATE_D0);
  return TRUE;
}

/**
  Programs an unprogrammed BAR with Value.

  @return The BAR's base after programming.
**/
UINT32
UpdateUartBar (
  IN UINTN  PciAddress,
  IN UINT32 Value,
  IN UINT32 Mask
)
{
  UINT32 Bar;

  Bar = PciRead32 (PciAddress) & Mask;
  if (Bar != 0) {
    return Bar;
  }

  Bar = Value & Mask;
  PciWrite32 (PciAddress, Bar);
  return Bar;
}

/**
  Finds the UART's register base: the fixed base when the PCI device list
  is empty, else the BAR of the PCI UART at the end of the bridge path,
  after checking the path and enabling decoding along it.

  @return The register base, or 0 when the path or the UART is unusable.
**/
UINTN
GetUartRegisterBase (
  VOID
)
{
  BOOLEAN UseMmio;
  UINTN   Bus;
  UINTN   Index;
  UINTN   PciAddress;
  UINT32  ParentBase;
  UINT32  ParentLimit;
  UINT32  Base;
  UINT32  Limit;
  UINT8   Secondary;
  UINT8   Subordinate;
  UINT8   IoWindow;
  UINTN   BarOffset;
  UINT32  BarMask;
  UINT32  Bar;
  UINT32  RegisterBase;
  UINT32  Window;
  UINT16  CommandBit;

  if (PciDeviceInfoDevice (0) == PCI_DEVICE_INFO_END) {
    return (UINTN)PcdGet64 (PcdSerialRegisterBase);
  }

  UseMmio = PcdGetBool (PcdSerialUseMmio);

  //
  // Each bridge must forward a bus range and a window nested in its
  // parent's; windows are kept as memory address bits 31-16 (low 4 clear)
  // or I/O address bits 31-12.
  //
  Bus         = 0;
  ParentBase  = 0;
  ParentLimit = UseMmio ? PCI_MEMORY_WINDOW_MASK : 0xF;
  for (Index = 0; PciDeviceInfoIsBridge (Index); Index++) {
    PciAddress  = PciDeviceInfoAddress (Bus, Index);
    Secondary   = PciRead8 (PciAddress + PCI_BRIDGE_SECONDARY_BUS);
    Subordinate = PciRead8 (PciAddress + PCI_BRIDGE_SUBORDINATE_BUS);
    if ((Secondary == 0) || (Secondary > Subordinate)) {
      return 0;
    }

    if (UseMmio) {
      Limit = PciRead16 (PciAddress + PCI_BRIDGE_MEMORY_LIMIT) & PCI_MEMORY_WINDOW_MASK;
      Base  = PciRead16 (PciAddress + PCI_BRIDGE_MEMORY_BASE) & PCI_MEMORY_WINDOW_MASK;
    } else {
      IoWindow = PciRead8 (PciAddress + PCI_BRIDGE_IO_LIMIT);
      Limit    = (UINT32)(IoWindow >> 4);
      if ((IoWindow & PCI_IO_32_BIT) != 0) {
        Limit |= (UINT32)PciRead16 (PciAddress + PCI_BRIDGE_IO_LIMIT_UPPER) << 4;
      }

      IoWindow = PciRead8 (PciAddress + PCI_BRIDGE_IO_BASE);
      Base     = (UINT32)(IoWindow >> 4);
      if ((IoWindow & PCI_IO_32_BIT) != 0) {
        Base |= (UINT32)PciRead16 (PciAddress + PCI_BRIDGE_IO_BASE_UPPER) << 4;
      }
    }

    if ((Limit < Base) || (Base < ParentBase) || (Base > ParentLimit) || (Limit > ParentLimit)) {
      return 0;
    }

    ParentBase  = Base;
    ParentLimit = Limit;
    Bus         = Secondary;
  }

  //
  // The UART: the first BAR of the register space in use.
  //
  PciAddress = PciDeviceInfoAddress (Bus, Index);
  BarMask    = UseMmio ? PCI_BAR_MEMORY_MASK : PCI_BAR_IO_MASK;
  for (BarOffset = PCI_BAR_FIRST; BarOffset <= PCI_BAR_LAST; BarOffset += 4) {
    Bar = PciRead32 (PciAddress + BarOffset);
    if (((Bar & PCI_BAR_IO_SPACE) != 0) != UseMmio) {
      break;
    }
  }

  if (BarOffset > PCI_BAR_LAST) {
    return 0;
  }

  RegisterBase = UpdateUartBar (PciAddress + BarOffset, (UINT32)PcdGet64 (PcdSerialRegisterBase), BarMask);

  //
  // The base must be forwarded by the last bridge on the path.
  //
  Window = UseMmio ? ((RegisterBase >> 16) & PCI_MEMORY_WINDOW_MASK) : (RegisterBase >> 12);
  if ((Window < ParentBase) || (Window > ParentLimit)) {
    return 0;
  }

  CommandBit = UseMmio ? PCI_COMMAND_MEMORY_SPACE : PCI_COMMAND_IO_SPACE;
  PciOr16 (PciAddress + PCI_COMMAND_OFFSET, CommandBit);
  if (PciDeviceToD0 (PciAddress, Index)) {
    // Waking up lost the FIFO mode; enable it again without clearing.
    UartWriteRegister (RegisterBase, R_UART_FCR, (UINT8)(PcdGet8 (PcdSerialFifoControl) & B_UART_FCR_SETUP));
  }

  //
  // Open the path from bus 0 down to the UART.
  //
  Bus = 0;
  for (Index = 0; PciDeviceInfoIsBridge (Index); Index++) {
    PciAddress = PciDeviceInfoAddress (Bus, Index);
    PciOr16 (PciAddress + PCI_COMMAND_OFFSET, CommandBit);
    PciDeviceToD0 (PciAddress, Index);
    Bus = PciRead8 (PciAddress + PCI_BRIDGE_SECONDARY_BUS);
  }

  return RegisterBase;
}

/**
  Enables both UARTs in the Super I/O chip unless one already is.
**/
VOID
SuperIoUartSetup (
  VOID
)
{
  UINT8 ActiveA;
  UINT8 ActiveB;
  UINTN Index;

  IoWrite8 (SIO_INDEX_PORT, SIO_LDN_SELECT);
  IoWrite8 (SIO_DATA_PORT, SIO_LDN_UART_A);
  IoWrite8 (SIO_INDEX_PORT, SIO_ACTIVATE);
  ActiveA = IoRead8 (SIO_DATA_PORT);

  IoWrite8 (SIO_INDEX_PORT, SIO_LDN_SELECT);
  IoWrite8 (SIO_DATA_PORT, SIO_LDN_UART_B);
  IoWrite8 (SIO_INDEX_PORT, SIO_ACTIVATE);
  ActiveB = IoRead8 (SIO_DATA_PORT);

  if ((ActiveA == SIO_ACTIVE) || (ActiveB == SIO_ACTIVE)) {
    return;
  }

  for (Index = 0; Index < ARRAY_SIZE (mSuperIoUartTable); Index++) {
    IoWrite8 (SIO_INDEX_PORT, mSuperIoUartTable[Index].Index);
    IoWrite8 (SIO_DATA_PORT, mSuperIoUartTable[Index].Value);
  }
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
