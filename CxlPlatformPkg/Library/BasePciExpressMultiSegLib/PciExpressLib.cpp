/** @file
  PCI configuration registers through the memory-mapped PCI Express window.

  A flat configuration address is added to the window base and served by one
  memory access of the operation's width (a read and a write for the Or and
  And forms). The base is patchable, so every operation reads it afresh.

  The window spans 512 MiB, so an address with any of bits 29..63 set is
  outside it. Such an address is reported through ASSERT and, once the
  assertion routine has returned, refused: no memory access takes place.
  Reads return all-ones of their width, as a read of an absent PCI function
  does, and so that callers probing for a device see none. Writes and the
  Or/And forms change nothing and return all-ones of their width too, so a
  refused access looks the same whatever its form.

  An access must also lie wholly inside one function's 4 KiB of registers:
  one that straddles into the next function, or past the end of the window,
  is reported and refused in the same way.
**/
extern "C" {
#include <Base.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PciExpressLib.h>
#include <Library/PcdLib.h>
}

#define ASSERT_INVALID_PCI_ADDRESS(A) ASSERT (((A) & ~0x1fffffff) == 0)

//
// Bits of a flat address that lie outside the 512 MiB window.
//
#define PCI_EXPRESS_ADDRESS_INVALID_MASK (~(UINTN)0x1FFFFFFF)

//
// The register offset within a function's configuration space.
//
#define PCI_EXPRESS_REGISTER_MASK 0xFFF

namespace {

/**
  Checks an access of Width bytes at a flat address against the window and
  the function's configuration space.

  @return TRUE when the access may be made.
**/
BOOLEAN
PciExpressAddressValid (
  IN UINTN Address,
  IN UINTN Width
)
{
  ASSERT_INVALID_PCI_ADDRESS (Address);
  if ((Address & PCI_EXPRESS_ADDRESS_INVALID_MASK) != 0) {
    return FALSE;
  }

  ASSERT ((Address & PCI_EXPRESS_REGISTER_MASK) + Width <= SIZE_4KB);
  return (BOOLEAN)((Address & PCI_EXPRESS_REGISTER_MASK) + Width <= SIZE_4KB);
}

/**
  The memory address of a configuration register.
**/
UINTN
PciExpressMmioAddress (
  IN UINTN Address
)
{
  return (UINTN)(PcdGet64 (PcdPciExpressBaseAddress) + (UINT64)Address);
}

}  // namespace

UINT8
EFIAPI
PciExpressRead8 (
  IN UINTN Address
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT8))) {
    return MAX_UINT8;
  }

  return MmioRead8 (PciExpressMmioAddress (Address));
}

UINT8
EFIAPI
PciExpressOr8 (
  IN UINTN Address,
  IN UINT8 OrData
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT8))) {
    return MAX_UINT8;
  }

  return MmioOr8 (PciExpressMmioAddress (Address), OrData);
}

UINT16
EFIAPI
PciExpressRead16 (
  IN UINTN Address
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT16))) {
    return MAX_UINT16;
  }

  return MmioRead16 (PciExpressMmioAddress (Address));
}

UINT16
EFIAPI
PciExpressWrite16 (
  IN UINTN  Address,
  IN UINT16 Value
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT16))) {
    return MAX_UINT16;
  }

  return MmioWrite16 (PciExpressMmioAddress (Address), Value);
}

UINT16
EFIAPI
PciExpressOr16 (
  IN UINTN  Address,
  IN UINT16 OrData
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT16))) {
    return MAX_UINT16;
  }

  return MmioOr16 (PciExpressMmioAddress (Address), OrData);
}

UINT16
EFIAPI
PciExpressAnd16 (
  IN UINTN  Address,
  IN UINT16 AndData
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT16))) {
    return MAX_UINT16;
  }

  return MmioAnd16 (PciExpressMmioAddress (Address), AndData);
}

UINT32
EFIAPI
PciExpressRead32 (
  IN UINTN Address
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT32))) {
    return MAX_UINT32;
  }

  return MmioRead32 (PciExpressMmioAddress (Address));
}

UINT32
EFIAPI
PciExpressWrite32 (
  IN UINTN  Address,
  IN UINT32 Value
)
{
  if (!PciExpressAddressValid (Address, sizeof (UINT32))) {
    return MAX_UINT32;
  }

  return MmioWrite32 (PciExpressMmioAddress (Address), Value);
}
