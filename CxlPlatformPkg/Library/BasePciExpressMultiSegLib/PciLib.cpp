/** @file
  PciLib over the PCI Express window: each routine passes its arguments on
  unchanged to the PciExpressLib routine of the same kind and returns its
  result.
**/
extern "C" {
#include <Base.h>
#include <Library/PciExpressLib.h>
#include <Library/PciLib.h>
}

UINT8
EFIAPI
PciRead8 (
  IN UINTN Address
)
{
  return PciExpressRead8 (Address);
}

UINT8
EFIAPI
PciOr8 (
  IN UINTN Address,
  IN UINT8 OrData
)
{
  return PciExpressOr8 (Address, OrData);
}

UINT16
EFIAPI
PciRead16 (
  IN UINTN Address
)
{
  return PciExpressRead16 (Address);
}

UINT16
EFIAPI
PciWrite16 (
  IN UINTN  Address,
  IN UINT16 Value
)
{
  return PciExpressWrite16 (Address, Value);
}

UINT16
EFIAPI
PciOr16 (
  IN UINTN  Address,
  IN UINT16 OrData
)
{
  return PciExpressOr16 (Address, OrData);
}

UINT16
EFIAPI
PciAnd16 (
  IN UINTN  Address,
  IN UINT16 AndData
)
{
  return PciExpressAnd16 (Address, AndData);
}

UINT32
EFIAPI
PciRead32 (
  IN UINTN Address
)
{
  return PciExpressRead32 (Address);
}

UINT32
EFIAPI
PciWrite32 (
  IN UINTN  Address,
  IN UINT32 Value
)
{
  return PciExpressWrite32 (Address, Value);
}
