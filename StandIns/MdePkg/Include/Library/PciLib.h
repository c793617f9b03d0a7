/** @file
  PciLib: PCI configuration access by flat address; forwards to PciExpressLib.
**/
#ifndef PCI_LIB_H_
#define PCI_LIB_H_

#include <Library/PciExpressLib.h>

#ifdef __cplusplus
extern "C" {
#endif

UINT8 EFIAPI  PciRead8 (IN UINTN Address);
UINT8 EFIAPI  PciOr8 (IN UINTN Address, IN UINT8 OrData);
UINT16 EFIAPI PciRead16 (IN UINTN Address);
UINT16 EFIAPI PciWrite16 (IN UINTN Address, IN UINT16 Value);
UINT16 EFIAPI PciOr16 (IN UINTN Address, IN UINT16 OrData);
UINT16 EFIAPI PciAnd16 (IN UINTN Address, IN UINT16 AndData);
UINT32 EFIAPI PciRead32 (IN UINTN Address);
UINT32 EFIAPI PciWrite32 (IN UINTN Address, IN UINT32 Value);

#ifdef __cplusplus
}
#endif

#endif  // PCI_LIB_H_
