/** @file
  PciLib: PCI configuration access by flat address; forwards to PciExpressLib.
**/
#ifndef PCI_LIB_H_
#define PCI_LIB_H_

#include <Base.h>

// Packs bus, device, function and register into bits 27:20, 19:15, 14:12 and 11:0. Each argument
// is masked to its field, so an oversized value wraps instead of spilling into its neighbour. Bus
// 0, device 31, function 3, register 0x40 gives 0xFB040.
#define PCI_LIB_ADDRESS(Bus, Device, Function, Register) \
  ((((UINTN)(Bus)&0xff) << 20) | (((UINTN)(Device)&0x1f) << 15) | (((UINTN)(Function)&0x07) << 12) | ((UINTN)(Register)&0xfff))


UINT8 EFIAPI  PciRead8 (IN UINTN Address);
UINT8 EFIAPI  PciOr8 (IN UINTN Address, IN UINT8 OrData);
UINT16 EFIAPI PciRead16 (IN UINTN Address);
UINT16 EFIAPI PciWrite16 (IN UINTN Address, IN UINT16 Value);
UINT16 EFIAPI PciOr16 (IN UINTN Address, IN UINT16 OrData);
UINT16 EFIAPI PciAnd16 (IN UINTN Address, IN UINT16 AndData);
UINT32 EFIAPI PciRead32 (IN UINTN Address);
UINT32 EFIAPI PciWrite32 (IN UINTN Address, IN UINT32 Value);


#endif  // PCI_LIB_H_
