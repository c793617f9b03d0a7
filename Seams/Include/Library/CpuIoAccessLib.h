/** @file
  The one seam between the module and the machine: port and memory-mapped
  I/O, and the few CPU instructions the module executes.

  The firmware instance executes the real instructions. The host test build
  links an instance that drives an emulated platform instead, so the same
  library and driver code runs against device models. Nothing above this
  seam touches hardware directly.
**/
#ifndef CPU_IO_ACCESS_LIB_H_
#define CPU_IO_ACCESS_LIB_H_

#include <Base.h>


UINT8 EFIAPI  CpuIoPortRead8 (IN UINT16 Port);
UINT16 EFIAPI CpuIoPortRead16 (IN UINT16 Port);
UINT32 EFIAPI CpuIoPortRead32 (IN UINT16 Port);
VOID EFIAPI   CpuIoPortWrite8 (IN UINT16 Port, IN UINT8 Value);
VOID EFIAPI   CpuIoPortWrite16 (IN UINT16 Port, IN UINT16 Value);
VOID EFIAPI   CpuIoPortWrite32 (IN UINT16 Port, IN UINT32 Value);

/// Single loads and stores of exactly the given width; never merged or split.
UINT8 EFIAPI  CpuIoMmioRead8 (IN UINTN Address);
UINT16 EFIAPI CpuIoMmioRead16 (IN UINTN Address);
UINT32 EFIAPI CpuIoMmioRead32 (IN UINTN Address);
UINT64 EFIAPI CpuIoMmioRead64 (IN UINTN Address);
VOID EFIAPI   CpuIoMmioWrite8 (IN UINTN Address, IN UINT8 Value);
VOID EFIAPI   CpuIoMmioWrite16 (IN UINTN Address, IN UINT16 Value);
VOID EFIAPI   CpuIoMmioWrite32 (IN UINTN Address, IN UINT32 Value);
VOID EFIAPI   CpuIoMmioWrite64 (IN UINTN Address, IN UINT64 Value);

/// TRUE when the interrupt flag is set.
BOOLEAN EFIAPI CpuIoGetInterruptFlag (VOID);
VOID EFIAPI    CpuIoEnableInterrupts (VOID);
VOID EFIAPI    CpuIoDisableInterrupts (VOID);
VOID EFIAPI    CpuIoPause (VOID);
VOID EFIAPI    CpuIoBreakpoint (VOID);
UINT64 EFIAPI  CpuIoReadTsc (VOID);


#endif  // CPU_IO_ACCESS_LIB_H_
