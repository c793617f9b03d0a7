/** @file
  DualUartSerialPortLib's PCI path: the bridges from bus 0 to a PCI UART,
  as the PCI device list names them, checked (bus numbers, windows nested
  in their parents') and opened, and the UART's BAR found and programmed.
**/
extern "C" {
#include <Base.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
}

#include "DualUartSerialPortLibInternal.h"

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

}  // namespace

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
