/** @file
  BaseLib: bit arithmetic, GUID and string helpers, and CPU control.
**/
#ifndef BASE_LIB_H_
#define BASE_LIB_H_

#include <Base.h>


/**
  Shifts a 64-bit value left by Count bits, filling with zeros.
  If Count is greater than 63, then ASSERT().
**/
UINT64 EFIAPI LShiftU64 (IN UINT64 Operand, IN UINTN Count);

/**
  Shifts a 64-bit value right by Count bits, filling with zeros.
  If Count is greater than 63, then ASSERT().
**/
UINT64 EFIAPI RShiftU64 (IN UINT64 Operand, IN UINTN Count);

/**
  Returns the number of ASCII characters before the terminating NUL.
  If String is NULL, then ASSERT() and 0 is returned.
**/
UINTN EFIAPI AsciiStrLen (IN CONST CHAR8 *String);

/**
  The 8-bit sum of Length bytes at Buffer, and the byte that makes that sum
  0 (an ACPI table's checksum). If Buffer is NULL, then ASSERT() and 0 is
  returned.
**/
UINT8 EFIAPI CalculateSum8 (IN CONST UINT8 *Buffer, IN UINTN Length);
UINT8 EFIAPI CalculateCheckSum8 (IN CONST UINT8 *Buffer, IN UINTN Length);

/** Reads unaligned values byte-wise; Buffer may have any alignment. **/
UINT16 EFIAPI ReadUnaligned16 (IN CONST UINT16 *Buffer);
UINT32 EFIAPI ReadUnaligned32 (IN CONST UINT32 *Buffer);
UINT64 EFIAPI ReadUnaligned64 (IN CONST UINT64 *Buffer);
UINT16 EFIAPI WriteUnaligned16 (OUT UINT16 *Buffer, IN UINT16 Value);
UINT32 EFIAPI WriteUnaligned32 (OUT UINT32 *Buffer, IN UINT32 Value);
UINT64 EFIAPI WriteUnaligned64 (OUT UINT64 *Buffer, IN UINT64 Value);

/** Executes a software breakpoint (int3). **/
VOID EFIAPI CpuBreakpoint (VOID);

/** Executes a spin-loop hint (pause). **/
VOID EFIAPI CpuPause (VOID);

/** Enables or disables interrupts on the current processor. **/
VOID EFIAPI EnableInterrupts (VOID);
VOID EFIAPI DisableInterrupts (VOID);

/** Returns TRUE when interrupts are enabled on the current processor. **/
BOOLEAN EFIAPI GetInterruptState (VOID);

/** Disables interrupts and returns the previous interrupt state. **/
BOOLEAN EFIAPI SaveAndDisableInterrupts (VOID);

/** Restores the interrupt state returned by SaveAndDisableInterrupts(); returns InterruptState. **/
BOOLEAN EFIAPI SetInterruptState (IN BOOLEAN InterruptState);

/** Reads the 64-bit time-stamp counter. **/
UINT64 EFIAPI AsmReadTsc (VOID);


#endif  // BASE_LIB_H_
