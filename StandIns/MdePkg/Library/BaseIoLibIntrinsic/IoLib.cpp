/** @file
  IoLib: port and memory-mapped I/O over the hardware seam. Each routine is
  one access of its width (two for the read-modify-write forms).
**/
extern "C" {
#include <Base.h>
#include <Library/CpuIoAccessLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
}

UINT8 EFIAPI
IoRead8 (IN UINTN Port)
{
  // The cast keeps the low 16 bits without a check, so 0x10080 reaches port 0x80.
  return CpuIoPortRead8 ((UINT16)Port);
}

UINT8 EFIAPI
IoWrite8 (IN UINTN Port, IN UINT8 Value)
{
  CpuIoPortWrite8 ((UINT16)Port, Value);
  // This is the value passed in, not a read back from the device; the Or and And forms return it
  // too.
  return Value;
}

UINT8 EFIAPI
IoOr8 (IN UINTN Port, IN UINT8 OrData)
{
  // The read and the write are separate accesses, so an interrupt or another processor can come
  // between them. Reading 0x81 with OrData 0x02 writes 0x83.
  return IoWrite8 (Port, (UINT8)(IoRead8 (Port) | OrData));
}

UINT8 EFIAPI
IoAnd8 (IN UINTN Port, IN UINT8 AndData)
{
  // AndData names the bits to keep: 0xFE clears bit 0 and leaves the others.
  return IoWrite8 (Port, (UINT8)(IoRead8 (Port) & AndData));
}

UINT16 EFIAPI
IoRead16 (IN UINTN Port)
{
  // 16-bit ports must be even; 0x71 trips the assertion.
  ASSERT ((Port & 1) == 0);
  return CpuIoPortRead16 ((UINT16)Port);
}

UINT16 EFIAPI
IoWrite16 (IN UINTN Port, IN UINT16 Value)
{
  ASSERT ((Port & 1) == 0);
  CpuIoPortWrite16 ((UINT16)Port, Value);
  return Value;
}

UINT16 EFIAPI
IoOr16 (IN UINTN Port, IN UINT16 OrData)
{
  // Alignment is asserted inside both calls. The cast narrows the int that integer promotion
  // produces.
  return IoWrite16 (Port, (UINT16)(IoRead16 (Port) | OrData));
}

UINT16 EFIAPI
IoAnd16 (IN UINTN Port, IN UINT16 AndData)
{
  return IoWrite16 (Port, (UINT16)(IoRead16 (Port) & AndData));
}

UINT32 EFIAPI
IoRead32 (IN UINTN Port)
{
  // The low two bits must be clear: 0xCF8 passes, 0xCFA does not.
  ASSERT ((Port & 3) == 0);
  return CpuIoPortRead32 ((UINT16)Port);
}

UINT32 EFIAPI
IoWrite32 (IN UINTN Port, IN UINT32 Value)
{
  ASSERT ((Port & 3) == 0);
  CpuIoPortWrite32 ((UINT16)Port, Value);
  return Value;
}

UINT32 EFIAPI
IoOr32 (IN UINTN Port, IN UINT32 OrData)
{
  return IoWrite32 (Port, IoRead32 (Port) | OrData);
}

UINT32 EFIAPI
IoAnd32 (IN UINTN Port, IN UINT32 AndData)
{
  return IoWrite32 (Port, IoRead32 (Port) & AndData);
}

UINT8 EFIAPI
MmioRead8 (IN UINTN Address)
{
  // Unlike a port number, the address is passed on at full width.
  return CpuIoMmioRead8 (Address);
}

UINT8 EFIAPI
MmioWrite8 (IN UINTN Address, IN UINT8 Value)
{
  CpuIoMmioWrite8 (Address, Value);
  return Value;
}

UINT8 EFIAPI
MmioOr8 (IN UINTN Address, IN UINT8 OrData)
{
  // As with the port forms, this is not atomic, and the register must tolerate being read before
  // it is written.
  return MmioWrite8 (Address, (UINT8)(MmioRead8 (Address) | OrData));
}

UINT8 EFIAPI
MmioAnd8 (IN UINTN Address, IN UINT8 AndData)
{
  return MmioWrite8 (Address, (UINT8)(MmioRead8 (Address) & AndData));
}

UINT16 EFIAPI
MmioRead16 (IN UINTN Address)
{
  ASSERT ((Address & 1) == 0);
  return CpuIoMmioRead16 (Address);
}

UINT16 EFIAPI
MmioWrite16 (IN UINTN Address, IN UINT16 Value)
{
  ASSERT ((Address & 1) == 0);
  CpuIoMmioWrite16 (Address, Value);
  return Value;
}

UINT16 EFIAPI
MmioOr16 (IN UINTN Address, IN UINT16 OrData)
{
  return MmioWrite16 (Address, (UINT16)(MmioRead16 (Address) | OrData));
}

UINT16 EFIAPI
MmioAnd16 (IN UINTN Address, IN UINT16 AndData)
{
  return MmioWrite16 (Address, (UINT16)(MmioRead16 (Address) & AndData));
}

UINT32 EFIAPI
MmioRead32 (IN UINTN Address)
{
  // A 32-bit register must sit on a 4-byte boundary, so that the access stays one naturally
  // aligned load.
  ASSERT ((Address & 3) == 0);
  return CpuIoMmioRead32 (Address);
}

UINT32 EFIAPI
MmioWrite32 (IN UINTN Address, IN UINT32 Value)
{
  ASSERT ((Address & 3) == 0);
  CpuIoMmioWrite32 (Address, Value);
  return Value;
}

UINT32 EFIAPI
MmioOr32 (IN UINTN Address, IN UINT32 OrData)
{
  // No cast is needed here, since UINT32 operands are not promoted to a signed int.
  return MmioWrite32 (Address, MmioRead32 (Address) | OrData);
}

UINT32 EFIAPI
MmioAnd32 (IN UINTN Address, IN UINT32 AndData)
{
  return MmioWrite32 (Address, MmioRead32 (Address) & AndData);
}

UINT64 EFIAPI
MmioRead64 (IN UINTN Address)
{
  // Eight-byte alignment is required: 0x1004 suits MmioRead32 but fails here.
  ASSERT ((Address & 7) == 0);
  return CpuIoMmioRead64 (Address);
}

UINT64 EFIAPI
MmioWrite64 (IN UINTN Address, IN UINT64 Value)
{
  ASSERT ((Address & 7) == 0);
  CpuIoMmioWrite64 (Address, Value);
  return Value;
}
