/** @file
  The hardware seam in the image: the real x64 instructions.
**/
extern "C" {
#include <Base.h>
#include <Library/CpuIoAccessLib.h>
}

UINT8 EFIAPI
CpuIoPortRead8 (IN UINT16 Port)
{
  UINT8 Value;
  __asm__ __volatile__("inb %w1, %b0"
                       : "=a"(Value)
                       : "Nd"(Port));
  return Value;
}

UINT16 EFIAPI
CpuIoPortRead16 (IN UINT16 Port)
{
  UINT16 Value;
  __asm__ __volatile__("inw %w1, %w0"
                       : "=a"(Value)
                       : "Nd"(Port));
  return Value;
}

UINT32 EFIAPI
CpuIoPortRead32 (IN UINT16 Port)
{
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0"
                       : "=a"(Value)
                       : "Nd"(Port));
  return Value;
}

VOID EFIAPI
CpuIoPortWrite8 (IN UINT16 Port, IN UINT8 Value)
{
  __asm__ __volatile__("outb %b0, %w1"
                       :
                       : "a"(Value), "Nd"(Port));
}

VOID EFIAPI
CpuIoPortWrite16 (IN UINT16 Port, IN UINT16 Value)
{
  __asm__ __volatile__("outw %w0, %w1"
                       :
                       : "a"(Value), "Nd"(Port));
}

VOID EFIAPI
CpuIoPortWrite32 (IN UINT16 Port, IN UINT32 Value)
{
  __asm__ __volatile__("outl %0, %w1"
                       :
                       : "a"(Value), "Nd"(Port));
}

UINT8 EFIAPI
CpuIoMmioRead8 (IN UINTN Address)
{
  return *(volatile UINT8 *)Address;
}

UINT16 EFIAPI
CpuIoMmioRead16 (IN UINTN Address)
{
  return *(volatile UINT16 *)Address;
}

UINT32 EFIAPI
CpuIoMmioRead32 (IN UINTN Address)
{
  return *(volatile UINT32 *)Address;
}

UINT64 EFIAPI
CpuIoMmioRead64 (IN UINTN Address)
{
  return *(volatile UINT64 *)Address;
}

VOID EFIAPI
CpuIoMmioWrite8 (IN UINTN Address, IN UINT8 Value)
{
  *(volatile UINT8 *)Address = Value;
}

VOID EFIAPI
CpuIoMmioWrite16 (IN UINTN Address, IN UINT16 Value)
{
  *(volatile UINT16 *)Address = Value;
}

VOID EFIAPI
CpuIoMmioWrite32 (IN UINTN Address, IN UINT32 Value)
{
  *(volatile UINT32 *)Address = Value;
}

VOID EFIAPI
CpuIoMmioWrite64 (IN UINTN Address, IN UINT64 Value)
{
  *(volatile UINT64 *)Address = Value;
}

BOOLEAN EFIAPI
CpuIoGetInterruptFlag (VOID)
{
  UINT64 Flags;
  __asm__ __volatile__("pushfq\n\tpopq %0"
                       : "=r"(Flags)
                       :
                       : "memory");
  return (BOOLEAN)((Flags & BIT9) != 0);
}

VOID EFIAPI
CpuIoEnableInterrupts (VOID)
{
  __asm__ __volatile__("sti"
                       :
                       :
                       : "memory");
}

VOID EFIAPI
CpuIoDisableInterrupts (VOID)
{
  __asm__ __volatile__("cli"
                       :
                       :
                       : "memory");
}

VOID EFIAPI
CpuIoPause (VOID)
{
  __asm__ __volatile__("pause"
                       :
                       :
                       : "memory");
}

VOID EFIAPI
CpuIoBreakpoint (VOID)
{
  __asm__ __volatile__("int $3"
                       :
                       :
                       : "memory");
}

UINT64 EFIAPI
CpuIoReadTsc (VOID)
{
  UINT32 Low;
  UINT32 High;
  __asm__ __volatile__("rdtsc"
                       : "=a"(Low), "=d"(High));
  return ((UINT64)High << 32) | Low;
}
