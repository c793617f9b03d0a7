/** @file
  IoLib: port and memory-mapped I/O of each width, and the read-modify-write
  forms. Each access is one access of the stated width.
**/
#ifndef IO_LIB_H_
#define IO_LIB_H_

#include <Base.h>


UINT8 EFIAPI IoRead8 (IN UINTN Port);
UINT8 EFIAPI IoWrite8 (IN UINTN Port, IN UINT8 Value);
UINT8 EFIAPI IoOr8 (IN UINTN Port, IN UINT8 OrData);
UINT8 EFIAPI IoAnd8 (IN UINTN Port, IN UINT8 AndData);

/** If Port is not aligned on a 16-bit boundary, then ASSERT(). **/
UINT16 EFIAPI IoRead16 (IN UINTN Port);
UINT16 EFIAPI IoWrite16 (IN UINTN Port, IN UINT16 Value);
UINT16 EFIAPI IoOr16 (IN UINTN Port, IN UINT16 OrData);
UINT16 EFIAPI IoAnd16 (IN UINTN Port, IN UINT16 AndData);

/** If Port is not aligned on a 32-bit boundary, then ASSERT(). **/
UINT32 EFIAPI IoRead32 (IN UINTN Port);
UINT32 EFIAPI IoWrite32 (IN UINTN Port, IN UINT32 Value);
UINT32 EFIAPI IoOr32 (IN UINTN Port, IN UINT32 OrData);
UINT32 EFIAPI IoAnd32 (IN UINTN Port, IN UINT32 AndData);

UINT8 EFIAPI MmioRead8 (IN UINTN Address);
UINT8 EFIAPI MmioWrite8 (IN UINTN Address, IN UINT8 Value);
UINT8 EFIAPI MmioOr8 (IN UINTN Address, IN UINT8 OrData);
UINT8 EFIAPI MmioAnd8 (IN UINTN Address, IN UINT8 AndData);

/** If Address is not aligned on a 16-bit boundary, then ASSERT(). **/
UINT16 EFIAPI MmioRead16 (IN UINTN Address);
UINT16 EFIAPI MmioWrite16 (IN UINTN Address, IN UINT16 Value);
UINT16 EFIAPI MmioOr16 (IN UINTN Address, IN UINT16 OrData);
UINT16 EFIAPI MmioAnd16 (IN UINTN Address, IN UINT16 AndData);

/** If Address is not aligned on a 32-bit boundary, then ASSERT(). **/
UINT32 EFIAPI MmioRead32 (IN UINTN Address);
UINT32 EFIAPI MmioWrite32 (IN UINTN Address, IN UINT32 Value);
UINT32 EFIAPI MmioOr32 (IN UINTN Address, IN UINT32 OrData);
UINT32 EFIAPI MmioAnd32 (IN UINTN Address, IN UINT32 AndData);

/** If Address is not aligned on a 64-bit boundary, then ASSERT(). **/
UINT64 EFIAPI MmioRead64 (IN UINTN Address);
UINT64 EFIAPI MmioWrite64 (IN UINTN Address, IN UINT64 Value);


#endif  // IO_LIB_H_
