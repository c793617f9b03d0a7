/** @file
  PciExpressLib: PCI configuration registers through the memory-mapped PCI
  Express window. An address is PCI_EXPRESS_LIB_ADDRESS (Bus, Device, Function,
  Register) and must be at most 0x1FFFFFFF.
**/
#ifndef PCI_EXPRESS_LIB_H_
#define PCI_EXPRESS_LIB_H_

#include <Base.h>

#define PCI_EXPRESS_LIB_ADDRESS(Bus, Device, Function, Register) \
  ((((UINTN)(Bus)&0xff) << 20) | (((UINTN)(Device)&0x1f) << 15) | (((UINTN)(Function)&0x07) << 12) | ((UINTN)(Register)&0xfff))


UINT8 EFIAPI  PciExpressRead8 (IN UINTN Address);
UINT8 EFIAPI  PciExpressOr8 (IN UINTN Address, IN UINT8 OrData);
UINT16 EFIAPI PciExpressRead16 (IN UINTN Address);
UINT16 EFIAPI PciExpressWrite16 (IN UINTN Address, IN UINT16 Value);
UINT16 EFIAPI PciExpressOr16 (IN UINTN Address, IN UINT16 OrData);
UINT16 EFIAPI PciExpressAnd16 (IN UINTN Address, IN UINT16 AndData);
UINT32 EFIAPI PciExpressRead32 (IN UINTN Address);
UINT32 EFIAPI PciExpressWrite32 (IN UINTN Address, IN UINT32 Value);


#endif  // PCI_EXPRESS_LIB_H_
